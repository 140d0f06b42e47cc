// The screen's channels, built once per list. A line may hold hundreds of
// thousands of them, so the objects are small and everything that only a
// shown row or a playing channel needs (the display name, the logo and
// stream addresses) is worked out on first use and then kept.
import type { M3uEntry } from "../../core/m3u";
import { cleanName } from "../../core/names";
import { categoryNames, imageUrl, liveStreamUrl, type XtreamCategory, type XtreamLiveStream, type XtreamSession } from "../../core/xtream";

/** One channel of the Live TV lists. */
export interface LiveChannel {
  /** Xtream: the stream id as text; M3U: "m" and the 0-based position in the playlist. */
  readonly id: string;
  /** Xtream only, when the stream id is a number. */
  readonly sid?: number;
  /** As the source gives it. */
  readonly name: string;
  /** The name as this screen and the player show it. */
  readonly label: string;
  readonly logo?: string;
  readonly url: string;
  /** Xtream: category_id as text (empty without one); M3U: group-title, or "Live". */
  readonly categoryId: string;
  /** The label again, so a list of channels is also a player queue. */
  readonly title: string;
  /**
   * What a favourite is stored as: the stream id on an Xtream line, the
   * address on an M3U line, where positions move whenever the list changes.
   */
  readonly favouriteKey: string;
}

export type LineKind = "xc" | "m3u";

/** What one load of a line gives the screen. */
export interface LiveLists {
  kind: LineKind;
  /** In source order. */
  channels: readonly LiveChannel[];
  /** Category id → name. */
  names: ReadonlyMap<string, string>;
  /** Category ids in the source's order. */
  order: readonly string[];
}

/** The group of M3U entries that name none. */
export const M3U_DEFAULT_GROUP = "Live";

abstract class LazyChannel {
  private shown: string | undefined;
  abstract readonly name: string;

  get label(): string {
    return (this.shown ??= cleanName(this.name));
  }

  get title(): string {
    return this.label;
  }
}

/** How a line's stream addresses are made; fixed for one list. */
interface XtreamContext {
  session: XtreamSession;
  ext: string;
}

class XtreamChannel extends LazyChannel implements LiveChannel {
  readonly id: string;
  readonly sid?: number;
  readonly name: string;
  readonly categoryId: string;
  private readonly icon: string;
  private readonly context: XtreamContext;
  private address: string | undefined;
  private picture: string | null | undefined;

  constructor(stream: XtreamLiveStream, context: XtreamContext) {
    super();
    this.id = stream.stream_id;
    const sid = this.id.trim() === "" ? NaN : Number(this.id);
    if (Number.isFinite(sid)) this.sid = sid;
    this.name = stream.name;
    this.categoryId = stream.category_id;
    this.icon = stream.stream_icon;
    this.context = context;
  }

  get url(): string {
    return (this.address ??= liveStreamUrl(this.context.session, this.id, this.context.ext));
  }

  get favouriteKey(): string {
    return this.id;
  }

  get logo(): string | undefined {
    if (this.picture === undefined) this.picture = imageUrl(this.context.session, this.icon) ?? null;
    return this.picture ?? undefined;
  }
}

class M3uChannel extends LazyChannel implements LiveChannel {
  readonly id: string;
  readonly name: string;
  readonly url: string;
  readonly logo?: string;
  readonly categoryId: string;

  constructor(entry: M3uEntry, position: number) {
    super();
    this.id = "m" + position;
    this.name = entry.name;
    this.url = entry.url;
    if (entry.logo) this.logo = entry.logo;
    // An empty group-title names no group either.
    this.categoryId = entry.group && entry.group.trim() !== "" ? entry.group : M3U_DEFAULT_GROUP;
  }

  get favouriteKey(): string {
    return this.url;
  }
}

// Keyed on the source list: the same answer of the catalogue (or the same
// parsed playlist) always gives the same lists object, so everything memoised
// on it below stays valid across re-renders and repeated loads.
const xtreamMemo = new WeakMap<readonly XtreamLiveStream[], { key: string; cats: readonly XtreamCategory[]; lists: LiveLists }>();
const m3uMemo = new WeakMap<readonly M3uEntry[], LiveLists>();

/** The lists of an Xtream line, from the catalogue's two answers. */
export function xtreamLists(session: XtreamSession, categories: readonly XtreamCategory[], streams: readonly XtreamLiveStream[], ext: string): LiveLists {
  const key = `${session.baseUrl}|${session.username}|${session.password}|${session.token ?? ""}|${ext}`;
  const held = xtreamMemo.get(streams);
  if (held && held.key === key && held.cats === categories) return held.lists;
  // A category listed twice keeps its first place and its first name, as on every screen.
  const names = categoryNames(categories);
  const order = [...names.keys()];
  // A channel whose addresses change with the session must not be shared
  // with another session: the context is one object per build.
  const context: XtreamContext = { session, ext };
  const channels: LiveChannel[] = new Array(streams.length);
  for (let i = 0; i < streams.length; i++) channels[i] = new XtreamChannel(streams[i], context);
  const lists: LiveLists = { kind: "xc", channels, names, order };
  xtreamMemo.set(streams, { key, cats: categories, lists });
  return lists;
}

/** The lists of an M3U line: each group names itself and enters the order at its first entry. */
export function m3uLists(entries: readonly M3uEntry[]): LiveLists {
  const held = m3uMemo.get(entries);
  if (held) return held;
  const channels: LiveChannel[] = new Array(entries.length);
  const names = new Map<string, string>();
  const order: string[] = [];
  for (let i = 0; i < entries.length; i++) {
    const channel = new M3uChannel(entries[i], i);
    channels[i] = channel;
    if (!names.has(channel.categoryId)) {
      names.set(channel.categoryId, channel.categoryId);
      order.push(channel.categoryId);
    }
  }
  const lists: LiveLists = { kind: "m3u", channels, names, order };
  m3uMemo.set(entries, lists);
  return lists;
}
