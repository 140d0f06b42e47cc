import { beforeEach, describe, expect, it, vi } from "vitest";
import type { M3uEntry } from "../../core/m3u";
import { m3uLists } from "./channels";
import {
  FAVOURITES_KEY,
  LEGACY_FAVOURITES_KEY,
  adoptPositions,
  loadFavourites,
  readFavourites,
  resetFavouritesForTests,
  saveFavourites,
  subscribeFavourites,
  toggleFavourite,
} from "./liveFavourites";

const XC = "http://panel.example.test:8080/|ana";
const M3U = "http://lists.example.test/a.m3u";

beforeEach(() => {
  localStorage.clear();
  resetFavouritesForTests();
});

const stored = () => JSON.parse(localStorage.getItem(FAVOURITES_KEY) ?? "null") as unknown;
const sorted = (set: ReadonlySet<string>) => [...set].sort();

describe("readFavourites", () => {
  it.each<[string, unknown, Record<string, string[]>]>([
    ["nothing stored", undefined, {}],
    ["a list (the old shape)", ["1"], {}],
    ["lines with lists", { a: ["1", "2"], b: [] }, { a: ["1", "2"], b: [] }],
    ["ids that are not texts are dropped", { a: ["1", 2, null] }, { a: ["1"] }],
    ["a line without a list has none", { a: "1" }, { a: [] }],
  ])("%s", (_label, raw, expected) => {
    expect(Object.fromEntries([...readFavourites(raw)].map(([k, v]) => [k, [...v]]))).toEqual(expected);
  });
});

describe("favourites per line", () => {
  it("keeps each line's set apart and stores them under one key", () => {
    toggleFavourite(XC, "101");
    toggleFavourite(M3U, "http://s.example.test/1.ts");
    toggleFavourite(XC, "102");
    expect(sorted(loadFavourites(XC))).toEqual(["101", "102"]);
    expect(sorted(loadFavourites(M3U))).toEqual(["http://s.example.test/1.ts"]);
    expect(stored()).toEqual({ [XC]: ["101", "102"], [M3U]: ["http://s.example.test/1.ts"] });
    expect(loadFavourites("another line").size).toBe(0);
  });

  it("toggling twice removes the favourite, and tells each time what it did", () => {
    expect(toggleFavourite(XC, "7")).toBe(true);
    expect(toggleFavourite(XC, "7")).toBe(false);
    expect(loadFavourites(XC).size).toBe(0);
  });

  it("survives a reload of the page", () => {
    saveFavourites(XC, new Set(["5", "6"]));
    resetFavouritesForTests();
    expect(sorted(loadFavourites(XC))).toEqual(["5", "6"]);
  });

  it("tells listeners of every change with a new set", () => {
    const listener = vi.fn();
    const stop = subscribeFavourites(listener);
    const before = loadFavourites(XC);
    toggleFavourite(XC, "1");
    expect(listener).toHaveBeenCalledTimes(1);
    expect(loadFavourites(XC)).not.toBe(before);
    stop();
    toggleFavourite(XC, "2");
    expect(listener).toHaveBeenCalledTimes(1);
  });

  it("a failed write keeps the change for this page", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("QuotaExceededError");
    });
    toggleFavourite(XC, "9");
    expect(sorted(loadFavourites(XC))).toEqual(["9"]);
    vi.restoreAllMocks();
  });
});

describe("the set earlier versions shared between lines", () => {
  it("becomes the favourites of the first line read, and only of that one", () => {
    localStorage.setItem(LEGACY_FAVOURITES_KEY, JSON.stringify(["101", "m3", 42]));
    expect(sorted(loadFavourites(XC))).toEqual(["101", "m3"]);
    expect(localStorage.getItem(LEGACY_FAVOURITES_KEY)).toBeNull();
    expect(stored()).toEqual({ [XC]: ["101", "m3"] });
    expect(loadFavourites(M3U).size).toBe(0);
  });

  it.each([
    ["corrupt JSON", "{"],
    ["an object", '{"a":1}'],
  ])("is ignored when it holds %s", (_label, raw) => {
    localStorage.setItem(LEGACY_FAVOURITES_KEY, raw);
    expect(loadFavourites(XC).size).toBe(0);
  });

  it("is not adopted by a line that already has a set", () => {
    saveFavourites(XC, new Set(["1"]));
    localStorage.setItem(LEGACY_FAVOURITES_KEY, JSON.stringify(["2"]));
    expect(sorted(loadFavourites(XC))).toEqual(["1"]);
    expect(sorted(loadFavourites(M3U))).toEqual(["2"]);
  });

  it("on an M3U line, its playlist positions turn into the channels' addresses", () => {
    localStorage.setItem(LEGACY_FAVOURITES_KEY, JSON.stringify(["m1", "m9", "101"]));
    const entries: M3uEntry[] = ["a", "b", "c"].map((name) => ({ name, url: `http://s.example.test/${name}.ts` }));
    const lists = m3uLists(entries);
    adoptPositions(M3U, lists.channels);
    // m9 is past the end of this list and waits as it is
    expect(sorted(loadFavourites(M3U))).toEqual(["101", "http://s.example.test/b.ts", "m9"]);
    // the favourite now follows the channel, wherever the list moves it
    const moved = m3uLists([entries[1], entries[0]]);
    expect(moved.channels.filter((c) => loadFavourites(M3U).has(c.favouriteKey)).map((c) => c.name)).toEqual(["b"]);
  });
});
