import { LIST_TIMEOUT_MS, guardedFetchText } from "../guard/guardedFetch";
import { PanelError } from "../xtream/panelError";
import { parseM3u, type M3uEntry } from "./parseM3u";

/**
 * What names an M3U line's list: the playlist it was attached as and its
 * address. The device's `Line` of kind "m3u" fits this as it is.
 */
export interface M3uLineRef {
  url: string;
  playlist: { id: number | string };
}

export interface M3uLoadOptions {
  /**
   * The limit for the whole file, head and body; the host's upper limit
   * unless given, since a large line's playlist is a whole list too.
   */
  timeoutMs?: number;
}

/** A parsed playlist, shared by every screen; never change it in place. */
export type M3uList = readonly M3uEntry[];

interface Slot {
  key: string;
  /** Set once the list has arrived and was parsed. */
  list?: M3uList;
  /** The request every caller shares until then. */
  pending?: Promise<M3uList>;
}

// One list at a time: a playlist of 200,000 channels is tens of megabytes
// once parsed, and only the line in use is ever shown.
let held: Slot | null = null;

function keyOf(line: M3uLineRef): string {
  return String(line.playlist.id) + "\n" + line.url.trim();
}

function messageOf(err: unknown): string {
  const message = err instanceof Error ? err.message : typeof err === "string" ? err : "";
  return message !== "" ? message : "lista M3U nu a putut fi citita";
}

async function fetchList(url: string, timeoutMs: number): Promise<M3uList> {
  let answer;
  try {
    answer = await guardedFetchText(url, timeoutMs);
  } catch (err) {
    // A guard refusal, a time-out and a network failure read alike to the user.
    throw new PanelError("network", messageOf(err));
  }
  // An error page (a 404 from the web server, the fetch proxy's 599) parses
  // to an empty list, which would read as "this line has no channels".
  if (!answer.ok) throw new PanelError("http", "HTTP " + answer.status + " de la lista M3U", answer.status);
  return parseM3u(answer.text);
}

/**
 * The parsed playlist of an M3U line. It is fetched and parsed once per line
 * and address and then served from memory until the line changes or
 * `reloadM3u` is called; callers asking while it loads share the request. A
 * failure is not kept: the next call asks again. Every failure is a
 * `PanelError`, so `errorKeyFor` gives the text to show.
 */
export function loadM3u(line: M3uLineRef, options: M3uLoadOptions = {}): Promise<M3uList> {
  const key = keyOf(line);
  if (held?.key === key) {
    if (held.list) return Promise.resolve(held.list);
    if (held.pending) return held.pending;
  }
  // Another line or address: the list held so far is let go.
  const slot: Slot = { key };
  held = slot;
  slot.pending = fetchList(line.url.trim(), options.timeoutMs ?? LIST_TIMEOUT_MS).then(
    (list) => {
      // An answer that lands after a reload or a change of line still goes
      // to the callers that asked for it, but is never kept in place of the
      // newer request's list.
      if (held === slot) {
        slot.list = list;
        slot.pending = undefined;
      }
      return list;
    },
    (err: unknown) => {
      if (held === slot) held = null;
      throw err;
    },
  );
  return slot.pending;
}

/**
 * Forgets the held playlist and any request under way, so the next
 * `loadM3u` fetches afresh. Called when the user reloads, and by
 * `clearCatalogue`.
 */
export function reloadM3u(): void {
  held = null;
}
