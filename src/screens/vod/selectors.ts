// What the Movies and Series browsers show, worked out without React: the
// category column, which categories parental control blocks, the titles a
// category shows, paging of the grid and the continue list of the line.
// Whatever depends on a list alone is computed once per list object; what
// also depends on the parental state is kept per list and state, so that a
// render that changes neither does no work.
import { categoryKeys } from "../../core/catalogue/categoryKeys";
import { categoryTitle, type Translate } from "../../core/names";
import { isAdultName, isBlocked } from "../../core/parental";
import { visibleContinue, type ContinueItem, type ContinueKind, type ParentalGate } from "../../core/stores/continueWatching";
import { categoryNames, type XtreamCategory } from "../../core/xtream";

/** Every title of the line. */
export const ALL_ID = "all";
/** The continue-watching list of the screen's kind. */
export const CONTINUE_ID = "__continue__";

const ENTRY_KEYS = categoryKeys([ALL_ID, CONTINUE_ID]);

/** Whether an entry key is "all" or the continue entry. */
export const isPseudoCategory = ENTRY_KEYS.isOwn;
/** The key a category's entry is selected by: its id, unless a pseudo entry has it. */
export const entryKey = ENTRY_KEYS.keyOf;
/** The category behind an entry key; undefined for "all" and the continue entry. */
export const categoryOfEntry = ENTRY_KEYS.categoryOf;

/** Posters rendered at first and added each time the focus nears the end. */
export const PAGE_SIZE = 90;
/** How close to the last rendered poster the focus may come before more are added. */
export const PAGE_AHEAD = 18;

/** Marks the category entry shows before its label. */
export const LOCK_MARK = "🔒 ";
export const CONTINUE_MARK = "▶ ";

/** One entry of the category column. */
export interface CategoryEntry {
  /** What the entry is selected by (`entryKey` of a category id). */
  id: string;
  /** The panel's category id; empty for "all" and the continue entry. */
  categoryId: string;
  /** "▶ ", "🔒 " or nothing, shown before the label. */
  mark: string;
  label: string;
  /** A country code shown as a chip. */
  tag?: string;
  locked: boolean;
}

/** Facts of one category list that depend on nothing else. */
interface CategoryFacts {
  /** By category id as text; the first of two categories with one id wins. */
  names: ReadonlyMap<string, string>;
  /** Ids of categories with an adult name, in panel order. */
  adult: readonly string[];
}

const factsMemo = new WeakMap<readonly XtreamCategory[], CategoryFacts>();

function factsOf(categories: readonly XtreamCategory[]): CategoryFacts {
  const held = factsMemo.get(categories);
  if (held) return held;
  const names = categoryNames(categories);
  const adult = [...names].filter(([, name]) => isAdultName(name)).map(([id]) => id);
  const facts = { names, adult };
  factsMemo.set(categories, facts);
  return facts;
}

/** The name of the category with this id, or undefined when the list has none. */
export function categoryName(categories: readonly XtreamCategory[], id: string): string | undefined {
  return factsOf(categories).names.get(id);
}

/**
 * The category column: "all", the continue entry while it has something to
 * show, then the panel's categories in its order. An adult name carries the
 * lock while parental control is on, also once it was unlocked in this run.
 */
export function categoryEntries(categories: readonly XtreamCategory[], parentalOn: boolean, t: Translate, showContinue: boolean): CategoryEntry[] {
  const adult = parentalOn ? new Set(factsOf(categories).adult) : null;
  const { names } = factsOf(categories);
  const entries: CategoryEntry[] = [{ id: ALL_ID, categoryId: "", mark: "", label: t("all"), locked: false }];
  if (showContinue) entries.push({ id: CONTINUE_ID, categoryId: "", mark: CONTINUE_MARK, label: t("continue_watching"), locked: false });
  // One entry per id, under the name it was first listed with.
  for (const [id, name] of names) {
    const locked = adult?.has(id) ?? false;
    const { label, tag } = categoryTitle(name, id, t);
    const entry: CategoryEntry = { id: entryKey(id), categoryId: id, mark: locked ? LOCK_MARK : "", label, locked };
    if (tag !== undefined) entry.tag = tag;
    entries.push(entry);
  }
  return entries;
}

/** Answers whether a category is blocked now; `isBlocked` of the parental module fits. */
export type BlockTest = (name: string, id: string) => boolean;

const blockedMemo = new WeakMap<readonly XtreamCategory[], { stamp: unknown; ids: ReadonlySet<string> }>();

/**
 * Ids of the categories parental control blocks now. Only adult names can
 * be blocked, so only those are asked. `stamp` names the parental state the
 * answer holds for (its snapshot and the unlocked categories' version): the
 * set is made once per list and stamp, and the same set object comes back
 * while neither changes, which keeps the titles' filter from running again.
 */
