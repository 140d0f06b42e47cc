/** The credentials of an Xtream Codes line. */
export interface XtreamSession {
  /** Scheme, "://", host, ":" and port when not the scheme's default, then "/". */
  baseUrl: string;
  /** Never empty. */
  username: string;
  /** Empty for a token line. */
  password: string;
  token?: string;
}

export function isTokenSession(session: XtreamSession): boolean {
  return typeof session.token === "string" && session.token !== "";
}

/**
 * Reads a line's credentials from its playlist address (get.php, player_api.php
 * or any other path; only the origin and the query count). Pure: which host the
 * guard exempts is decided by whoever picks the line in use.
 */
export function parseXtreamUrl(playlistUrl: string): XtreamSession | null {
  const text = typeof playlistUrl === "string" ? playlistUrl.trim() : "";
  if (text === "") return null;
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  const scheme = url.protocol.toLowerCase().replace(/:$/, "");
  // Only the two schemes a panel answers on; "httpx:" and the like never work.
  if (scheme !== "http" && scheme !== "https") return null;
  const baseUrl = scheme + "://" + url.hostname + (url.port !== "" ? ":" + url.port : "") + "/";
  const username = url.searchParams.get("username") ?? "";
  const password = url.searchParams.get("password") ?? "";
  const token = url.searchParams.get("token") ?? "";
  if (username === "") return null;
  if (password !== "") return { baseUrl, username, password };
  if (token !== "") return { baseUrl, username, password: "", token };
  return null;
}

export function playerApiUrl(session: XtreamSession): string {
  const enc = encodeURIComponent;
  const base = session.baseUrl + "player_api.php?username=" + enc(session.username);
  return isTokenSession(session) ? base + "&token=" + enc(session.token ?? "") : base + "&password=" + enc(session.password);
}
