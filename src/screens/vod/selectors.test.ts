import { beforeEach, describe, expect, it, vi } from "vitest";
import { setParentalEnabled, unlockCategory } from "../../core/parental";
import type { ContinueItem } from "../../core/stores/continueWatching";
import { translate, type TextKey, type TextParams } from "../../core/i18n";
import { normaliseCategories, normaliseVodStreams, type VodItem, type XtreamCategory } from "../../core/xtream";
import {
  ALL_ID,
  CONTINUE_ID,
  PAGE_SIZE,
  blockedCategories,
  categoryEntries,
  categoryInfo,
  continueFor,
  grownPage,
  keptCategory,
  pageFor,
  startCategory,
  titlesOfCategory,
  titlesQuery,
  titlesToShow,
  type CategoryEntry,
} from "./selectors";

const en = (key: TextKey, params?: TextParams) => translate("en", key, params);

/** An entry as read: key, mark, [tag] and label, and whether it is locked. */
const entryText = (e: CategoryEntry) => [e.id, e.mark + (e.tag ? `[${e.tag}] ` : "") + e.label, ...(e.locked ? ["locked"] : [])].join(":");

const categories = (rows: [string | number, string][]): XtreamCategory[] =>
  normaliseCategories(rows.map(([category_id, category_name]) => ({ category_id, category_name })));

const titles = (rows: [string | number, string | number | null][]): VodItem[] =>
  normaliseVodStreams(rows.map(([stream_id, category_id]) => ({ stream_id, category_id, name: `film ${stream_id}` })));

// Every call gets a stamp of its own, as a change of the parental state would.
let stampNo = 0;
const blockedNow = (list: readonly XtreamCategory[]) => blockedCategories(list, ++stampNo);

const CATS = categories([
  ["10", "RO: Filme"],
  [11, "XXX Adult 18+"],
  ["12", "Desene"],
  ["13", "Adulți 18+"],
]);

beforeEach(() => setParentalEnabled({ enabled: true }));

describe("the category column", () => {
  it.each<[string, boolean, boolean, string[]]>([
    // label, parental control on, continue shown, entries
    ["all first, then the panel's order, adult names locked", true, false, ["all:All", "10:[RO] Filme", "11:🔒 XXX Adult 18:locked", "12:Desene", "13:🔒 Adulți 18:locked"]],
    ["the continue entry after all while it has entries", true, true, ["all:All", `${CONTINUE_ID}:▶ Continue watching`, "10:[RO] Filme", "11:🔒 XXX Adult 18:locked", "12:Desene", "13:🔒 Adulți 18:locked"]],
    ["no locks with parental control off", false, false, ["all:All", "10:[RO] Filme", "11:XXX Adult 18", "12:Desene", "13:Adulți 18"]],
  ])("%s", (_label, parentalOn, showContinue, expected) => {
    expect(categoryEntries(CATS, parentalOn, en, showContinue).map(entryText)).toEqual(expected);
  });

  it("names a category without a name by its id, and one without an id either as no group", () => {
    const cats = categories([["5", ""], ["", ""], ["6", "2024"]]);
    expect(categoryEntries(cats, true, en, false).slice(1).map(entryText)).toEqual(["5:Group 5", ":No group", "6:2024"]);
  });

  it("lists an id once, under its first name, and keys ids the pseudo entries have apart from them", () => {
    const cats = categories([["all", "Toate"], ["", "Fără id"], ["7", "Filme"], ["7", "Filme bis"], [CONTINUE_ID, "Continuare"]]);
    expect(categoryEntries(cats, true, en, true).map((e) => [e.id, e.categoryId, e.mark + e.label])).toEqual([
      [ALL_ID, "", "All"],
      [CONTINUE_ID, "", "▶ Continue watching"],
      ["grp:all", "all", "Toate"],
      ["", "", "Fără id"],
      ["7", "7", "Filme"],
      [`grp:${CONTINUE_ID}`, CONTINUE_ID, "Continuare"],
    ]);
  });

  it("keeps the lock mark on a category unlocked in this run", () => {
    const cats = categories([["51", "Adult night"]]);
    unlockCategory("51");
    expect(blockedNow(cats).has("51")).toBe(false);
    expect(categoryEntries(cats, true, en, false)[1]).toEqual({ id: "51", categoryId: "51", mark: "🔒 ", label: "Adult night", locked: true });
  });
});

