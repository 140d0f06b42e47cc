// What the guide shows, as pure rules: its channels and filters, the time
// window and where each programme lands in it, and how many rows are offered.
// Worked out once per list, so a 200,000-channel line costs one pass per
// load and filter, not one per drawing.
import { categoryKeys } from "../../core/catalogue/categoryKeys";
import { categoryTitle, type Translate } from "../../core/names";
import { isAdultName, isBlocked } from "../../core/parental";
import { isHiddenGroup } from "../../core/stores/hiddenGroups";
import { decodeBase64Utf8 } from "../../core/m3u";
import { asNumber, asRecords, categoryNames, imageUrl, liveStreamUrl, type XtreamCategory, type XtreamLiveStream, type XtreamSession } from "../../core/xtream";

/** Width of the channel column, which stays at the left while the lanes scroll. */
export const CHANNEL_COL_PX = 184;
export const ROW_PX = 58;
/** Height of the time ruler, which stays on top while the rows scroll. */
export const RULER_PX = 26;
export const PX_PER_MIN = 6;
/** Twelve hours from the window's start. */
export const WINDOW_MIN = 720;
export const LANE_PX = WINDOW_MIN * PX_PER_MIN;
export const LABEL_EVERY_MIN = 30;
/** The window starts on the local half hour at or before the moment the guide opens. */
export const WINDOW_STEP_MIN = 30;
/** Rows offered at first and added each time the focus nears the last of them. */
export const PAGE_ROWS = 40;
export const GROW_WITHIN = 8;
/** Blocks keep this gap to the next one and this margin to the row's edges. */
export const BLOCK_GAP_PX = 2;
export const BLOCK_INSET_PX = 3;

/** The guide's own filter: every channel not blocked or hidden. */
export const ALL = "all";

const FILTER_KEYS = categoryKeys([ALL]);
/** The filter a category is chosen by, never the guide's own "all". */
export const filterKey = FILTER_KEYS.keyOf;
/** The category behind a filter; undefined for "all". */
export const categoryOfFilter = FILTER_KEYS.categoryOf;

export interface GuideChannel {
  sid: number;
  /** As the panel names it, not cleaned. */
  name: string;
  logo?: string;
  /** Empty when the stream has none. */
  categoryId: string;
  url: string;
}

export interface GuideProgramme {
  /** Unix seconds. */
  start: number;
  stop: number;
  /** Decoded; may be empty. */
  title: string;
}

export interface Placement {
  /** Minutes from the window's start. */
  from: number;
  to: number;
  left: number;
  width: number;
}

/**
 * The window's start for a guide opened at `nowSec`: the half hour at or
 * before it on the local clock. Read from the local time rather than as a
 * multiple of 1,800 seconds, which falls on :15 and :45 in zones offset by
 * :45 from UTC (Nepal, Chatham, Eucla).
 */
export function windowStart(nowSec: number): number {
  const whole = Math.floor(nowSec);
  const local = new Date(whole * 1000);
  return whole - (local.getMinutes() % WINDOW_STEP_MIN) * 60 - local.getSeconds();
}

/** Where a programme lands in the window starting at `w`, or null when it lies outside it. */
export function placeProgramme(p: Pick<GuideProgramme, "start" | "stop">, w: number): Placement | null {
  const from = Math.max(0, Math.floor((p.start - w) / 60));
  const to = Math.min(WINDOW_MIN, Math.floor((p.stop - w) / 60));
  if (!(to > 0 && from < WINDOW_MIN && to > from)) return null;
  return { from, to, left: from * PX_PER_MIN, width: (to - from) * PX_PER_MIN - BLOCK_GAP_PX };
}

export function isOnAir(p: Pick<GuideProgramme, "start" | "stop">, nowSec: number): boolean {
  return nowSec >= p.start && nowSec < p.stop;
}

/** A guide table's programmes that can be drawn, earliest first. */
export function guideProgrammes(answer: unknown): GuideProgramme[] {
  const listings = answer !== null && typeof answer === "object" ? (answer as { epg_listings?: unknown }).epg_listings : undefined;
  const out: GuideProgramme[] = [];
  for (const r of asRecords(listings)) {
    const start = asNumber(r.start_timestamp);
    const stop = asNumber(r.stop_timestamp);
    if (!(start > 0 && stop > start)) continue;
    out.push({ start, stop, title: decodeBase64Utf8(typeof r.title === "string" ? r.title : "") });
  }
  return out.sort((a, b) => a.start - b.start);
}

