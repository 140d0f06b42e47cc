import type { XtreamCategory } from "./normalise";

const namesMemo = new WeakMap<readonly XtreamCategory[], ReadonlyMap<string, string>>();

/**
 * Category id (as text) → name, in the panel's order. Panels list some
 * categories twice, under two names; every screen shows such a category
 * once, in its first place and under the name it was first listed with, so
 * that one id never stands for two rows that hide, lock and focus as one.
 * The same list always gives the same map.
 */
export function categoryNames(categories: readonly XtreamCategory[]): ReadonlyMap<string, string> {
  const held = namesMemo.get(categories);
  if (held) return held;
  const names = new Map<string, string>();
  for (const c of categories) {
    const id = String(c.category_id);
    if (!names.has(id)) names.set(id, c.category_name);
  }
  namesMemo.set(categories, names);
  return names;
}
