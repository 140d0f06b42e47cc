import { getPrefs } from "../stores/playbackPrefs";
import { isTokenSession, type XtreamSession } from "./session";

export type StreamExt = "ts" | "m3u8";

function userAgent(): string {
  return typeof navigator !== "undefined" && typeof navigator.userAgent === "string" ? navigator.userAgent.toLowerCase() : "";
}

function chosenFormat(): StreamExt | undefined {
  const format = getPrefs().streamFormat;
  return format === "ts" || format === "m3u8" ? format : undefined;
}

const isWebOs = (ua: string) => ua.includes("web0s") || ua.includes("webos");

/** Extension of live addresses: the user's choice, else what the platform plays best. */
export function liveExt(): StreamExt {
  const chosen = chosenFormat();
  if (chosen) return chosen;
  const ua = userAgent();
  return ua.includes("tizen") || isWebOs(ua) ? "ts" : "m3u8";
}

/** Extension of catch-up addresses; webOS plays archives only as HLS. */
export function catchupExt(): StreamExt {
  const ua = userAgent();
  if (isWebOs(ua)) return "m3u8";
  const chosen = chosenFormat();
  if (chosen) return chosen;
  return ua.includes("tizen") ? "ts" : "m3u8";
}

const enc = encodeURIComponent;

function credentials(session: XtreamSession): string {
  return enc(session.username) + "/" + enc(session.password);
}

function vodExt(ext: string | null | undefined): string {
  return typeof ext === "string" && ext.trim() !== "" ? ext : "mp4";
}

export function liveStreamUrl(session: XtreamSession, streamId: string | number, ext: string = liveExt()): string {
  if (isTokenSession(session)) return session.baseUrl + "tkn/" + session.token + "/" + streamId + "." + ext;
  return session.baseUrl + "live/" + credentials(session) + "/" + streamId + "." + ext;
}

function vodUrl(kind: "movie" | "series", session: XtreamSession, id: string | number, ext: string | null | undefined): string {
  const tail = id + "." + vodExt(ext);
  if (isTokenSession(session)) return session.baseUrl + "tkn/" + session.token + "/" + kind + "/" + tail;
  return session.baseUrl + kind + "/" + credentials(session) + "/" + tail;
}

export function movieUrl(session: XtreamSession, streamId: string | number, ext?: string | null): string {
  return vodUrl("movie", session, streamId, ext);
}

export function episodeUrl(session: XtreamSession, episodeId: string | number, ext?: string | null): string {
  return vodUrl("series", session, episodeId, ext);
}

const START_TEXT = /(\d{4}-\d{2}-\d{2})\s+(\d{2}):(\d{2})/;

/**
 * The archive address of a programme, or "" when there is none: token lines
 * have no archive path, and the panel needs the start as date and time.
 */
export function timeshiftUrl(session: XtreamSession, streamId: string | number, start: string, durationMinutes: number): string {
  if (isTokenSession(session)) return "";
  const m = typeof start === "string" ? START_TEXT.exec(start) : null;
  // A duration that is not a number would put "NaN" into the path.
  if (!m || !Number.isFinite(durationMinutes)) return "";
  const minutes = Math.max(1, Math.round(durationMinutes));
  return session.baseUrl + "timeshift/" + credentials(session) + "/" + minutes + "/" + m[1] + ":" + m[2] + "-" + m[3] + "/" + streamId + "." + catchupExt();
}

/** A poster or logo address; panels send both absolute addresses and paths. */
export function imageUrl(session: XtreamSession, path: string | null | undefined): string | undefined {
  if (typeof path !== "string") return undefined;
  const p = path.trim();
  if (p === "") return undefined;
  if (/^https?:/i.test(p)) return p;
  return session.baseUrl.replace(/\/+$/, "") + "/" + p.replace(/^\/+/, "");
}
