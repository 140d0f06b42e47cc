// A screen selects its own entries ("all", the favourites, continue
// watching) and the panel's categories by one key. A panel may send any text
// as a category id, an entry's own among them (an M3U group-title
// "__fav__", a category "all"). Such ids, and those that begin with the
// escape itself, get the escape in front: the mapping stays one-to-one, and
// every ordinary id, the empty one included, is its own key.

const ESCAPE = "grp:";

export interface CategoryKeys {
  /** Whether the key is one of the screen's own entries. */
  isOwn(key: string): boolean;
  /** The key a category is selected by, never one of the screen's own. */
  keyOf(categoryId: string): string;
  /** The category behind a key; undefined for the screen's own entries. */
  categoryOf(key: string): string | undefined;
}

export function categoryKeys(own: readonly string[]): CategoryKeys {
  const ownSet = new Set(own);
  const isOwn = (key: string) => ownSet.has(key);
  return {
    isOwn,
    keyOf: (id) => (isOwn(id) || id.startsWith(ESCAPE) ? ESCAPE + id : id),
    categoryOf: (key) => {
      if (isOwn(key)) return undefined;
      return key.startsWith(ESCAPE) ? key.slice(ESCAPE.length) : key;
    },
  };
}