const pad2 = (n: number) => String(n).padStart(2, "0");

/** Local hours and minutes of a Unix time, as "HH:MM". */
export function fmtTime(sec: number): string {
  const d = new Date(sec * 1000);
  return pad2(d.getHours()) + ":" + pad2(d.getMinutes());
}

/** The ruler's labels: one every half hour of the window. */
export function rulerMarks(w: number): { left: number; at: number }[] {
  const marks: { left: number; at: number }[] = [];
  for (let m = 0; m < WINDOW_MIN; m += LABEL_EVERY_MIN) marks.push({ left: m * PX_PER_MIN, at: w + 60 * m });
  return marks;
}

/** The number of rows offered once the row at `index` has the focus. */
export function grownRows(shown: number, index: number, total: number): number {
  return index >= shown - GROW_WITHIN ? Math.min(total, shown + PAGE_ROWS) : shown;
}

export interface GuideLists {
  categories: readonly XtreamCategory[];
  channels: readonly GuideChannel[];
  /** Category id → name, for the categories the panel lists; the first of two with one id wins. */
  names: ReadonlyMap<string, string>;
}

/** The guide's lists from the panel's answers; the same answers always give the same object. */
export function guideLists(session: XtreamSession, categories: readonly XtreamCategory[], streams: readonly XtreamLiveStream[], ext: string): GuideLists {
  let bySession = built.get(streams);
  if (!bySession) built.set(streams, (bySession = new Map()));
  const key = `${session.baseUrl}|${session.username}|${session.password}|${session.token ?? ""}|${ext}`;
  const held = bySession.get(key);
  if (held && held.categories === categories) return held;
  const names = categoryNames(categories);
  const channels: GuideChannel[] = [];
  for (const s of streams) {
    const ch: GuideChannel = { sid: asNumber(s.stream_id), name: s.name, categoryId: s.category_id, url: liveStreamUrl(session, s.stream_id, ext) };
    const logo = imageUrl(session, s.stream_icon);
    if (logo !== undefined) ch.logo = logo;
    channels.push(ch);
  }
  const lists: GuideLists = { categories, channels, names };
  bySession.set(key, lists);
  return lists;
}

const built = new WeakMap<readonly XtreamLiveStream[], Map<string, GuideLists>>();

export interface FilterButtonModel {
  /** The filter it chooses (`filterKey` of the category id). */
  id: string;
  label: string;
  /** A country code shown as a chip. */
  tag?: string;
  spoken: string;
}

/**
 * One button per category the panel lists, in its order, unless parental
 * control blocks it or the user hid it on this line. An adult name carries
 * the lock mark whether parental control is on or not. A category listed
 * twice gets one button, under the name it was first listed with, as on
 * every other screen.
 */
export function filterButtons(categories: readonly XtreamCategory[], lineKey: string, t: Translate): FilterButtonModel[] {
  const out: FilterButtonModel[] = [];
  for (const [id, name] of categoryNames(categories)) {
    if (isBlocked(name, id) || isHiddenGroup(lineKey, id)) continue;
    const adult = isAdultName(name);
    const { label, tag } = categoryTitle(name, id, t);
    const button: FilterButtonModel = { id: filterKey(id), label: adult ? "🔒 " + label : label, spoken: adult ? label + ", " + t("a11y_locked") : label };
    if (tag !== undefined) button.tag = tag;
    out.push(button);
  }
  return out;
}

/**
 * The channels under a filter, in the panel's order: under "all" those whose
 * category is neither blocked nor hidden, under a category all of its own.
 * Blocked and hidden are decided once per category, not once per channel.
 */
export function channelsToShow(lists: GuideLists, filter: string, lineKey: string): readonly GuideChannel[] {
  const category = categoryOfFilter(filter);
  if (category !== undefined) return lists.channels.filter((ch) => ch.categoryId === category);
  const verdicts = new Map<string, boolean>();
  const left = (id: string): boolean => {
    let out = verdicts.get(id);
    if (out === undefined) {
      out = isBlocked(lists.names.get(id) ?? id, id) || isHiddenGroup(lineKey, id);
      verdicts.set(id, out);
    }
    return out;
  };
  let any = false;
  for (const ch of lists.channels) {
    if (left(ch.categoryId)) {
      any = true;
      break;
    }
  }
  // Nothing left out: the list itself, without a copy.
  return any ? lists.channels.filter((ch) => !left(ch.categoryId)) : lists.channels;
}
