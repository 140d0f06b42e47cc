// Where the user is on the screen: the current group, the selected channel
// and how many channel rows the column offers. Pure rules, so that a reload
// of the lists can be checked to keep the place without drawing anything.
import type { LiveChannel } from "./channels";
import { isHiddenGroup } from "../../core/stores/hiddenGroups";
import { categoryOfKey, channelStats } from "./selectors";

/** Channel rows offered at first and added each time the focus nears the end. */
export const PAGE_ROWS = 80;
/** The page grows when the focus comes this close to its last row. */
export const GROW_WITHIN = 12;

export interface Selection {
  /** Position in the current list; with duplicates the id alone is ambiguous. */
  index: number;
  id: string | null;
}

export const NO_SELECTION: Selection = { index: 0, id: null };

/**
 * The selected position in `list`: the same position while it still holds
 * the same id, else the first channel with that id, else the first channel;
 * -1 for an empty list.
 */
export function selectedIndex(list: readonly LiveChannel[], sel: Selection): number {
  if (list.length === 0) return -1;
  if (sel.id === null) return 0;
  if (list[sel.index]?.id === sel.id) return sel.index;
  const found = list.findIndex((ch) => ch.id === sel.id);
  return found < 0 ? 0 : found;
}

/** The number of rows offered once row `index` has the focus. */
export function grownPage(shown: number, index: number, length: number): number {
  return index >= shown - GROW_WITHIN ? Math.min(length, shown + PAGE_ROWS) : shown;
}

/** The smallest page, grown as focusing row by row would grow it, that offers row `index` with room to move. */
export function pageReaching(shown: number, index: number, length: number): number {
  let n = Math.max(shown, PAGE_ROWS);
  while (n < length && index >= n - GROW_WITHIN) n = Math.min(length, n + PAGE_ROWS);
  return n;
}

/**
 * Whether a group can stay current after the lists were loaded again for
 * the same line: the pseudo groups always can, a category while it still
 * has channels and is not hidden.
 */
export function groupStillShown(channels: readonly LiveChannel[], group: string, lineKey: string): boolean {
  const id = categoryOfKey(group);
  if (id === undefined) return true;
  return channelStats(channels).members.has(id) && !isHiddenGroup(lineKey, id);
}
