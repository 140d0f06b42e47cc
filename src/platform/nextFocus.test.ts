import { describe, expect, it } from "vitest";
import { firstFocus, nextFocus, type Direction, type Rect } from "./nextFocus";

// A 10 x 10 box centred on (x, y).
function at(x: number, y: number): Rect {
  return { left: x - 5, top: y - 5, width: 10, height: 10 };
}
// The focused box: 100 x 100 centred on (500, 500).
const FROM: Rect = { left: 450, top: 450, width: 100, height: 100 };

interface Named {
  name: string;
  rect: Rect;
}
const c = (name: string, dx: number, dy: number): Named => ({ name, rect: at(500 + dx, 500 + dy) });

describe("nextFocus", () => {
  it.each<[string, Direction, Named[], string | null]>([
    // The 2 px dead band, just inside and just outside, on each side.
    ["2 px to the right is level", "right", [c("a", 2, 0)], null],
    ["3 px to the right is a step", "right", [c("a", 3, 0)], "a"],
    ["2 px to the left is level", "left", [c("a", -2, 0)], null],
    ["3 px to the left is a step", "left", [c("a", -3, 0)], "a"],
    ["2 px up is level", "up", [c("a", 0, -2)], null],
    ["3 px up is a step", "up", [c("a", 0, -3)], "a"],
    ["2 px down is level", "down", [c("a", 0, 2)], null],
    ["3 px down is a step", "down", [c("a", 0, 3)], "a"],
    ["fractional 2.5 px is a step", "right", [c("a", 2.5, 0)], "a"],
    // Sideways costs three times as much as along.
    ["100 straight below (100) beats 60 below 30 aside (150)", "down", [c("straight", 0, 100), c("aside", 30, 60)], "straight"],
    ["60 below 10 aside (90) beats 100 straight below (100)", "down", [c("straight", 0, 100), c("aside", 10, 60)], "aside"],
    ["sideways to the left counts the same as to the right", "down", [c("straight", 0, 100), c("aside", -10, 60)], "aside"],
    ["150 along (150) beats 50 along 50 across (200)", "right", [c("diagonal", 50, 50), c("level", 150, 0)], "level"],
    // Ties go to document order.
    ["equal scores: the earlier wins", "right", [c("upper", 100, -20), c("lower", 100, 20)], "upper"],
    ["equal scores, order swapped", "right", [c("lower", 100, 20), c("upper", 100, -20)], "lower"],
    // Nothing that way.
    ["only candidates the other way", "left", [c("a", 100, 0), c("b", 0, 100)], null],
    ["no candidates", "up", [], null],
    ["far off to the side but still below", "down", [c("a", 900, 3)], "a"],
  ])("%s", (_label, dir, candidates, expected) => {
    expect(nextFocus(FROM, candidates, dir)?.name ?? null).toBe(expected);
  });

  it("measures from the centre, not the edge", () => {
    // A wide box: its centre is at x = 500 although its right edge is at 900.
    const wide: Rect = { left: 100, top: 0, width: 800, height: 40 };
    expect(nextFocus(wide, [{ name: "a", rect: at(600, 20) }], "right")?.name).toBe("a");
    expect(nextFocus(wide, [{ name: "a", rect: at(400, 20) }], "right")).toBeNull();
  });
});

describe("firstFocus", () => {
  const box = (name: string, left: number, top: number, autofocus = false) => ({
    name,
    autofocus,
    rect: { left, top, width: 50, height: 50 },
  });

  it.each<[string, ReturnType<typeof box>[], string | null]>([
    ["nothing to focus", [], null],
    ["the top edge first", [box("low", 0, 100), box("high", 500, 0)], "high"],
    ["then the left edge", [box("right", 300, 0), box("left", 0, 0)], "left"],
    ["equal edges keep document order", [box("first", 0, 0), box("second", 0, 0)], "first"],
    ["an autofocus mark wins over reading order", [box("top", 0, 0), box("marked", 0, 200, true)], "marked"],
    ["of two marks the earlier in reading order", [box("lower", 0, 200, true), box("upper", 0, 100, true)], "upper"],
  ])("%s", (_label, candidates, expected) => {
    expect(firstFocus(candidates)?.name ?? null).toBe(expected);
  });
});