describe("blocked categories and the titles shown", () => {
  const FILMS = titles([
    [1, "10"],
    [2, 11],
    [3, "12"],
    [4, "13"],
    [5, null],
    [6, "99"],
  ]);
  const shownIds = (list: readonly VodItem[]) => list.map((t) => t.stream_id);

  it("leaves out the titles of blocked categories, under all too", () => {
    const cats = categories([["10", "RO: Filme"], ["11", "XXX Adult 18+"], ["12", "Desene"], ["13", "Adulți 18+"]]);
    expect(shownIds(titlesToShow(FILMS, blockedNow(cats)))).toEqual(["1", "3", "5", "6"]);
  });

  it("shows every title once parental control is off", () => {
    setParentalEnabled({ enabled: false });
    const cats = categories([["11", "XXX Adult 18+"]]);
    expect(titlesToShow(FILMS, blockedNow(cats))).toBe(FILMS);
  });

  it("shows an unlocked category's titles under all", () => {
    const cats = categories([["61", "XXX one"], ["62", "XXX two"]]);
    const list = titles([[1, "61"], [2, "62"], [3, "63"]]);
    unlockCategory("61");
    expect(shownIds(titlesToShow(list, blockedNow(cats)))).toEqual(["1", "3"]);
  });

  it("judges titles by their category, never by their own names", () => {
    const list = normaliseVodStreams([{ stream_id: 1, category_id: "10", name: "XXX Hot Night" }]);
    expect(titlesToShow(list, blockedNow(CATS))).toHaveLength(1);
  });

  it("filters a list once per list and parental state, not per render", () => {
    const cats = categories([["71", "XXX"]]);
    const big = titles(Array.from({ length: 1000 }, (_, i): [number, string] => [i, i % 2 ? "71" : "72"]));
    const test = vi.fn((name: string) => name.startsWith("XXX"));
    const stamp = {};
    const blocked = blockedCategories(cats, stamp, test);
    const first = titlesToShow(big, blocked);
    // a render with nothing changed gets the same objects back without asking again
    expect(blockedCategories(cats, stamp, test)).toBe(blocked);
    expect(titlesToShow(big, blocked)).toBe(first);
    expect(test).toHaveBeenCalledTimes(1);
    // a new parental state that blocks the same categories keeps the set, and so the filtered list
    expect(blockedCategories(cats, {}, test)).toBe(blocked);
    expect(first).toHaveLength(500);
  });

  it.each<[string, [string, string][], string]>([
    ["the first category that is not blocked", [["11", "XXX"], ["12", "Desene"]], "12"],
    ["all when every category is blocked", [["11", "XXX"], ["13", "Adult 18+"]], ALL_ID],
    ["all without categories", [], ALL_ID],
    // ids a pseudo entry also has are selected by a key of their own
    ["a first category without an id", [["", "Fără id"], ["12", "Desene"]], ""],
    ["a first category with the id all", [["all", "Toate"], ["12", "Desene"]], "grp:all"],
  ])("a fresh list opens on %s", (_label, rows, expected) => {
    const cats = categories(rows);
    expect(startCategory(cats, blockedNow(cats))).toBe(expected);
  });
});

describe("the category kept when the list comes again", () => {
  const cats = categories([["10", "Filme"], ["11", "XXX"], ["12", "Desene"], ["", "Fără id"], ["__continue__", "Continuare"]]);
  it.each<[string, string | null, boolean, string]>([
    ["nothing chosen yet: the start category", null, false, "10"],
    ["the category without an id", "", false, ""],
    ["the category with the continue entry's id", "grp:__continue__", false, "grp:__continue__"],
    ["a category the list still names", "12", false, "12"],
    ["a category the list no longer names", "40", false, "10"],
    ["a category that became blocked", "11", false, "10"],
    ["all", ALL_ID, false, ALL_ID],
    ["continue while it has entries", CONTINUE_ID, true, CONTINUE_ID],
    ["continue once it has none", CONTINUE_ID, false, ALL_ID],
  ])("%s", (_label, current, continueShown, expected) => {
    expect(keptCategory(current, cats, blockedNow(cats), continueShown)).toBe(expected);
  });
});

