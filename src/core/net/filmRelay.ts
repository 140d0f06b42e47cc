import { hostPageApi } from "./bridge";

// The webview's media element reads a film from its server by byte ranges,
// and WebKit's loader fails a film whose server ignores them (a plain home
// server) once the line outruns the picture. The desktop host relays such
// films to the element itself, at a loopback http address of its own; a
// film whose server takes ranges is sent back to its own address at once.
export const FILM_SCHEME = "velorafilm";

// Containers only films come in: an address ending in one is a film whatever
// list it came from (an M3U line's films play from Live TV).
const FILM_FILE = /\.(?:mp4|m4v|mkv|avi|mov|webm|wmv|flv|mpe?g)(?:\?|$)/i;

let relayBase: string | null | undefined;

function base(): string | null {
  if (relayBase !== undefined) return relayBase;
  let answer: unknown;
  try {
    answer = hostPageApi()?.schemeUrl?.("", FILM_SCHEME);
  } catch {
    answer = undefined;
  }
  // Only an http address can be a media element's source; a host that
  // serves no such scheme (or a browser, with no host) has none.
  relayBase = typeof answer === "string" && /^http:\/\//i.test(answer) ? answer : null;
  return relayBase;
}

/** For tests: the host page API is read again on the next call. */
export function forgetFilmRelay(): void {
  relayBase = undefined;
}

export function isFilmFileUrl(url: string): boolean {
  return FILM_FILE.test(url);
}

/** The address the media element plays an on-demand film from. */
export function relayedFilmUrl(url: string): string {
  const relay = base();
  return relay === null ? url : `${relay}?u=${encodeURIComponent(url)}`;
}
