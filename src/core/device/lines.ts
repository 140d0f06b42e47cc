import { parseXtreamUrl, type XtreamSession } from "../xtream";
import type { PortalPlaylist, PortalStatus } from "./portalClient";
import { isLocked } from "./unlockedPlaylists";

/** One playlist attached on the portal, as the screens use it. */
export type Line =
  | { kind: "xc"; session: XtreamSession; playlist: PortalPlaylist }
  | { kind: "m3u"; url: string; playlist: PortalPlaylist };

// An "xc" playlist whose address carries no usable credentials still plays
// as a plain list.
export function toLine(playlist: PortalPlaylist): Line {
  if (playlist.type === "xc") {
    const session = parseXtreamUrl(playlist.url);
    if (session) return { kind: "xc", session, playlist };
  }
  return { kind: "m3u", url: playlist.url, playlist };
}

export function linesFromStatus(status: PortalStatus): Line[] {
  return status.playlists.map(toLine);
}

/** The remembered line, else the first open one, else the first (its PIN is asked for). */
export function pickCandidate(lines: readonly Line[], savedId: string | null): Line | null {
  if (lines.length === 0) return null;
  const saved = savedId === null ? undefined : lines.find((l) => String(l.playlist.id) === savedId);
  return saved ?? lines.find((l) => !isLocked(l.playlist)) ?? lines[0];
}

// The lock and the kind of a line follow from `protected` and `type`: a
// playlist made protected on the portal must close at the next status, not
// stay open until a restart.
function samePlaylist(a: PortalPlaylist, b: PortalPlaylist): boolean {
  return a.url === b.url && a.name === b.name && a.protected === b.protected && a.type === b.type;
}

/**
 * The line to use after a status: the current one while its playlist is
 * listed unchanged (the same object, so views keep their data), its new
 * form when it changed, the candidate when it is gone.
 */
export function nextCurrentLine(current: Line | null, lines: readonly Line[], candidate: Line | null): Line | null {
  if (current) {
    const listed = lines.find((l) => l.playlist.id === current.playlist.id);
    if (listed) return samePlaylist(listed.playlist, current.playlist) ? current : listed;
  }
  return candidate;
}

/** The host name the line's lists and streams come from; "" when its address does not parse. */
export function lineHost(line: Line | null): string {
  if (!line) return "";
  try {
    return new URL(line.kind === "xc" ? line.session.baseUrl : line.url.trim()).hostname.toLowerCase();
  } catch {
    return "";
  }
}
