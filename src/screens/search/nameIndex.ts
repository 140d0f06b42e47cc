// Names to search, lower-cased once per loaded list. A query is one native
// substring search over the joined text instead of a lower-casing and a
// test per name: on a line of 200,000 channels a query that matches little
// walks the whole list, and at the speed of a TV that walk must stay a
// small part of a frame budget.

/** Joins the names; it cannot occur in a query (the on-screen keyboard has no line break). */
const SEPARATOR = "\n";

export class NameIndex {
  /** Every name lower-cased, in list order, each followed by SEPARATOR. */
  private readonly text: string;
  /** Where each name starts in `text`; one more entry marks the end. */
  private readonly starts: Int32Array;

  constructor(names: readonly string[]) {
    const parts: string[] = new Array(names.length);
    const starts = new Int32Array(names.length + 1);
    let at = 0;
    for (let i = 0; i < names.length; i++) {
      // Lower-casing may change a name's length (İ becomes two code units),
      // so the offsets come from the lower-cased names themselves.
      const lower = names[i].toLowerCase().split(SEPARATOR).join(" ");
      parts[i] = lower;
      starts[i] = at;
      at += lower.length + SEPARATOR.length;
    }
    starts[names.length] = at;
    this.text = parts.join(SEPARATOR) + SEPARATOR;
    this.starts = starts;
  }

  get size(): number {
    return this.starts.length - 1;
  }

  /** The entry whose name holds text position `pos`. */
  private entryAt(pos: number): number {
    let lo = 0;
    let hi = this.starts.length - 1;
    // The last start not after pos.
    while (lo < hi) {
      const mid = (lo + hi + 1) >>> 1;
      if (this.starts[mid] <= pos) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  }

  /**
   * Calls `visit` with each entry whose lower-cased name contains `query`
   * (already lower-cased, without a line break), in list order, until it
   * answers false. Each entry is visited once, however often it matches.
   */
  forEachMatch(query: string, visit: (index: number) => boolean): void {
    if (query === "" || query.includes(SEPARATOR)) return;
    let from = 0;
    for (;;) {
      const pos = this.text.indexOf(query, from);
      if (pos < 0) return;
      const index = this.entryAt(pos);
      if (!visit(index)) return;
      from = this.starts[index + 1];
    }
  }
}

// A list answered again unchanged is the same object: its index is reused.
const built = new WeakMap<object, NameIndex>();

/** The index of a list's names, built once per list object. */
export function nameIndexOf<T>(list: readonly T[], nameOf: (item: T) => string): NameIndex {
  let index = built.get(list);
  if (!index) {
    index = new NameIndex(list.map(nameOf));
    built.set(list, index);
  }
  return index;
}
