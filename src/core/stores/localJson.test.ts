import { afterEach, describe, expect, it, vi } from "vitest";
import { isRecord, loadJson, saveJson } from "./localJson";

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
});

describe("loadJson", () => {
  it.each<[string, string | null, unknown]>([
    ["a missing key", null, undefined],
    ["broken JSON", "{not json", undefined],
    ["an empty text", "", undefined],
    ["an object", '{"a":1}', { a: 1 }],
    ["a list", "[1,2]", [1, 2]],
    ["the literal null", "null", null],
  ])("reads %s", (_label, stored, expected) => {
    if (stored !== null) localStorage.setItem("k", stored);
    expect(loadJson("k")).toEqual(expected);
  });

  it("reads nothing when storage refuses to answer", () => {
    localStorage.setItem("k", "1");
    vi.spyOn(localStorage, "getItem").mockImplementation(() => {
      throw new Error("SecurityError");
    });
    expect(loadJson("k")).toBeUndefined();
  });
});

describe("saveJson", () => {
  it("writes compact JSON", () => {
    saveJson("k", { a: [1, "x"] });
    expect(localStorage.getItem("k")).toBe('{"a":[1,"x"]}');
  });

  it("drops a failed write", () => {
    vi.spyOn(localStorage, "setItem").mockImplementation(() => {
      throw new Error("QuotaExceededError");
    });
    expect(() => saveJson("k", 1)).not.toThrow();
  });
});

describe("isRecord", () => {
  it.each<[string, unknown, boolean]>([
    ["an object", {}, true],
    ["null", null, false],
    ["a list", [], false],
    ["a text", "x", false],
    ["a number", 1, false],
  ])("%s: %s", (_label, v, expected) => {
    expect(isRecord(v)).toBe(expected);
  });
});
