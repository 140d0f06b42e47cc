import { bridgeFetch } from "../net/bridgeFetch";
import { isSafeMediaUrl } from "./hostGuard";

export const GUARDED_FETCH_TIMEOUT_MS = 12_000;

/**
 * A GET of a list address after the page's own address test. The time-out
 * covers the wait for the answer's head; a caller that reads a long body can
 * pass its own signal to end the transfer later.
 */
export async function guardedFetch(url: string, timeoutMs = GUARDED_FETCH_TIMEOUT_MS, signal?: AbortSignal): Promise<Response> {
  if (!isSafeMediaUrl(url)) throw new Error("URL respins de garda anti-SSRF: " + url);
  const controller = new AbortController();
  const onCallerAbort = () => controller.abort(signal?.reason);
  if (signal?.aborted) controller.abort(signal.reason);
  else signal?.addEventListener("abort", onCallerAbort, { once: true });
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  try {
    return await bridgeFetch(url, { method: "GET", signal: controller.signal }, timeoutMs);
  } catch (err) {
    signal?.removeEventListener("abort", onCallerAbort);
    throw err;
  } finally {
    clearTimeout(timer);
  }
}
