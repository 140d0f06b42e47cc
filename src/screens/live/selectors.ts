// What the Live TV screen shows, worked out from a line's lists without React:
// group order and counts, the group column, the channels of a group and the
// group the screen starts on. Whatever depends on the list alone is computed
// once per list object and kept beside it; what also depends on the user's
// state (hidden groups, parental control, favourites) is cheap per call.
import { categoryKeys } from "../../core/catalogue/categoryKeys";
import { categoryTitle, type Translate } from "../../core/names";
import { isAdultName, isBlocked } from "../../core/parental";
import { hiddenGroups } from "../../core/stores/hiddenGroups";
import type { LiveChannel } from "./channels";

export const FAV_GROUP = "__fav__";
export const ALL_GROUP = "__all__";

/** One entry of the group column. */
export interface ChannelGroup {
  /** The id the screen selects by: a pseudo group id, or `groupKey` of the category id. */
  id: string;
  /** The category id as the source gives it (empty for the pseudo groups' own). */
  categoryId: string;
  name: string;
  label: string;
  /** A country code shown as a chip before the label. */
  tag?: string;
  count: number;
  /** Shown with a lock: an adult name while parental control is on. */
  locked: boolean;
}

const GROUP_KEYS = categoryKeys([FAV_GROUP, ALL_GROUP]);

export const isPseudoGroup = GROUP_KEYS.isOwn;
/** The id a category is selected by, never equal to a pseudo group id. */
export const groupKey = GROUP_KEYS.keyOf;
/** The category behind a group id; undefined for a pseudo group. */
export const categoryOfKey = GROUP_KEYS.categoryOf;

/** Facts of one channel list that depend on nothing else. */
export interface ChannelStats {
  /** Positions of each category's channels, in source order. */
  members: ReadonlyMap<string, readonly number[]>;
  /** Category ids in the order of their first channel. */
  firstSeen: readonly string[];
  /** No stream id is listed twice, so "first of each id" keeps everything. */
  uniqueIds: boolean;
}

const statsMemo = new WeakMap<readonly LiveChannel[], ChannelStats>();

export function channelStats(channels: readonly LiveChannel[]): ChannelStats {
  const held = statsMemo.get(channels);
  if (held) return held;
  const members = new Map<string, number[]>();
  const firstSeen: string[] = [];
  for (let i = 0; i < channels.length; i++) {
    const ch = channels[i];
    let list = members.get(ch.categoryId);
    if (!list) {
      list = [];
      members.set(ch.categoryId, list);
      firstSeen.push(ch.categoryId);
    }
    list.push(i);
  }
  const stats: ChannelStats = { members, firstSeen, uniqueIds: idsDistinct(channels) };
  statsMemo.set(channels, stats);
  return stats;
}

/** Decimal digits of at most 15 places and no leading zero: read as numbers, such ids compare exactly. */
function plainNumber(id: string): number {
  const len = id.length;
  if (len === 0 || len > 15 || (len > 1 && id.charCodeAt(0) === 0x30)) return -1;
  let value = 0;
  for (let k = 0; k < len; k++) {
    const digit = id.charCodeAt(k) - 0x30;
    if (digit < 0 || digit > 9) return -1;
    value = value * 10 + digit;
  }
  return value;
}

/**
 * Whether no id is listed twice. Panel ids are nearly always plain numbers:
 * those are compared as numbers in a typed array (most lists already come in
 * increasing order, which needs no sort), a good deal cheaper than hashing
 * 200,000 texts; any other id falls back to a set of texts.
 */
function idsDistinct(channels: readonly LiveChannel[]): boolean {
  const n = channels.length;
  const values = new Float64Array(n);
  let increasing = true;
  for (let i = 0; i < n; i++) {
    const v = plainNumber(channels[i].id);
    if (v < 0) return new Set(channels.map((ch) => ch.id)).size === n;
    values[i] = v;
    if (i > 0 && v <= values[i - 1]) increasing = false;
  }
  if (increasing) return true;
  values.sort();
  for (let i = 1; i < n; i++) if (values[i] === values[i - 1]) return false;
  return true;
}

