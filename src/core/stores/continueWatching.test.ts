import { afterEach, describe, expect, it, vi } from "vitest";
import type { StreamLine } from "./continueLines";
import { fileUnderLines, readContinue, visibleContinue, type ContinueItem, type ParentalGate } from "./continueWatching";

type Module = typeof import("./continueWatching");

async function loadWith(stored: string | null): Promise<Module> {
  localStorage.clear();
  if (stored !== null) localStorage.setItem("continue_watching", stored);
  vi.resetModules();
  return import("./continueWatching");
}

function item(kind: ContinueItem["kind"], id: ContinueItem["id"], extra: Partial<ContinueItem> = {}): ContinueItem {
  return {
    kind,
    id,
    name: `title ${id}`,
    poster: "",
    url: `http://panel.test/movie/u/p/${id}.mp4`,
    ext: "mp4",
    positionMs: 60_000,
    durationMs: 600_000,
    savedAt: 0,
    ...extra,
  };
}
const ids = (list: readonly ContinueItem[]) => list.map((e) => `${e.kind}:${e.id}`);
// Two lines of one panel: their stream ids are the same small numbers.
const LINE_A = "http://panel.test/|ana";
const LINE_B = "http://panel.test/|bob";

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("readContinue", () => {
  it.each<[string, unknown, string[]]>([
    ["nothing stored", undefined, []],
    ["an object instead of a list", { kind: "movie", id: 1 }, []],
    ["a text", "[]", []],
    ["null and foreign entries dropped", [null, item("movie", 1), { kind: "live", id: 2 }, 3, item("episode", 4), []], ["movie:1", "episode:4"]],
    // fields of the wrong type would reach the parental filter and the screens
    ["a name that is a number", [item("movie", 1, { name: 7 as never }), item("movie", 2)], ["movie:2"]],
    ["a category name that is an object", [item("movie", 1, { catId: "3", catName: {} as never })], []],
    ["a category id that is a number", [item("movie", 1, { catId: 3 as never })], []],
    ["an id that is an object", [item("movie", { x: 1 } as never)], []],
    ["a position that is a text", [item("movie", 1, { positionMs: "60000" as never })], []],
    ["a line key that is not text", [item("movie", 1, { linie: 5 as never })], []],
    ["optional fields absent or of their types", [item("episode", "9", { seriesId: 4, catId: "2", catName: "Drama", linie: "http://p.test|u" })], ["episode:9"]],
  ])("%s", (_label, raw, expected) => {
    expect(ids(readContinue(raw))).toEqual(expected);
  });

  it.each<[number, number]>([
    [15, 15],
    [16, 15],
  ])("keeps at most the first 15 of %i stored entries", (n, kept) => {
    const list = readContinue(Array.from({ length: n }, (_, i) => item("movie", i)));
    expect(list).toHaveLength(kept);
    expect(list[0].id).toBe(0);
  });
});

