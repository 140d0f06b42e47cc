// The hidden-groups section's rules, without React: the rows of a category
// list, which hidden ids are protected, and what OK on a row asks for.
import { categoryTitle, type Translate } from "../../core/names";
import { isAdultName } from "../../core/parental/isAdultName";
import { categoryNames, type XtreamCategory } from "../../core/xtream";

export interface GroupEntry {
  /** The category id as text. */
  id: string;
  /** The name shown (`categoryTitle`), without its country tag. */
  name: string;
  tag?: string;
  adult: boolean;
}

export interface GroupRows {
  entries: readonly GroupEntry[];
  byId: ReadonlyMap<string, GroupEntry>;
}

// A list answered again unchanged is the same object: its rows are reused
// while the language stays.
const built = new WeakMap<object, { t: Translate; rows: GroupRows }>();

/**
 * One row per category id, in the panel's order, under the name it was first
 * listed with; built once per list and language.
 */
export function groupRows(categories: readonly XtreamCategory[], t: Translate): GroupRows {
  const held = built.get(categories);
  if (held && held.t === t) return held.rows;
  const entries: GroupEntry[] = [];
  const byId = new Map<string, GroupEntry>();
  for (const [id, name] of categoryNames(categories)) {
    const split = categoryTitle(name, id, t);
    const entry: GroupEntry = { id, name: split.label, adult: isAdultName(name) };
    if (split.tag) entry.tag = split.tag;
    entries.push(entry);
    byId.set(id, entry);
  }
  const rows = { entries, byId };
  built.set(categories, { t, rows });
  return rows;
}

/**
 * A hidden id is protected when its row is adult, or when no row has it
 * (a category the panel no longer lists may have been an adult one).
 */
export function isProtected(id: string, byId: ReadonlyMap<string, GroupEntry>): boolean {
  const entry = byId.get(id);
  return entry === undefined || entry.adult;
}

export function anyProtected(hidden: readonly string[], byId: ReadonlyMap<string, GroupEntry>): boolean {
  return hidden.some((id) => isProtected(id, byId));
}

/** What the PIN dialog is open for: every hidden group ("tot") or one ("una"). */
export type PinRequest = null | { fel: "tot" } | { fel: "una"; id: string };

/**
 * OK on a group row: showing a hidden adult group asks for the parental PIN,
 * whatever the parental switch says (hiding is housekeeping; showing is a
 * way back to what the PIN protects); anything else toggles at once.
 */
export function groupRowAction(entry: GroupEntry, hidden: boolean): "pin" | "toggle" {
  return hidden && entry.adult ? "pin" : "toggle";
}

/** OK on the show-all row: the PIN when a protected id is hidden, else a confirmation. */
export function showAllAction(hidden: readonly string[], byId: ReadonlyMap<string, GroupEntry>): "pin" | "confirm" {
  return anyProtected(hidden, byId) ? "pin" : "confirm";
}
