import { describe, expect, it } from "vitest";
import { toggleHiddenGroup } from "../../core/stores/hiddenGroups";
import { m3uLists } from "./channels";
import { GROW_WITHIN, PAGE_ROWS, grownPage, groupStillShown, pageReaching, selectedIndex } from "./livePlace";
import { ALL_GROUP, FAV_GROUP, groupKey } from "./selectors";

const list = (...ids: string[]) => ids.map((id) => ({ id }) as never);

describe("the page of channel rows", () => {
  it.each([
    // shown, focused index, list length, rows offered after
    [80, 0, 500, 80],
    [80, 67, 500, 80], // the 68th row: 13 from the end, no growth
    [80, 68, 500, 160], // the 69th row grows the page by 80
    [80, 79, 500, 160],
    [160, 148, 500, 240],
    [480, 470, 500, 500], // never past the list
    [80, 68, 100, 100],
  ])("shown %i, focus on %i of %i: %i", (shown, index, length, expected) => {
    expect(grownPage(shown, index, length)).toBe(expected);
  });

  it.each([
    // shown, index to reach, list length, rows offered
    [80, 10, 300, 80],
    [80, 68, 300, 160],
    [80, 250, 300, 300],
    [80, 149, 200, 200],
    [160, 5, 300, 160], // a page never shrinks
  ])("reaching row %#: shown %i, row %i of %i gives %i", (shown, index, length, expected) => {
    expect(pageReaching(shown, index, length)).toBe(expected);
  });

  it("offers room to move past the row reached", () => {
    for (let index = 0; index < 1000; index += 37) {
      const n = pageReaching(PAGE_ROWS, index, 1000);
      expect(n === 1000 || index < n - GROW_WITHIN).toBe(true);
    }
  });
});

describe("the selected channel", () => {
  it.each([
    ["nothing selected yet: the first", list("a", "b"), { index: 0, id: null }, 0],
    ["the same position with the same id", list("a", "b", "b"), { index: 2, id: "b" }, 2],
    ["the channel moved: found by id", list("x", "a", "b"), { index: 1, id: "b" }, 2],
    ["a duplicate keeps its own position", list("b", "a", "b"), { index: 2, id: "b" }, 2],
    ["the channel is gone: the first", list("x", "y"), { index: 1, id: "b" }, 0],
    ["an empty list: none", list(), { index: 0, id: "b" }, -1],
  ])("%s", (_label, channels, sel, expected) => {
    expect(selectedIndex(channels, sel)).toBe(expected);
  });
});

describe("a group after a reload", () => {
  const line = "http://lists.example.test/place.m3u";
  const { channels } = m3uLists([
    { name: "A", url: "http://s.example.test/a.ts", group: "News" },
    { name: "B", url: "http://s.example.test/b.ts", group: FAV_GROUP },
  ]);

  it.each([
    [FAV_GROUP, true],
    [ALL_GROUP, true],
    [groupKey("News"), true],
    [groupKey(FAV_GROUP), true],
    [groupKey("Gone"), false],
  ])("%s stays current: %s", (group, expected) => {
    expect(groupStillShown(channels, group, line)).toBe(expected);
  });

  it("a group hidden meanwhile does not stay", () => {
    toggleHiddenGroup(line, "News");
    expect(groupStillShown(channels, groupKey("News"), line)).toBe(false);
  });
});