// The plain decimal form of a whole number from 0 to 4,294,967,294: no sign,
// no leading zero. Such ids sort by value, like the array keys of a panel's
// PHP lists.
const MAX_INDEX = 4_294_967_294;
function numericId(id: string): number | undefined {
  if (!/^(?:0|[1-9]\d{0,9})$/.test(id)) return undefined;
  const n = Number(id);
  return n <= MAX_INDEX ? n : undefined;
}

const orderMemo = new WeakMap<readonly LiveChannel[], { order: readonly string[]; result: readonly string[] }>();

/**
 * Category ids with at least one channel, in column order: the source order
 * first; then ids the source order does not name, numeric ones by value,
 * the rest by their first channel.
 */
export function groupOrder(channels: readonly LiveChannel[], order: readonly string[]): readonly string[] {
  const held = orderMemo.get(channels);
  if (held && held.order === order) return held.result;
  const { members, firstSeen } = channelStats(channels);
  const result: string[] = [];
  const listed = new Set<string>();
  for (const id of order) {
    if (listed.has(id) || !members.has(id)) continue;
    listed.add(id);
    result.push(id);
  }
  const numeric: [number, string][] = [];
  const other: string[] = [];
  for (const id of firstSeen) {
    if (listed.has(id)) continue;
    const n = numericId(id);
    if (n === undefined) other.push(id);
    else numeric.push([n, id]);
  }
  numeric.sort((a, b) => a[0] - b[0]);
  for (const [, id] of numeric) result.push(id);
  result.push(...other);
  orderMemo.set(channels, { order, result });
  return result;
}

/** Per-category facts that need the names: what parental control reads. */
interface CategoryFacts {
  /** The category's name, or its id when it has none. */
  name: string;
  adult: boolean;
}

const factsMemo = new WeakMap<ReadonlyMap<string, string>, Map<string, CategoryFacts>>();

function factsOf(names: ReadonlyMap<string, string>, id: string): CategoryFacts {
  let table = factsMemo.get(names);
  if (!table) {
    table = new Map();
    factsMemo.set(names, table);
  }
  let facts = table.get(id);
  if (!facts) {
    // A category the source names with nothing goes by its id.
    const name = names.get(id) || id;
    facts = { name, adult: isAdultName(name) };
    table.set(id, facts);
  }
  return facts;
}

/**
 * Blocked by parental control: an adult category name (or the id without a
 * name) that is not unlocked. The name test is kept per list; only adult
 * categories ask the parental state.
 */
export function categoryBlocked(names: ReadonlyMap<string, string>, id: string): boolean {
  const facts = factsOf(names, id);
  return facts.adult && isBlocked(facts.name, id);
}

/** The user's state a group column or list depends on. */
export interface ViewState {
  lineKey: string;
  /** The line's favourites, by `favouriteKey`. */
  favourites: ReadonlySet<string>;
  parentalOn: boolean;
}

function isFavourite(ch: LiveChannel, favourites: ReadonlySet<string>): boolean {
  return favourites.has(ch.favouriteKey);
}

/**
 * The group column: the favourites and all-channels entries, then one entry
 * per category with channels, in column order, without the hidden ones.
 */
export function groupColumn(
  channels: readonly LiveChannel[],
  names: ReadonlyMap<string, string>,
  order: readonly string[],
  state: ViewState,
  t: Translate,
): ChannelGroup[] {
  const { members } = channelStats(channels);
  const hidden = new Set(hiddenGroups(state.lineKey));
  const groups: ChannelGroup[] = [];
  for (const id of groupOrder(channels, order)) {
    if (hidden.has(id)) continue;
    const facts = factsOf(names, id);
    const { label, tag } = categoryTitle(names.get(id) ?? "", id, t);
    const group: ChannelGroup = {
      id: groupKey(id),
      categoryId: id,
      name: facts.name,
      label,
      count: members.get(id)?.length ?? 0,
      locked: state.parentalOn && facts.adult,
    };
    if (tag !== undefined) group.tag = tag;
    groups.push(group);
  }
  const favIds = new Set<string>();
  if (state.favourites.size > 0) {
    for (const ch of channels) if (isFavourite(ch, state.favourites)) favIds.add(ch.id);
  }
  const allCount = allChannelsCount(channels, names, state.lineKey);
  const fav = "★ " + t("tile_favorites");
  const all = t("all_channels");
  return [
    { id: FAV_GROUP, categoryId: "", name: fav, label: fav, count: favIds.size, locked: false },
    { id: ALL_GROUP, categoryId: "", name: all, label: all, count: allCount, locked: false },
    ...groups,
  ];
}