export function blockedCategories(categories: readonly XtreamCategory[], stamp: unknown, blocked: BlockTest = isBlocked): ReadonlySet<string> {
  const held = blockedMemo.get(categories);
  if (held && held.stamp === stamp) return held.ids;
  const { names, adult } = factsOf(categories);
  const ids = new Set<string>();
  for (const id of adult) if (blocked(names.get(id) ?? id, id)) ids.add(id);
  // An unchanged answer keeps its object, so memos keyed on it hold.
  const same = held && held.ids.size === ids.size && [...ids].every((id) => held.ids.has(id));
  const result = same ? held.ids : ids;
  blockedMemo.set(categories, { stamp, ids: result });
  return result;
}

/** The entry a fresh list opens on: the first category not blocked, else "all". */
export function startCategory(categories: readonly XtreamCategory[], blocked: ReadonlySet<string>): string {
  for (const c of categories) {
    const id = String(c.category_id);
    if (!blocked.has(id)) return entryKey(id);
  }
  return ALL_ID;
}

/**
 * The entry to show after the category list came again (a refresh, a
 * cleared cache): the current one while the list still names it and it is
 * not blocked, else the start category, which is also where a browser with
 * none chosen yet (null) begins. "all" always stays; the continue entry
 * stays while it has something to show.
 */
export function keptCategory(current: string | null, categories: readonly XtreamCategory[], blocked: ReadonlySet<string>, continueShown: boolean): string {
  if (current === ALL_ID) return ALL_ID;
  if (current === CONTINUE_ID) return continueShown ? CONTINUE_ID : ALL_ID;
  const id = current === null ? undefined : categoryOfEntry(current);
  if (id !== undefined && categoryName(categories, id) !== undefined && !blocked.has(id)) return current as string;
  return startCategory(categories, blocked);
}

/** A title as these screens read it: its category, as text. */
export interface Categorised {
  category_id: string;
}

/**
 * How often the titles were asked for (once per render of a grid) and how
 * often the filter actually ran: the benchmark checks it runs once per
 * list, not per render.
 */
export const selectorRuns = { titleLookups: 0, titleFilters: 0 };

const titlesMemo = new WeakMap<readonly Categorised[], { blocked: ReadonlySet<string>; shown: readonly Categorised[] }>();

/**
 * The titles a list shows: those of blocked categories left out, under
 * "all" too. Titles are not judged by their own names. Computed once per
 * list and blocked set.
 */
export function titlesToShow<T extends Categorised>(titles: readonly T[], blocked: ReadonlySet<string>): readonly T[] {
  selectorRuns.titleLookups += 1;
  if (blocked.size === 0) return titles;
  const held = titlesMemo.get(titles);
  if (held && held.blocked === blocked) return held.shown as readonly T[];
  selectorRuns.titleFilters += 1;
  const shown = titles.filter((t) => !blocked.has(String(t.category_id)));
  // Nothing left out: the list itself, so views keyed on it stay put.
  const result = shown.length === titles.length ? titles : shown;
  titlesMemo.set(titles, { blocked, shown: result });
  return result;
}

/**
 * How the titles of an entry are asked for: `ask` is the category given to
 * the catalogue (none: the whole list). A panel cannot be asked for the
 * category without an id (the empty id reads as no category), so its titles
 * are picked out of the whole list (`pick`).
 */
export function titlesQuery(key: string): { ask?: string; pick?: string } {
  const id = categoryOfEntry(key);
  if (id === undefined) return {};
  return id === "" ? { pick: id } : { ask: id };
}

const pickedMemo = new WeakMap<readonly Categorised[], Map<string, readonly Categorised[]>>();

/** The titles of one category out of a whole list; the same list object gives the same answer. */
export function titlesOfCategory<T extends Categorised>(titles: readonly T[], categoryId: string): readonly T[] {
  let byId = pickedMemo.get(titles);
  if (!byId) pickedMemo.set(titles, (byId = new Map()));
  let picked = byId.get(categoryId);
  if (!picked) byId.set(categoryId, (picked = titles.filter((t) => String(t.category_id) === categoryId)));
  return picked as readonly T[];
}

/** The number of posters to render once the poster at `index` took the focus. */
export function grownPage(rendered: number, index: number, total: number): number {
  if (index < rendered - PAGE_AHEAD) return rendered;
  return Math.min(total, rendered + PAGE_SIZE);
}

/** Posters to render so that the one at `index` is among them. */
export function pageFor(rendered: number, index: number, total: number): number {
  let n = rendered;
  while (n < total && index >= n - PAGE_AHEAD) n = Math.min(total, n + PAGE_SIZE);
  return n;
}

/**
 * The continue entries a screen offers: those of its kind, played on this
 * line (an entry stored without its line, that no listed line built, counts
 * as every line's), that parental control lets through; newest first, as
 * stored.
 */
export function continueFor(list: readonly ContinueItem[], kind: ContinueKind, lineKey: string, gate: ParentalGate): ContinueItem[] {
  const own = list.filter((e) => e.kind === kind && (e.linie === undefined || e.linie === lineKey));
  return visibleContinue(own, gate);
}

/** The category fields of a title's resume info: none for a title without a category. */
export function categoryInfo(categories: readonly XtreamCategory[], categoryId: string): { catId?: string; catName?: string } {
  const id = String(categoryId ?? "");
  if (id === "") return {};
  return { catId: id, catName: categoryName(categories, id) ?? id };
}
