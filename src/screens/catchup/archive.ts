// What the catch-up screen lists, as pure rules: the line's archive channels
// with the parental filter, the replayable programmes of a channel's table,
// and the timeshift address of one of them.
import { isAdultName, isBlocked } from "../../core/parental";
import { decodeBase64Utf8 } from "../../core/m3u";
import { asNumber, asRecords, imageUrl, timeshiftUrl, type XtreamCategory, type XtreamLiveStream, type XtreamSession } from "../../core/xtream";

export interface ArchiveChannel {
  sid: number;
  /** As the panel names it, not cleaned. */
  name: string;
  logo?: string;
  /** Empty when the stream has none. */
  categoryId: string;
  /** The category's name, or its id when the panel does not list it. */
  categoryName: string;
}

export interface ReplayProgramme {
  /** Unix seconds. */
  start: number;
  /** When the replay ends: the programme's stop, else the next programme's start. */
  stop: number;
  /** The panel's start text ("YYYY-MM-DD HH:MM:SS"), which the timeshift address is built from. */
  startText: string;
  /** Decoded; may be empty. */
  title: string;
}

/**
 * A programme whose table gives no end and no later programme is taken to
 * last this long: a replay of one minute, the panel's answer to a length of
 * 0, is never what the user wanted.
 */
export const FALLBACK_LENGTH_S = 30 * 60;

const built = new WeakMap<readonly XtreamLiveStream[], Map<string, { categories: readonly XtreamCategory[]; list: ArchiveChannel[] }>>();

/** The streams that keep an archive (`tv_archive` 1), in the panel's order; the same answers give the same list. */
export function archiveChannels(session: XtreamSession, categories: readonly XtreamCategory[], streams: readonly XtreamLiveStream[]): ArchiveChannel[] {
  let bySession = built.get(streams);
  if (!bySession) built.set(streams, (bySession = new Map()));
  const key = `${session.baseUrl}|${session.username}`;
  const held = bySession.get(key);
  if (held && held.categories === categories) return held.list;
  const names = new Map<string, string>();
  for (const c of categories) names.set(c.category_id, c.category_name);
  const list: ArchiveChannel[] = [];
  for (const s of streams) {
    if (asNumber(s.tv_archive) !== 1) continue;
    const ch: ArchiveChannel = { sid: asNumber(s.stream_id), name: s.name, categoryId: s.category_id, categoryName: names.get(s.category_id) ?? s.category_id };
    const logo = imageUrl(session, s.stream_icon);
    if (logo !== undefined) ch.logo = logo;
    list.push(ch);
  }
  bySession.set(key, { categories, list });
  return list;
}

/** The archive channels parental control lets through; hidden groups do not apply here. */
export function visibleArchive(list: readonly ArchiveChannel[], parentalOn: boolean): ArchiveChannel[] {
  return list.filter((ch) => !isBlocked(ch.categoryName, ch.categoryId) && !(parentalOn && isAdultName(ch.name)));
}

/**
 * The programmes of a channel's table that can be replayed at `nowSec`
 * (in the archive and begun), newest first. A programme without a usable
 * end runs to the start of the programme after it.
 */
export function replayable(answer: unknown, nowSec: number): ReplayProgramme[] {
  const listings = answer !== null && typeof answer === "object" ? (answer as { epg_listings?: unknown }).epg_listings : undefined;
  const all = asRecords(listings)
    .map((r) => ({ r, start: asNumber(r.start_timestamp), stop: asNumber(r.stop_timestamp) }))
    .sort((a, b) => a.start - b.start);
  const out: ReplayProgramme[] = [];
  for (let i = 0; i < all.length; i++) {
    const { r, start, stop } = all[i];
    if (asNumber(r.has_archive) !== 1 || !(start > 0) || !(start < nowSec)) continue;
    let end = stop > start ? stop : 0;
    for (let j = i + 1; end === 0 && j < all.length; j++) if (all[j].start > start) end = all[j].start;
    out.push({
      start,
      stop: end || start + FALLBACK_LENGTH_S,
      startText: typeof r.start === "string" ? r.start : "",
      title: decodeBase64Utf8(typeof r.title === "string" ? r.title : ""),
    });
  }
  return out.reverse();
}

/** The replay's length in minutes, not rounded (the address rounds it). */
export function replayMinutes(p: Pick<ReplayProgramme, "start" | "stop">): number {
  return (p.stop - p.start) / 60;
}

/** The programme's archive address, or "" when the line or the programme has none. */
export function replayUrl(session: XtreamSession, sid: number, p: ReplayProgramme): string {
  return timeshiftUrl(session, sid, p.startText, replayMinutes(p));
}

/** The start as the interface's locale writes a short weekday, day, month and time; "" without a start. */
export function dateText(startSec: number, locale: string): string {
  if (!startSec) return "";
  try {
    return new Intl.DateTimeFormat(locale, { weekday: "short", day: "2-digit", month: "short", hour: "2-digit", minute: "2-digit" }).format(new Date(startSec * 1000));
  } catch {
    return new Date(startSec * 1000).toLocaleString();
  }
}