/** Which categories may show their channels: neither blocked nor (optionally) hidden. */
function shownCategories(channels: readonly LiveChannel[], names: ReadonlyMap<string, string>, hidden: ReadonlySet<string> | null): Set<string> {
  const shown = new Set<string>();
  for (const id of channelStats(channels).members.keys()) {
    if (hidden?.has(id)) continue;
    if (categoryBlocked(names, id)) continue;
    shown.add(id);
  }
  return shown;
}

function firstOfEach(channels: readonly LiveChannel[], keep: (ch: LiveChannel) => boolean, uniqueIds: boolean): LiveChannel[] {
  const out: LiveChannel[] = [];
  if (uniqueIds) {
    for (const ch of channels) if (keep(ch)) out.push(ch);
    return out;
  }
  const seen = new Set<string>();
  for (const ch of channels) {
    if (!keep(ch) || seen.has(ch.id)) continue;
    seen.add(ch.id);
    out.push(ch);
  }
  return out;
}

/** Every channel whose group is neither blocked nor hidden, once per id. */
export function allChannels(channels: readonly LiveChannel[], names: ReadonlyMap<string, string>, lineKey: string): LiveChannel[] {
  const { uniqueIds, members } = channelStats(channels);
  const shown = shownCategories(channels, names, new Set(hiddenGroups(lineKey)));
  // Nothing filtered out and nothing listed twice: the list itself.
  if (uniqueIds && shown.size === members.size) return channels as LiveChannel[];
  return firstOfEach(channels, (ch) => shown.has(ch.categoryId), uniqueIds);
}

/** How many channels "all channels" lists, without building the list when ids are distinct. */
function allChannelsCount(channels: readonly LiveChannel[], names: ReadonlyMap<string, string>, lineKey: string): number {
  const { uniqueIds, members } = channelStats(channels);
  if (!uniqueIds) return allChannels(channels, names, lineKey).length;
  let count = 0;
  for (const id of shownCategories(channels, names, new Set(hiddenGroups(lineKey)))) count += members.get(id)?.length ?? 0;
  return count;
}

/** The channels the current group shows, in source order. */
export function channelsOfGroup(
  channels: readonly LiveChannel[],
  names: ReadonlyMap<string, string>,
  groupId: string,
  state: ViewState,
): LiveChannel[] {
  if (groupId === ALL_GROUP) return allChannels(channels, names, state.lineKey);
  const { members, uniqueIds } = channelStats(channels);
  if (groupId === FAV_GROUP) {
    if (state.favourites.size === 0) return [];
    // Hidden groups stay: the user picked these channels one by one.
    const shown = shownCategories(channels, names, null);
    return firstOfEach(channels, (ch) => isFavourite(ch, state.favourites) && shown.has(ch.categoryId), uniqueIds);
  }
  const id = categoryOfKey(groupId) ?? groupId;
  const list = members.get(id);
  if (!list || categoryBlocked(names, id)) return [];
  // Duplicates kept: a channel a panel lists twice in a group shows twice.
  return list.map((i) => channels[i]);
}

/**
 * The group the screen opens on: the first category of the source order
 * (or of the names) with a channel that is neither blocked nor hidden for
 * the line; "__all__" when there is none.
 */
export function pickStartGroup(
  channels: readonly LiveChannel[],
  names: ReadonlyMap<string, string>,
  order: readonly string[],
  lineKey: string,
): string {
  const { members } = channelStats(channels);
  const hidden = new Set(hiddenGroups(lineKey));
  const walk = order.length > 0 ? order : [...names.keys()];
  for (const id of walk) {
    if (!members.has(id) || hidden.has(id)) continue;
    if (categoryBlocked(names, id)) continue;
    return groupKey(id);
  }
  return ALL_GROUP;
}
