import { describe, expect, it } from "vitest";
import { nextFocus, type Direction, type Rect } from "./nextFocus";
import { rowStepHolds } from "./rowStep";

interface Box {
  name: string;
  rect: Rect;
}

interface ListLayout {
  /** The list's box: its visible part, rows outside it are scrolled away. */
  list: Rect;
  rowHeight: number;
  /** Rows are this much shorter than a row step. */
  gap: number;
  scrollTop: number;
  /** Indices of the rows drawn, in document order. */
  drawn: number[];
  /** Every other candidate on the page. */
  others: Box[];
}

const rect = (left: number, top: number, width: number, height: number): Rect => ({ left, top, width, height });

function rowsOf(l: ListLayout): Box[] {
  return l.drawn.map((i) => ({
    name: `row${i}`,
    rect: rect(l.list.left, l.list.top - l.scrollTop + i * l.rowHeight, l.list.width, l.rowHeight - l.gap),
  }));
}

/**
 * What navigation would do from row `from`: the row beside when the shortcut
 * holds, else undefined; and what the full search over every candidate says.
 */
function bothAnswers(l: ListLayout, from: number, dir: Direction): { shortcut: string | undefined; full: string | null } {
  const rows = rowsOf(l);
  const start = rows.find((r) => r.name === `row${from}`);
  if (!start) throw new Error(`row ${from} is not drawn`);
  const beside = rows.find((r) => r.name === `row${from + (dir === "down" ? 1 : -1)}`);
  const outside = () => l.others.map((o) => o.rect);
  const shortcut = beside && rowStepHolds(start.rect, beside.rect, l.rowHeight, l.list, dir, outside) ? beside.name : undefined;
  const candidates = [...rows, ...l.others].filter((c) => c !== start);
  return { shortcut, full: nextFocus(start.rect, candidates, dir)?.name ?? null };
}

const range = (start: number, end: number) => Array.from({ length: end - start }, (_, k) => start + k);

// The live screen's shape: groups on the left, channels in the middle,
// the preview's buttons on the right, Back above and a "more" line below.
const LIVE: ListLayout = {
  list: rect(400, 120, 600, 560),
  rowHeight: 56,
  gap: 6,
  scrollTop: 0,
  drawn: range(0, 14),
  others: [
    { name: "back", rect: rect(0, 20, 120, 50) },
    ...range(0, 10).map((i) => ({ name: `group${i}`, rect: rect(0, 120 + i * 56, 380, 50) })),
    { name: "favourite", rect: rect(1020, 500, 200, 60) },
    { name: "watch", rect: rect(1240, 500, 200, 60) },
    { name: "more", rect: rect(400, 690, 600, 40) },
  ],
};

describe("the row beside is the full search's answer", () => {
  it.each<[string, ListLayout, number, Direction, string]>([
    ["down the middle of the column", LIVE, 4, "down", "row5"],
    ["up the middle of the column", LIVE, 4, "up", "row3"],
    ["down onto the last row in view", LIVE, 8, "down", "row9"],
    ["down onto a row scrolled out below the box, nothing close beneath", LIVE, 9, "down", "row10"],
    ["up onto a row scrolled out above the box", { ...LIVE, scrollTop: 300, drawn: range(1, 20) }, 5, "up", "row4"],
    ["scrolled by a fraction of a pixel", { ...LIVE, scrollTop: 1000.4, drawn: range(13, 33) }, 20, "down", "row21"],
    ["a list on top of another list of wider rows", { ...LIVE, others: [...LIVE.others, ...range(0, 5).map((i) => ({ name: `wide${i}`, rect: rect(300, 700 + i * 40, 900, 36) }))] }, 6, "up", "row5"],
    ["rows with no gap", { ...LIVE, gap: 0 }, 2, "down", "row3"],
  ])("%s", (_label, layout, from, dir, expected) => {
    expect(bothAnswers(layout, from, dir)).toEqual({ shortcut: expected, full: expected });
  });
});

