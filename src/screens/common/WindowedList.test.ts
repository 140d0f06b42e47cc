import { Profiler, act, createElement } from "react";
import { describe, expect, it } from "vitest";
import { mount } from "../../app/testSupport";
import { OVERSCAN_ROWS, WindowedList, covers, nearestScroll, rowsAround, viewRows } from "./WindowedList";

describe("rows in view", () => {
  it.each([
    // scrollTop, view height, row height, count, expected [start, end)
    [0, 600, 60, 1000, [0, 10]],
    [30, 600, 60, 1000, [0, 11]], // half a row scrolled off the top, half a row more at the bottom
    [59_400, 600, 60, 1000, [990, 1000]], // the end
    [0, 600, 60, 3, [0, 3]], // fewer rows than the view holds
    [0, 0, 60, 1000, [0, 1]], // no height yet: one row
    [-50, 600, 60, 1000, [0, 10]], // overscrolled
  ])("scrolled %i in %i px, rows of %i, %i rows", (top, height, row, count, expected) => {
    const v = viewRows(top, height, row, count);
    expect([v.start, v.end]).toEqual(expected);
  });

  it("draws OVERSCAN_ROWS beyond each edge, within the list", () => {
    expect(rowsAround({ start: 100, end: 110 }, 1000)).toEqual({ start: 100 - OVERSCAN_ROWS, end: 110 + OVERSCAN_ROWS });
    expect(rowsAround({ start: 0, end: 10 }, 12)).toEqual({ start: 0, end: 12 });
  });
});

describe("whether drawn rows still cover the view", () => {
  const drawn = rowsAround({ start: 100, end: 110 }, 1000);
  it.each([
    ["the same view", { start: 100, end: 110 }, true],
    ["a row down", { start: 101, end: 111 }, true],
    ["down to two spare rows", { start: 102, end: 112 }, true],
    ["one spare row left below", { start: 103, end: 113 }, false],
    ["up to two spare rows", { start: 98, end: 108 }, true],
    ["one spare row left above", { start: 97, end: 107 }, false],
    ["far away", { start: 500, end: 510 }, false],
  ])("%s: %s", (_label, view, expected) => {
    expect(covers(drawn, view, 1000)).toBe(expected);
  });

  it("at the ends of the list nothing more can be drawn, so it covers", () => {
    expect(covers({ start: 0, end: 14 }, { start: 0, end: 10 }, 1000)).toBe(true);
    expect(covers({ start: 986, end: 1000 }, { start: 990, end: 1000 }, 1000)).toBe(true);
  });
});

describe("the nearest scroll position for a row", () => {
  it.each([
    // index, row height, scrollTop, view height, expected scrollTop
    [5, 60, 0, 600, 0], // in view: no move
    [10, 60, 0, 600, 60], // just below: one row
    [9, 60, 0, 600, 0], // the last whole row
    [3, 60, 300, 600, 180], // above: to its top
    [500, 60, 0, 600, 29_460], // far below: to its bottom edge
  ])("row %i of %i px, scrolled %i in %i px: %i", (index, row, top, height, expected) => {
    expect(nearestScroll(index, row, top, height)).toBe(expected);
  });
});

describe("the list's scroll event after a focus moved down its rows", () => {
  it("draws nothing more: the focus already drew the rows around the new view", () => {
    const view = mount();
    let commits = 0;
    const row = (i: number, top: number) => createElement("div", { key: i, tabIndex: -1, "data-index": i, style: { position: "absolute", top } });
    const list = createElement(WindowedList, { count: 1000, rowHeight: 60, anchor: -1, name: "rows", renderRow: row });
    view.render(createElement(Profiler, { id: "list", onRender: () => (commits += 1) }, list));
    const box = view.container.querySelector<HTMLElement>('[data-list="rows"]')!;
    // A page without layout has no view height: give the box one.
    Object.defineProperty(box, "clientHeight", { configurable: true, value: 600 });
    let afterScroll = 0;
    for (let i = 0; i < 40; i++) {
      act(() => box.querySelector<HTMLElement>(`[data-index="${i}"]`)!.focus());
      // The browser's scroll event follows the list's own scroll, a task later.
      commits = 0;
      act(() => void box.dispatchEvent(new Event("scroll")));
      afterScroll += commits;
    }
    expect(box.scrollTop).toBe(40 * 60 - 600);
    expect(afterScroll).toBe(0);
    view.unmount();
  });
});