describe("the continue-watching store", () => {
  it.each<[string, string | null]>([
    ["nothing stored", null],
    ["corrupt JSON", "[{"],
    ["a JSON object", '{"kind":"movie"}'],
  ])("loads %s as an empty list", async (_label, stored) => {
    const m = await loadWith(stored);
    expect(m.getContinue()).toEqual([]);
  });

  it("puts the newest save first with savedAt set to now, and a reload reads it back", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    let m = await loadWith(null);
    vi.setSystemTime(1_000);
    m.saveContinue(item("movie", 1, { savedAt: 42 }));
    vi.setSystemTime(2_000);
    m.saveContinue(item("episode", 9, { seriesId: 3, catId: "7", catName: "Drama" }));
    expect(ids(m.getContinue())).toEqual(["episode:9", "movie:1"]);
    expect(m.getContinue().map((e) => e.savedAt)).toEqual([2_000, 1_000]);

    m = await loadWith(localStorage.getItem("continue_watching"));
    expect(m.getContinue()).toEqual([
      item("episode", 9, { seriesId: 3, catId: "7", catName: "Drama", savedAt: 2_000 }),
      item("movie", 1, { savedAt: 1_000 }),
    ]);
  });

  it("keeps 15 entries: the 16th distinct save drops the oldest", async () => {
    const m = await loadWith(null);
    for (let i = 1; i <= 15; i++) m.saveContinue(item("movie", i));
    expect(m.getContinue()).toHaveLength(15);
    m.saveContinue(item("movie", 16));
    expect(m.getContinue()).toHaveLength(15);
    expect(m.getContinue()[0].id).toBe(16);
    expect(m.findContinue("movie", 1, LINE_A)).toBeUndefined(); // the oldest
    expect(m.findContinue("movie", 2, LINE_A)).toBeDefined();
  });

  it("moves a movie saved again to the front with its new position and time", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    const m = await loadWith(null);
    vi.setSystemTime(1_000);
    m.saveContinue(item("movie", 1));
    m.saveContinue(item("movie", 2));
    vi.setSystemTime(5_000);
    m.saveContinue(item("movie", 1, { positionMs: 90_000 }));
    expect(ids(m.getContinue())).toEqual(["movie:1", "movie:2"]);
    expect(m.getContinue()[0]).toMatchObject({ positionMs: 90_000, savedAt: 5_000 });
  });

  it("tells a movie and an episode with the same id apart", async () => {
    const m = await loadWith(null);
    m.saveContinue(item("movie", 5));
    m.saveContinue(item("episode", 5));
    expect(ids(m.getContinue())).toEqual(["episode:5", "movie:5"]);
    expect(m.countContinue("movie")).toBe(1);
    expect(m.countContinue("episode")).toBe(1);
  });

  // What is stored first, then what line B does with film 7. An entry stored
  // without a line (by an older build) counts as the line in use.
  it.each<[string, string | undefined, "find" | "save" | "remove", string[]]>([
    ["line A's place is not line B's", LINE_A, "find", []],
    ["a place without a line is line B's", undefined, "find", ["movie:7@"]],
    ["saving on line B keeps line A's entry", LINE_A, "save", [`movie:7@${LINE_B}`, `movie:7@${LINE_A}`]],
    ["saving on line B replaces an entry without a line", undefined, "save", [`movie:7@${LINE_B}`]],
    ["removing on line B keeps line A's entry", LINE_A, "remove", [`movie:7@${LINE_A}`]],
    ["removing on line B takes an entry without a line", undefined, "remove", []],
  ])("%s", async (_label, storedLine, action, after) => {
    const m = await loadWith(null);
    m.saveContinue(item("movie", 7, { linie: storedLine }));
    const at = (list: readonly (ContinueItem | undefined)[]) => list.flatMap((e) => (e ? [`${e.kind}:${e.id}@${e.linie ?? ""}`] : []));
    if (action === "find") expect(at([m.findContinue("movie", 7, LINE_B)])).toEqual(after);
    else {
      if (action === "save") m.saveContinue(item("movie", 7, { linie: LINE_B }));
      else m.removeContinue("movie", 7, LINE_B);
      expect(at(m.getContinue())).toEqual(after);
    }
  });

  it("takes a numeric and a textual id of the same stream as one entry", async () => {
    const m = await loadWith(null);
    m.saveContinue(item("movie", 77));
    m.saveContinue(item("movie", "77"));
    expect(m.getContinue()).toHaveLength(1);
    expect(m.findContinue("movie", 77, LINE_A)?.id).toBe("77");
    m.removeContinue("movie", 77, LINE_A);
    expect(m.getContinue()).toEqual([]);
  });

  it("removes an entry, storing and notifying only when something went", async () => {
    const m = await loadWith(null);
    m.saveContinue(item("movie", 1, { linie: LINE_A }));
    m.saveContinue(item("movie", 2, { linie: LINE_A }));
    const listener = vi.fn();
    m.subscribeContinue(listener);
    const write = vi.spyOn(localStorage, "setItem");

    m.removeContinue("movie", 3, LINE_A); // not there
    m.removeContinue("episode", 1, LINE_A); // other kind
    m.removeContinue("movie", 1, LINE_B); // other line
    expect(listener).not.toHaveBeenCalled();
    expect(write).not.toHaveBeenCalled();

    m.removeContinue("movie", 1, LINE_A);
    expect(listener).toHaveBeenCalledTimes(1);
    expect(JSON.parse(localStorage.getItem("continue_watching")!).map((e: ContinueItem) => e.id)).toEqual([2]);
  });

  it("counts and clears one kind, storing only when something went", async () => {
    const m = await loadWith(null);
    m.saveContinue(item("movie", 1));
    m.saveContinue(item("episode", 2));
    m.saveContinue(item("movie", 3));
    expect(m.countContinue("movie")).toBe(2);
    const listener = vi.fn();
    m.subscribeContinue(listener);

    m.clearContinue("movie");
    expect(ids(m.getContinue())).toEqual(["episode:2"]);
    m.clearContinue("movie"); // nothing left of that kind
    expect(listener).toHaveBeenCalledTimes(1);
    expect(m.countContinue("movie")).toBe(0);
  });

  it("keeps a save in memory when storage is full", async () => {
    const m = await loadWith(null);
    vi.spyOn(localStorage, "setItem").mockImplementation(() => {
      throw new Error("QuotaExceededError");
    });
    m.saveContinue(item("movie", 1));
    expect(m.findContinue("movie", 1, LINE_A)).toBeDefined();
  });
});