describe("where the shortcut could be wrong it does not apply", () => {
  it.each<[string, ListLayout, number, Direction, string | null]>([
    // The row beside is drawn but scrolled out below the box; a button
    // just under the list is nearer.
    ["the row beside lies past the box's edge, a button just beneath", { ...LIVE, others: [{ name: "below", rect: rect(650, 682, 100, 20) }] }, 9, "down", "below"],
    // So narrow that a neighbour column's button can lie in the triangle.
    ["a list narrower than the rival zone", { ...LIVE, list: rect(400, 120, 20, 560), others: [{ name: "beside", rect: rect(416, 160, 10, 10) }] }, 0, "down", "beside"],
    ["left", LIVE, 4, "left", "group4"],
    ["right", LIVE, 8, "right", "favourite"],
    ["the first row up", LIVE, 0, "up", "back"],
    ["the last drawn row down", { ...LIVE, drawn: range(0, 10) }, 9, "down", "more"],
  ])("%s", (_label, layout, from, dir, full) => {
    expect(bothAnswers(layout, from, dir)).toEqual({ shortcut: undefined, full });
  });

  it("rows of another size or place are not a step", () => {
    const from = rect(0, 0, 300, 50);
    const list = rect(0, 0, 300, 600);
    const none = () => [];
    expect(rowStepHolds(from, rect(0, 56, 300, 50), 56, list, "down", none)).toBe(true);
    for (const beside of [rect(0, 56, 280, 50), rect(10, 56, 300, 50), rect(0, 56, 300, 40), rect(0, 112, 300, 50), rect(0, -56, 300, 50)]) {
      expect(rowStepHolds(from, beside, 56, list, "down", none)).toBe(false);
    }
  });

  it("asks for the candidates outside only when the zone leaves the box", () => {
    const from = rect(0, 0, 300, 50);
    const asked: Rect[] = [];
    const outside = (zone: Rect) => {
      asked.push(zone);
      return [];
    };
    expect(rowStepHolds(from, rect(0, 56, 300, 50), 56, rect(0, 0, 300, 600), "down", outside)).toBe(true);
    expect(asked).toEqual([]);
    expect(rowStepHolds(from, rect(0, 56, 300, 50), 56, rect(0, 0, 300, 60), "down", outside)).toBe(true);
    expect(asked).toEqual([{ left: 132, top: 27, width: 36, height: 54 }]);
  });

  // The shortcut takes the list's word that nothing else navigable lies in
  // its box: a candidate between two rows beats the row beside. Navigation
  // checks the list's own content for this (see navigation.test.ts).
  it("a candidate between two rows would be chosen instead", () => {
    const between = { ...LIVE, others: [...LIVE.others, { name: "between", rect: rect(690, 120 + 4 * 56 + 40, 20, 20) }] };
    expect(bothAnswers(between, 4, "down")).toEqual({ shortcut: "row5", full: "between" });
  });
});

// A small deterministic generator (mulberry32): the same layouts on every run.
function random(seed: number): () => number {
  let a = seed;
  return () => {
    a = (a + 0x6d2b79f5) | 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function generate(rand: () => number): ListLayout {
  const between = (lo: number, hi: number) => lo + rand() * (hi - lo);
  const list = rect(Math.round(between(0, 800)), Math.round(between(0, 300)), Math.round(between(40, 900)), Math.round(between(100, 700)));
  const rowHeight = Math.round(between(24, 140));
  const count = Math.round(between(3, 400));
  const scrollTop = Math.max(0, Math.min(count * rowHeight - list.height, rand() < 0.5 ? 0 : between(0, count * rowHeight)));
  const first = Math.max(0, Math.floor(scrollTop / rowHeight) - 4);
  const last = Math.min(count, Math.ceil((scrollTop + list.height) / rowHeight) + 4);
  const drawn = range(first, last);
  // The anchor row and its neighbours, drawn last when scrolled away.
  const anchor = Math.floor(between(0, count));
  for (let i = Math.max(0, anchor - 1); i <= Math.min(count - 1, anchor + 1); i++) if (!drawn.includes(i)) drawn.push(i);
  const others: Box[] = [];
  const inList = (r: Rect) => {
    const x = r.left + r.width / 2;
    const y = r.top + r.height / 2;
    return x >= list.left && x <= list.left + list.width && y >= list.top && y <= list.top + list.height;
  };
  const add = (name: string, r: Rect) => {
    if (!inList(r)) others.push({ name, rect: r });
  };
  // Columns beside, touching the list or a little apart, with rows of their own height.
  for (const side of [-1, 1]) {
    const width = Math.round(between(20, 400));
    const left = side < 0 ? list.left - width - Math.round(between(0, 30)) : list.left + list.width + Math.round(between(0, 30));
    const step = Math.round(between(20, 140));
    const offset = between(-step, step);
    for (let i = 0; i < 12; i++) add(`col${side}:${i}`, rect(left, list.top + offset + i * step, width, step - 4));
  }
  // Header and footer rows of any width, flush with the list's edges or near them.
  for (let i = 0; i < 6; i++) {
    const w = between(10, 1200);
    const h = between(10, 80);
    const x = list.left + list.width / 2 + between(-600, 600) - w / 2;
    add(`above${i}`, rect(x, list.top - h - between(0, 40), w, h));
    add(`below${i}`, rect(x, list.top + list.height + between(0, 40), w, h));
  }
  // Anything anywhere else.
  for (let i = 0; i < 10; i++) add(`any${i}`, rect(between(-200, 1900), between(-200, 1100), between(1, 500), between(1, 300)));
  // Shuffled into document order.
  for (let i = others.length - 1; i > 0; i--) {
    const j = Math.floor(rand() * (i + 1));
    [others[i], others[j]] = [others[j], others[i]];
  }
  return { list, rowHeight, gap: Math.round(between(0, 10)), scrollTop, drawn, others };
}

describe("over generated layouts", () => {
  it("whenever the shortcut applies, the full search agrees", () => {
    const rand = random(20_261_213);
    let applied = 0;
    let tried = 0;
    for (let n = 0; n < 3000; n++) {
      const layout = generate(rand);
      for (const from of layout.drawn) {
        for (const dir of ["up", "down", "left", "right"] as const) {
          tried++;
          const { shortcut, full } = bothAnswers(layout, from, dir);
          if (shortcut === undefined) continue;
          applied++;
          if (shortcut !== full) throw new Error(`from row ${from} ${dir} in ${JSON.stringify(layout)}: ${shortcut} but ${full}`);
        }
      }
    }
    // The layouts exercise the shortcut, not only its refusals.
    expect(applied).toBeGreaterThan(tried / 10);
    // Tens of thousands of full searches: about a second alone, past the
    // default 5 s on a machine that other runs keep busy.
  }, 60_000);
});
