import { afterEach, describe, expect, it, vi } from "vitest";
import { lineKey, readHiddenGroups, type LineKeySource } from "./hiddenGroups";

type Module = typeof import("./hiddenGroups");

async function loadWith(stored: string | null): Promise<Module> {
  localStorage.clear();
  if (stored !== null) localStorage.setItem("hidden_cats", stored);
  vi.resetModules();
  return import("./hiddenGroups");
}

afterEach(() => vi.restoreAllMocks());

const LINE = "http://panel.test:8080|alice";

describe("lineKey", () => {
  it.each<[string, LineKeySource, string]>([
    ["an Xtream line by panel and user", { kind: "xc", session: { baseUrl: "http://panel.test:8080", username: "alice" } }, LINE],
    ["another user on the same panel", { kind: "xc", session: { baseUrl: "http://panel.test:8080", username: "bob" } }, "http://panel.test:8080|bob"],
    ["an M3U line by its URL", { kind: "m3u", url: "http://lists.test/get.m3u?u=1" }, "http://lists.test/get.m3u?u=1"],
  ])("%s", (_label, line, key) => {
    expect(lineKey(line)).toBe(key);
  });
});

describe("readHiddenGroups", () => {
  it.each<[string, unknown, Record<string, string[]>]>([
    ["nothing stored", undefined, {}],
    ["a list", [["a"]], {}],
    ["a text", "x", {}],
    ["null", null, {}],
    ["lines with lists", { a: ["1", "2"], b: [] }, { a: ["1", "2"], b: [] }],
    ["a line without a list is dropped", { a: "1", b: ["3"] }, { b: ["3"] }],
    ["ids that are not texts are dropped", { a: ["1", 2, null] }, { a: ["1"] }],
  ])("%s", (_label, raw, expected) => {
    expect(Object.fromEntries(readHiddenGroups(raw))).toEqual(expected);
  });
});

describe("the hidden-groups store", () => {
  it.each<[string, string | null]>([
    ["nothing stored", null],
    ["corrupt JSON", "{"],
    ["a list", '["1"]'],
  ])("loads %s as no hidden groups", async (_label, stored) => {
    const m = await loadWith(stored);
    expect(m.hiddenGroups(LINE)).toEqual([]);
    expect(m.isHiddenGroup(LINE, "1")).toBe(false);
  });

  it("hides a group, shows it again on a second toggle, counting versions and storing each change", async () => {
    let m = await loadWith(null);
    const listener = vi.fn();
    m.subscribeHiddenGroups(listener);

    m.toggleHiddenGroup(LINE, "12");
    m.toggleHiddenGroup(LINE, "7");
    expect(m.hiddenGroups(LINE)).toEqual(["12", "7"]);
    expect(m.isHiddenGroup(LINE, "12")).toBe(true);
    expect(m.isHiddenGroup(LINE, "012")).toBe(false); // ids compared exactly
    expect(m.isHiddenGroup("http://other.test|alice", "12")).toBe(false);

    m.toggleHiddenGroup(LINE, "12");
    expect(m.hiddenGroups(LINE)).toEqual(["7"]);
    expect(m.getHiddenGroupsVersion()).toBe(3);
    expect(listener).toHaveBeenCalledTimes(3);

    m = await loadWith(localStorage.getItem("hidden_cats"));
    expect(m.hiddenGroups(LINE)).toEqual(["7"]);
  });

  it("showAllGroups clears a line that holds ids and leaves the others", async () => {
    const m = await loadWith(JSON.stringify({ [LINE]: ["1", "2"], other: ["3"] }));
    m.showAllGroups(LINE);
    expect(m.hiddenGroups(LINE)).toEqual([]);
    expect(m.getHiddenGroupsVersion()).toBe(1);
    expect(JSON.parse(localStorage.getItem("hidden_cats")!)).toEqual({ other: ["3"] });
  });

  it.each<[string, string | null]>([
    ["a line never seen", null],
    ["a line whose list is empty", JSON.stringify({ [LINE]: [] })],
  ])("showAllGroups on %s changes nothing and keeps the version", async (_label, stored) => {
    const m = await loadWith(stored);
    const listener = vi.fn();
    m.subscribeHiddenGroups(listener);
    const write = vi.spyOn(localStorage, "setItem");
    m.showAllGroups(LINE);
    expect(m.getHiddenGroupsVersion()).toBe(0);
    expect(listener).not.toHaveBeenCalled();
    expect(write).not.toHaveBeenCalled();
  });

  it("treats object member names as ordinary line keys", async () => {
    const m = await loadWith('{"__proto__":["1"]}');
    expect(m.hiddenGroups("__proto__")).toEqual(["1"]);
    expect(m.hiddenGroups("constructor")).toEqual([]);
    m.toggleHiddenGroup("constructor", "2");
    expect(m.isHiddenGroup("constructor", "2")).toBe(true);
    expect(Object.keys(JSON.parse(localStorage.getItem("hidden_cats")!))).toEqual(["__proto__", "constructor"]);
  });

  it("keeps a change in memory when storage is full", async () => {
    const m = await loadWith(null);
    vi.spyOn(localStorage, "setItem").mockImplementation(() => {
      throw new Error("QuotaExceededError");
    });
    m.toggleHiddenGroup(LINE, "5");
    expect(m.isHiddenGroup(LINE, "5")).toBe(true);
    expect(m.getHiddenGroupsVersion()).toBe(1);
  });
});