// Entries saved by older builds carry no line; their addresses name the
// server and the account that built them.
describe("filing entries without a line", () => {
  const lines: StreamLine[] = [
    { kind: "xc", session: { baseUrl: "http://panel.test/", username: "ana", password: "pa" } },
    { kind: "xc", session: { baseUrl: "http://panel.test/", username: "bob", password: "pb" } },
  ];
  const stream = (user: string, id: number) => `http://panel.test/movie/${user}/p${user[0]}/${id}.mp4`;
  const lineOf = (e: ContinueItem) => `${e.id}@${e.linie ?? ""}`;

  it("files each under the line that built its address and leaves the rest as they are", () => {
    const list = [
      item("movie", 1, { url: stream("ana", 1), positionMs: 11_000, savedAt: 5 }),
      item("episode", 2, { url: stream("bob", 2), seriesId: 9, catId: "3", catName: "Drama" }),
      item("movie", 3, { url: "http://cdn.test/films/3.mp4" }), // built by no listed line
      item("movie", 4, { url: stream("bob", 4), linie: LINE_A }), // already filed: kept
      item("movie", 5, { url: "" }),
    ];
    const filed = fileUnderLines(list, lines);
    expect(filed.map(lineOf)).toEqual([`1@${LINE_A}`, `2@${LINE_B}`, "3@", `4@${LINE_A}`, "5@"]);
    // Nothing else of an entry changes, and the order stays.
    expect(filed.map(({ linie: _, ...rest }) => rest)).toEqual(list.map(({ linie: _, ...rest }) => rest));
  });

  it.each<[string, ContinueItem[]]>([
    ["every entry filed", [item("movie", 1, { url: stream("ana", 1), linie: LINE_B })]],
    ["none built by a listed line", [item("movie", 1, { url: "http://cdn.test/films/1.mp4" })]],
    ["an empty list", []],
  ])("answers the same list with %s", (_label, list) => {
    expect(fileUnderLines(list, lines)).toBe(list);
  });

  it("stores the filed list once and notifies, and a reload reads it filed", async () => {
    let m = await loadWith(JSON.stringify([item("movie", 1, { url: stream("ana", 1) }), item("movie", 2, { url: "http://cdn.test/films/2.mp4" })]));
    const listener = vi.fn();
    m.subscribeContinue(listener);
    m.fileContinueEntries(lines);
    m.fileContinueEntries(lines); // nothing left to file
    expect(listener).toHaveBeenCalledTimes(1);
    m = await loadWith(localStorage.getItem("continue_watching"));
    expect(m.getContinue().map(lineOf)).toEqual([`1@${LINE_A}`, "2@"]);
  });
});

describe("visibleContinue", () => {
  // A gate that calls "Adult" names adult and keeps a set of unlocked categories.
  function gate(enabled: boolean, unlocked: string[] = []): ParentalGate {
    const isAdultName = (name: string) => /adult|xxx/i.test(name);
    return {
      enabled,
      isAdultName,
      isBlocked: (name, id) => enabled && isAdultName(name) && !unlocked.includes(id),
    };
  }
  const list = [
    item("movie", 1, { name: "Family film", catId: "10", catName: "Kids" }),
    item("movie", 2, { name: "Night film", catId: "20", catName: "Adult movies" }),
    item("movie", 3, { name: "Plain title", catId: "adult-30" }), // no name: judged by the id
    item("movie", 4, { name: "XXX title" }), // no category: judged by its own name
    item("movie", 5, { name: "Documentary" }),
    item("movie", 6, { name: "XXX in a safe category", catId: "40", catName: "Drama" }),
  ];

  it.each<[string, ParentalGate, number[]]>([
    ["parental control on", gate(true), [1, 5, 6]],
    ["an adult category unlocked", gate(true, ["20"]), [1, 2, 5, 6]],
    ["parental control off", gate(false), [1, 2, 3, 4, 5, 6]],
  ])("with %s", (_label, g, visible) => {
    expect(visibleContinue(list, g).map((e) => e.id)).toEqual(visible);
  });

  it("asks the gate with the category name, or the id when there is no name", () => {
    const asked: [string, string][] = [];
    visibleContinue(list.slice(0, 3), {
      enabled: true,
      isAdultName: () => false,
      isBlocked: (name, id) => (asked.push([name, id]), false),
    });
    expect(asked).toEqual([
      ["Kids", "10"],
      ["Adult movies", "20"],
      ["adult-30", "adult-30"],
    ]);
  });
});
