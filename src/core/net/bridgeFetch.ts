import { appNative, bridgePresent, hostPageApi } from "./bridge";

export const PROXY_SCHEME = "velorafetch";

let proxyBase: string | undefined;

function userAgent(): string {
  return typeof navigator !== "undefined" && typeof navigator.userAgent === "string" ? navigator.userAgent : "";
}

// Kept for the page's lifetime: the host answers the same base for every call.
export function proxyBaseUrl(): string {
  if (proxyBase !== undefined) return proxyBase;
  const schemeUrl = hostPageApi()?.schemeUrl;
  if (typeof schemeUrl === "function") {
    proxyBase = schemeUrl("", PROXY_SCHEME);
  } else if (userAgent().includes("Windows")) {
    // Webviews that map custom schemes onto http serve them under this name.
    proxyBase = `http://${PROXY_SCHEME}.localhost/`;
  } else {
    proxyBase = `${PROXY_SCHEME}://localhost/`;
  }
  return proxyBase;
}

// One line into the host's diagnostic log; logging must never break a caller.
export function pageLog(text: string): void {
  try {
    const bridge = appNative();
    if (!bridge || typeof bridge.log !== "function") return;
    const pending = bridge.log(text);
    if (pending && typeof pending.catch === "function") pending.catch(() => undefined);
  } catch {
    // swallowed on purpose
  }
}

function proxiedUrl(target: string, timeoutMs: number | undefined): string {
  let url = proxyBaseUrl() + "?u=" + encodeURIComponent(target);
  // The host reads `t` as whole milliseconds and ignores anything else, so a
  // fractional or negative value would silently lose the caller's limit.
  if (timeoutMs !== undefined && Number.isFinite(timeoutMs) && timeoutMs >= 1) url += "&t=" + Math.floor(timeoutMs);
  return url;
}

// Every portal, panel and playlist request of the page goes through here. A
// non-OK answer (also the proxy's own 599 failure, whose body is the host's
// message) is handed back as it is; callers look at `ok` and `status`.
export async function bridgeFetch(target: string, init?: RequestInit, timeoutMs?: number): Promise<Response> {
  if (!bridgePresent()) return fetch(target, init);
  const url = proxiedUrl(target, timeoutMs);
  try {
    return await fetch(url, init);
  } catch (err) {
    // The target is left out: its query often carries panel credentials.
    pageLog(`punte EȘEC ${proxyBaseUrl()} metoda=${init?.method ?? "GET"} eroare=${String(err)}`);
    throw err;
  }
}