describe("asking for an entry's titles", () => {
  it.each<[string, string, { ask?: string; pick?: string }]>([
    ["all: the whole list", ALL_ID, {}],
    ["an ordinary category by its id", "10", { ask: "10" }],
    ["the continue entry's id", "grp:__continue__", { ask: "__continue__" }],
    // the catalogue reads the empty id as the whole list
    ["no id: picked out of the whole list", "", { pick: "" }],
    ["the id all: asked by its id, apart from the whole list", "grp:all", { ask: "all" }],
  ])("%s", (_label, key, expected) => {
    expect(titlesQuery(key)).toEqual(expected);
  });

  it("picks a category's titles once per list", () => {
    const list = titles([[1, "all"], [2, null], [3, "all"], [4, "5"]]);
    expect(titlesOfCategory(list, "all").map((t) => t.stream_id)).toEqual(["1", "3"]);
    expect(titlesOfCategory(list, "").map((t) => t.stream_id)).toEqual(["2"]);
    expect(titlesOfCategory(list, "all")).toBe(titlesOfCategory(list, "all"));
  });
});

describe("paging of the grid", () => {
  it.each<[string, number, number, number, number]>([
    // label, rendered, focused index, titles, rendered after
    ["index 72 (the 73rd) grows 90 to 180", 90, 72, 1000, 180],
    ["index 71 is still too far from the end", 90, 71, 1000, 90],
    ["growth stops at the number of titles", 90, 80, 120, 120],
    ["the second page grows at index 162", 180, 162, 1000, 270],
  ])("%s", (_label, rendered, index, total, expected) => {
    expect(grownPage(rendered, index, total)).toBe(expected);
  });

  it.each<[number, number, number]>([
    // index, titles, rendered so that the poster exists
    [10, 1000, PAGE_SIZE],
    [500, 1000, 540],
    [999, 1000, 1000],
  ])("reveals poster %i of %i with %i rendered", (index, total, expected) => {
    const n = pageFor(PAGE_SIZE, index, total);
    expect(n).toBe(expected);
    expect(n).toBeGreaterThan(index);
  });
});

describe("the continue list of a line", () => {
  const LINE = "http://panel.test/|ana";
  function entry(id: number, over: Partial<ContinueItem> = {}): ContinueItem {
    return { kind: "movie", id, name: `film ${id}`, poster: "", url: `http://panel.test/movie/ana/p/${id}.mp4`, ext: "mp4", positionMs: 60_000, durationMs: 600_000, savedAt: 0, ...over };
  }
  const gate = (enabled: boolean) => ({ enabled, isBlocked: (name: string) => enabled && name.includes("XXX"), isAdultName: (name: unknown) => String(name).includes("XXX") });

  it.each<[string, ContinueItem[], boolean, number[]]>([
    ["this line's entries and those stored without a line", [entry(1, { linie: LINE }), entry(2, { linie: "http://other.test/|bob" }), entry(3)], true, [1, 3]],
    ["only the screen's kind", [entry(1, { linie: LINE }), entry(2, { kind: "episode", linie: LINE })], true, [1]],
    ["an entry of a blocked category left out", [entry(1, { catId: "11", catName: "XXX" }), entry(2, { catId: "10", catName: "Filme" })], true, [2]],
    ["an entry without a category judged by its title", [entry(1, { name: "XXX night" }), entry(2)], true, [2]],
    ["everything once parental control is off", [entry(1, { catId: "11", catName: "XXX" }), entry(2, { name: "XXX night" })], false, [1, 2]],
  ])("%s", (_label, list, parental, expected) => {
    expect(continueFor(list, "movie", LINE, gate(parental)).map((e) => e.id)).toEqual(expected);
  });

  it("reads stored entries of the wrong types as absent, so the filter never sees them", async () => {
    localStorage.setItem("continue_watching", JSON.stringify([{ ...entry(1), name: 7 }, entry(2, { linie: LINE }), { ...entry(3), catName: ["x"], catId: "5" }]));
    vi.resetModules();
    const store = await import("../../core/stores/continueWatching");
    const parental = await import("../../core/parental");
    const shown = continueFor(store.getContinue(), "movie", LINE, { enabled: true, isBlocked: parental.isBlocked, isAdultName: parental.isAdultName });
    expect(shown.map((e) => e.id)).toEqual([2]);
    localStorage.removeItem("continue_watching");
  });
});

describe("the category info of a title", () => {
  it.each<[string, string, object]>([
    ["a known category: its id and name", "10", { catId: "10", catName: "RO: Filme" }],
    ["an unknown category: the id stands for the name", "77", { catId: "77", catName: "77" }],
    ["no category: neither", "", {}],
  ])("%s", (_label, id, expected) => {
    expect(categoryInfo(CATS, id)).toEqual(expected);
  });
});
