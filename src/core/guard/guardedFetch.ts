import { bridgeFetch } from "../net/bridgeFetch";
import { isSafeMediaUrl } from "./hostGuard";

export const GUARDED_FETCH_TIMEOUT_MS = 12_000;

/**
 * The limit for a whole list (a panel's stream lists, an M3U file): the
 * host's upper limit for one proxied request, which it caps `t` at. The host
 * hands the page an answer only once it holds all of it, so the head of a
 * 200,000-channel list (about 38 MB) comes after the whole download, which on
 * an ordinary link takes well over a minute.
 */
export const LIST_TIMEOUT_MS = 120_000;

const REFUSED = "URL respins de garda anti-SSRF: ";

/**
 * A GET of a list address after the page's own address test. The time-out
 * covers the wait for the answer's head; a caller that reads a long body can
 * pass its own signal to end the transfer later.
 */
export async function guardedFetch(url: string, timeoutMs = GUARDED_FETCH_TIMEOUT_MS, signal?: AbortSignal): Promise<Response> {
  if (!isSafeMediaUrl(url)) throw new Error(REFUSED + url);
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

/** A whole answer read within one time limit. */
export interface WholeAnswer {
  status: number;
  ok: boolean;
  /** The body decoded as UTF-8; empty for a non-OK answer, whose body is not read. */
  text: string;
  /** SHA-256 of the body's bytes in hexadecimal, when asked for and the platform can tell. */
  digest?: string;
}

export interface WholeAnswerOptions {
  /** Also fingerprint the body, so a caller can tell a repeated answer cheaply. */
  digest?: boolean;
  signal?: AbortSignal;
}

/** Raised when the whole answer did not arrive within its limit. */
export class TimeLimitError extends Error {
  constructor(timeoutMs: number) {
    super("raspunsul nu a sosit intreg in " + timeoutMs + " ms");
    this.name = "TimeoutError";
  }
}

// The platform's digest runs natively and off the page's thread: about a
// fifth of the cost of parsing the same list. Pages outside a secure context
// have none; their callers simply cannot tell a repeated answer.
async function digestOf(bytes: ArrayBuffer): Promise<string | undefined> {
  try {
    const subtle = globalThis.crypto?.subtle;
    if (!subtle) return undefined;
    const hash = new Uint8Array(await subtle.digest("SHA-256", bytes));
    let hex = "";
    for (const b of hash) hex += b.toString(16).padStart(2, "0");
    return hex;
  } catch {
    return undefined;
  }
}

/**
 * A GET whose time limit covers the head and the whole body, as the host's
 * own limit does for the same request: a body that stops half-way fails at
 * the limit instead of holding its caller. A non-OK answer (an error page,
 * the proxy's 599) is returned with its status and without its body.
 */
export async function guardedFetchText(url: string, timeoutMs = GUARDED_FETCH_TIMEOUT_MS, options: WholeAnswerOptions = {}): Promise<WholeAnswer> {
  if (!isSafeMediaUrl(url)) throw new Error(REFUSED + url);
  const { signal } = options;
  const controller = new AbortController();
  const onCallerAbort = () => controller.abort(signal?.reason);
  if (signal?.aborted) controller.abort(signal.reason);
  else signal?.addEventListener("abort", onCallerAbort, { once: true });
  let timer: ReturnType<typeof setTimeout> | undefined;
  let timedOut = false;
  // A body reader that ignores the abort still cannot hold the caller past
  // the limit: the race settles at the limit either way.
  const deadline = new Promise<never>((_resolve, reject) => {
    timer = setTimeout(() => {
      timedOut = true;
      controller.abort();
      reject(new TimeLimitError(timeoutMs));
    }, timeoutMs);
  });
  const read = async (): Promise<WholeAnswer> => {
    const res = await bridgeFetch(url, { method: "GET", signal: controller.signal }, timeoutMs);
    if (!res.ok) {
      controller.abort(); // lets the connection go without reading the page
      return { status: res.status, ok: false, text: "" };
    }
    const bytes = await res.arrayBuffer();
    const digest = options.digest ? await digestOf(bytes) : undefined;
    const answer: WholeAnswer = { status: res.status, ok: true, text: new TextDecoder("utf-8").decode(bytes) };
    if (digest !== undefined) answer.digest = digest;
    return answer;
  };
  const reading = read();
  // Whichever loses the race must not surface as an unhandled rejection.
  reading.catch(() => undefined);
  deadline.catch(() => undefined);
  try {
    return await Promise.race([reading, deadline]);
  } catch (err) {
    // The abort at the limit can reach the reader first; the caller is told
    // it was the limit, not a network failure.
    if (timedOut) throw new TimeLimitError(timeoutMs);
    throw err;
  } finally {
    clearTimeout(timer);
    signal?.removeEventListener("abort", onCallerAbort);
  }
}
