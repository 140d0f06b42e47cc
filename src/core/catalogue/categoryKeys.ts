// A screen selects its own entries ("all", the favourites, continue
// watching) and the panel's categories by one key, and the catalogue files a
// whole list and one category's list the same way. A panel may send any text
// as a category id, an entry's own among them (an M3U group-title
// "__fav__", a category "all"). Such ids, and those that begin with the
// escape itself, get the escape in front: the mapping stays one-to-one, and
// every ordinary id, the empty one included, is its own key.

const ESCAPE = "grp:";

export interface CategoryKeys {
  /** Whether the key is one of the own entries. */
  isOwn(key: string): boolean;
  /** The key a category is known by, never one of the own entries. */
  keyOf(categoryId: string): string;
  /** The category behind a key; undefined for the own entries. */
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
