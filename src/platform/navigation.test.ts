import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { pushBackHandler } from "./backHandlers";
import { currentScope, pushFocusScope } from "./focusScopes";
import { focusFirst, installNavigation, navCandidates, setMeasure, type Measure } from "./navigation";
import twoColumns from "./layouts/2c-v-4f.html?raw";
import grid from "./layouts/grid-3x3.html?raw";
import skipped from "./layouts/1r-h-6f-skipped.html?raw";
import dialog from "./layouts/3r-dialog-blocks-exit.html?raw";
import scattered from "./layouts/4f-scattered-autofocus.html?raw";
import listRows from "./layouts/1c-1l-8r-scrolled.html?raw";

const LAYOUTS = {
  "2c-v-4f": twoColumns,
  "grid-3x3": grid,
  "1r-h-6f-skipped": skipped,
  "3r-dialog-blocks-exit": dialog,
  "4f-scattered-autofocus": scattered,
  "1c-1l-8r-scrolled": listRows,
} as const;
type Layout = keyof typeof LAYOUTS;

// The test DOM has no layout: boxes come from data-rect="left,top,width,height";
// an element without one has an empty box, as a hidden element would.
const fromDataRect: Measure = (el) => {
  const [left, top, width, height] = (el.getAttribute("data-rect") ?? "0,0,0,0").split(",").map(Number);
  return { left, top, width, height };
};

const KEYS = {
  left: { key: "ArrowLeft", keyCode: 37 },
  right: { key: "ArrowRight", keyCode: 39 },
  up: { key: "ArrowUp", keyCode: 38 },
  down: { key: "ArrowDown", keyCode: 40 },
  enter: { key: "Enter", keyCode: 13 },
  back: { key: "Backspace", keyCode: 8 },
  exit: { key: "Escape", keyCode: 27 },
  tizenBack: { key: "XF86Back", keyCode: 10009 },
  red: { key: "ColorF0Red", keyCode: 403 },
  // Keys the browser would scroll by.
  pageDown: { key: "PageDown", keyCode: 34 },
  pageUp: { key: "PageUp", keyCode: 33 },
  end: { key: "End", keyCode: 35 },
  home: { key: "Home", keyCode: 36 },
  space: { key: " ", keyCode: 32 },
  remotePageDown: { key: "Unidentified", keyCode: 34 },
} as const;
type KeyName = keyof typeof KEYS;

function press(name: KeyName): KeyboardEvent {
  const e = new KeyboardEvent("keydown", { ...KEYS[name], bubbles: true, cancelable: true });
  (document.activeElement ?? document.body).dispatchEvent(e);
  return e;
}

const byId = (id: string) => document.getElementById(id) as HTMLElement;
const activeId = () => (document.activeElement as HTMLElement | null)?.id || null;

function load(layout: Layout, focusId: string | null = null): void {
  (document.activeElement as HTMLElement | null)?.blur?.();
  document.body.innerHTML = LAYOUTS[layout];
  if (focusId) byId(focusId).focus();
}

const cleanups: (() => void)[] = [];
const exitCalls: string[] = [];

beforeAll(() => {
  setMeasure(fromDataRect);
  installNavigation();
  installNavigation(); // a second call must not add listeners twice
  // Exit leaves through the desktop host's bridge; this one only records.
  Object.defineProperty(window, "appNative", { value: { exit: () => exitCalls.push("exit") }, configurable: true });
});
beforeEach(() => {
  exitCalls.length = 0;
});
afterEach(() => {
  for (const undo of cleanups.splice(0).reverse()) undo();
});

describe("arrow keys move the focus over the page's geometry", () => {
  it.each<[Layout, string, KeyName[], string, string]>([
    // Two columns, the right one half a row lower.
    ["2c-v-4f", "a1", ["down"], "a2", "down stays in the column"],
    ["2c-v-4f", "a1", ["down", "down", "down"], "a4", "down walks the column"],
    ["2c-v-4f", "a4", ["down"], "b4", "down from the last row goes to the lower list row"],
    ["2c-v-4f", "a2", ["right"], "b1", "right between two equally near rows takes the earlier"],
    ["2c-v-4f", "b3", ["left"], "a3", "left between two equally near rows takes the earlier"],
    ["2c-v-4f", "b4", ["up", "up"], "b2", "up walks the list"],
    ["2c-v-4f", "a1", ["left"], "a1", "nothing to the left: the focus stays"],
    // A 3 x 3 grid.
    ["grid-3x3", "g5", ["left"], "g4", "left"],
    ["grid-3x3", "g5", ["right"], "g6", "right"],
    ["grid-3x3", "g5", ["up"], "g2", "up"],
    ["grid-3x3", "g5", ["down"], "g8", "down"],
    ["grid-3x3", "g1", ["right", "right", "down", "down"], "g9", "corner to corner"],
    ["grid-3x3", "g3", ["right"], "g3", "the right edge holds"],
    ["grid-3x3", "g7", ["down"], "g7", "the bottom edge holds"],
    // Switched off, disabled and empty-box elements are passed over.
    ["1r-h-6f-skipped", "x1", ["right"], "x5", "past off, disabled and hidden to a zero-width line"],
    ["1r-h-6f-skipped", "x5", ["right"], "x6", "on from the line"],
    ["1r-h-6f-skipped", "x6", ["left", "left"], "x1", "and back"],
  ])("%s from %s by %j lands on %s (%s)", (layout, start, keys, expected) => {
    load(layout, start);
    for (const k of keys) press(k);
    expect(activeId()).toBe(expected);
  });

  it("prevents the default also where the focus cannot move, so nothing scrolls it away", () => {
    load("grid-3x3", "g5");
    expect(press("right").defaultPrevented).toBe(true);
    expect(press("right").defaultPrevented).toBe(true); // the edge
    expect(activeId()).toBe("g6");
  });

  it("scrolls the new focus into view at the nearest edge", () => {
    load("grid-3x3", "g1");
    const scroll = vi.spyOn(byId("g2"), "scrollIntoView");
    press("right");
    expect(scroll).toHaveBeenCalledWith({ block: "nearest", inline: "nearest" });
  });

  it("leaves other keys to the screens and never stops propagation", () => {
    load("grid-3x3", "g1");
    const seen: [string, boolean][] = [];
    const screenListener = (e: KeyboardEvent) => seen.push([e.key, e.defaultPrevented]);
    document.addEventListener("keydown", screenListener);
    cleanups.push(() => document.removeEventListener("keydown", screenListener));
    press("red");
    press("right");
    expect(seen).toEqual([
      ["ColorF0Red", false],
      ["ArrowRight", true],
    ]);
  });
});

describe("up and down in a windowed list", () => {
  // Which elements a key had measured.
  function measuredBy(key: KeyName): string[] {
    const seen = new Set<string>();
    setMeasure((el) => {
      seen.add(el.id);
      return fromDataRect(el);
    });
    cleanups.push(() => setMeasure(fromDataRect));
    press(key);
    return [...seen].sort();
  }

  it.each<[string, KeyName, string, string[] | "all"]>([
    ["r1", "down", "r2", ["list", "r1", "r2"]],
    ["r2", "up", "r1", ["list", "r1", "r2"]],
    ["r3", "down", "r4", ["list", "r3", "r4"]],
    // Row 5 is drawn but scrolled out of the box: the line under the list is nearer.
    ["r4", "down", "more", "all"],
    ["r0", "up", "back", "all"],
    ["r1", "left", "c1", "all"],
    ["c1", "right", "r1", "all"],
  ])("from %s %s lands on %s, measuring %j", (start, key, expected, measured) => {
    load("1c-1l-8r-scrolled", start);
    const boxes = measuredBy(key);
    expect(activeId()).toBe(expected);
    if (measured === "all") expect(boxes.length).toBeGreaterThan(10);
    else expect(boxes).toEqual(measured);
  });

  function between(): void {
    const x = document.createElement("button");
    x.id = "x";
    x.setAttribute("data-sn", "");
    x.setAttribute("data-rect", "420,170,20,10");
    byId("r1").after(x);
  }

  it("past the edge of the list's box, measures only what might lie beyond that edge", () => {
    load("1c-1l-8r-scrolled", "r4");
    byId("more").setAttribute("data-rect", "700,362,100,20"); // off the rows' line
    const boxes = measuredBy("down");
    expect(activeId()).toBe("r5");
    // The other list is passed over by its box; this list's other rows are never measured.
    expect(boxes).toEqual(["back", "d1", "list", "more", "r4", "r5", "side"]);
  });

  it.each<[string, () => void, string]>([
    ["something else navigable lies between two rows", between, "x"],
    ["the row beside is switched off", () => byId("r2").setAttribute("data-sn-off", ""), "r3"],
    ["the row beside is not drawn", () => byId("r2").remove(), "r3"],
  ])("the full search decides when %s", (_label, change, expected) => {
    load("1c-1l-8r-scrolled", "r1");
    change();
    press("down");
    expect(activeId()).toBe(expected);
  });

  it.each<[string, string, KeyName, boolean]>([
    ["a row reached from a row", "r1", "down", false],
    ["a row reached from beside the list", "c1", "right", false],
    ["a button reached from a row", "r0", "up", true],
  ])("%s is scrolled into view by navigation: %s", (_label, start, key, scrolled) => {
    load("1c-1l-8r-scrolled", start);
    const scroll = vi.spyOn(HTMLElement.prototype, "scrollIntoView");
    cleanups.push(() => scroll.mockRestore());
    press(key);
    expect(scroll.mock.calls.length > 0).toBe(scrolled);
  });

  it("a row of a list inside a scrolling panel is scrolled into view, the panel with it", () => {
    load("1c-1l-8r-scrolled", "r1");
    const panel = document.createElement("div");
    panel.style.overflowY = "auto";
    byId("list").before(panel);
    panel.append(byId("list"));
    byId("r1").focus();
    const scroll = vi.spyOn(byId("r2"), "scrollIntoView");
    press("down");
    expect(activeId()).toBe("r2");
    expect(scroll).toHaveBeenCalledWith({ block: "nearest", inline: "nearest" });
  });

  it("a dialog open over the list takes the focus left on a row", () => {
    load("1c-1l-8r-scrolled", "r1");
    cleanups.push(pushFocusScope(byId("dialog")));
    press("down");
    expect(activeId()).toBe("d1");
  });
});

describe("with nothing focused", () => {
  it.each<[Layout, string | null, KeyName, string]>([
    ["4f-scattered-autofocus", null, "down", "f3"], // reading order: top edge, then left
    ["4f-scattered-autofocus", "f1", "right", "f1"], // an autofocus mark wins
    ["4f-scattered-autofocus", "f4", "up", "f4"],
    ["grid-3x3", null, "right", "g1"],
  ])("%s (autofocus on %s): %s focuses %s and moves no further", (layout, marked, key, expected) => {
    load(layout);
    if (marked) byId(marked).setAttribute("data-sn-autofocus", "");
    const e = press(key);
    expect(activeId()).toBe(expected);
    expect(e.defaultPrevented).toBe(true);
  });

  it("focusFirst leaves a focus that already rests on a candidate", () => {
    load("4f-scattered-autofocus", "f2");
    focusFirst();
    expect(activeId()).toBe("f2");
  });

  it("focusFirst does nothing without candidates", () => {
    document.body.innerHTML = "<h1>No marked elements</h1><button id='plain'>plain</button>";
    byId("plain").focus();
    focusFirst();
    expect(activeId()).toBe("plain");
  });
});

describe("Enter", () => {
  it("clicks the focused candidate and prevents the default", () => {
    load("grid-3x3", "g4");
    const click = vi.fn();
    byId("g4").addEventListener("click", click);
    expect(press("enter").defaultPrevented).toBe(true);
    expect(click).toHaveBeenCalledTimes(1);
  });

  it("does nothing when the focus is not on a candidate", () => {
    document.body.innerHTML = "<button id='plain'>plain</button>";
    byId("plain").focus();
    const click = vi.fn();
    byId("plain").addEventListener("click", click);
    expect(press("enter").defaultPrevented).toBe(false);
    expect(click).not.toHaveBeenCalled();
  });
});

describe("a dialog scope", () => {
  function openDialog(): () => void {
    let open = true;
    const removeScope = pushFocusScope(byId("dialog"));
    const removeBack = pushBackHandler(() => {
      if (!open) return false;
      open = false;
      byId("dialog").remove();
      removeScope();
      removeBack();
      return true;
    });
    cleanups.push(removeScope, removeBack);
    return () => {
      removeScope();
      removeBack();
    };
  }

  it.each<[string, KeyName[], string, string]>([
    ["d1", ["right"], "d2", "moves inside the dialog"],
    ["d2", ["right"], "d2", "the dialog's edge holds"],
    ["d1", ["up"], "d1", "the screen behind is out of reach"],
    ["s2", ["down"], "d1", "a focus left behind on the screen enters the dialog"],
  ])("from %s by %j lands on %s (%s)", (start, keys, expected) => {
    load("3r-dialog-blocks-exit", start);
    openDialog();
    for (const k of keys) press(k);
    expect(activeId()).toBe(expected);
  });

  // The focus may still rest behind a dialog that has not placed its first
  // focus yet: OK then must not click what the dialog covers.
  it.each<[string, string | null, boolean]>([
    ["d1", "d1", true],
    ["s1", null, true], // a button behind: its own default action is stopped too
  ])("OK on %s clicks %s", (start, clicked, prevented) => {
    load("3r-dialog-blocks-exit", start);
    openDialog();
    const clicks: string[] = [];
    const record = (e: MouseEvent) => clicks.push((e.target as HTMLElement).id);
    document.addEventListener("click", record);
    cleanups.push(() => document.removeEventListener("click", record));
    expect(press("enter").defaultPrevented).toBe(prevented);
    expect(clicks).toEqual(clicked ? [clicked] : []);
  });

  it("limits the candidates to the dialog", () => {
    load("3r-dialog-blocks-exit");
    openDialog();
    expect(navCandidates().map((el) => el.id)).toEqual(["d1", "d2"]);
  });

  it.each<KeyName>(["exit", "back", "tizenBack"])("%s closes the dialog and the application keeps running", (key) => {
    load("3r-dialog-blocks-exit", "d1");
    openDialog();
    expect(press(key).defaultPrevented).toBe(true);
    expect(document.getElementById("dialog")).toBeNull();
    expect(exitCalls).toEqual([]);
  });

  it("Exit with no handler left leaves the application; Back does not", () => {
    load("3r-dialog-blocks-exit", "d1");
    openDialog();
    press("exit"); // closes the dialog
    byId("s1").focus();
    expect(press("back").defaultPrevented).toBe(true);
    expect(exitCalls).toEqual([]);
    press("exit");
    expect(exitCalls).toEqual(["exit"]);
  });

  it("drops a scope whose element left the document without its remover", () => {
    load("3r-dialog-blocks-exit", "s1");
    cleanups.push(pushFocusScope(byId("dialog")));
    byId("dialog").remove();
    expect(currentScope()).toBe(document);
    press("right");
    expect(activeId()).toBe("s2");
  });

  it("pushes nothing without an element", () => {
    load("3r-dialog-blocks-exit");
    const remove = pushFocusScope(null);
    expect(currentScope()).toBe(document);
    expect(() => remove()).not.toThrow();
  });

  it("hovering the screen behind the dialog does not move the focus; hovering inside does", () => {
    load("3r-dialog-blocks-exit", "d1");
    openDialog();
    byId("s2").dispatchEvent(new MouseEvent("mouseover", { bubbles: true }));
    expect(activeId()).toBe("d1");
    byId("d2").dispatchEvent(new MouseEvent("mouseover", { bubbles: true }));
    expect(activeId()).toBe("d2");
  });
});

describe("pointing", () => {
  it("focuses the nearest marked element at or above the pointer", () => {
    load("grid-3x3", "g1");
    const inner = document.createElement("span");
    byId("g5").append(inner);
    inner.dispatchEvent(new MouseEvent("mouseover", { bubbles: true }));
    expect(activeId()).toBe("g5");
  });
});

describe("keys that would scroll the list around the focus", () => {
  it.each<KeyName>(["pageDown", "pageUp", "end", "home", "space", "remotePageDown"])(
    "%s has its default prevented, the focus stays, and the screens still see it",
    (key) => {
      load("grid-3x3", "g5");
      const seen: boolean[] = [];
      const screenListener = (e: KeyboardEvent) => seen.push(e.defaultPrevented);
      document.addEventListener("keydown", screenListener);
      cleanups.push(() => document.removeEventListener("keydown", screenListener));
      expect(press(key).defaultPrevented).toBe(true);
      expect(activeId()).toBe("g5");
      expect(seen).toEqual([true]);
    },
  );

  it.each<KeyName>(["end", "home", "space"])("%s still edits a text field", (key) => {
    load("4f-scattered-autofocus", "f4");
    expect(press(key).defaultPrevented).toBe(false);
  });
});

describe("Backspace", () => {
  it("is Back also inside a text field, with its default prevented", () => {
    load("4f-scattered-autofocus", "f4");
    const back = vi.fn(() => true);
    cleanups.push(pushBackHandler(back));
    expect(press("back").defaultPrevented).toBe(true);
    expect(back).toHaveBeenCalledTimes(1);
  });
});

describe("the focus ring", () => {
  it("counts focus changes onto marked elements 1 to 6 and starts again", () => {
    load("grid-3x3");
    const phases: number[] = [];
    for (const id of ["g1", "g2", "g3", "g4", "g5", "g6", "g7"]) {
      byId(id).focus();
      phases.push(Number(byId(id).getAttribute("data-glow")));
    }
    // The counter runs over the whole page, so the first phase depends on
    // what this page did before; the cycle does not.
    for (let i = 1; i < phases.length; i++) expect(phases[i]).toBe((phases[i - 1] % 6) + 1);
    expect(phases[6]).toBe(phases[0]);
    expect(new Set(phases.slice(0, 6))).toEqual(new Set([1, 2, 3, 4, 5, 6]));
  });

  it("leaves unmarked elements alone", () => {
    document.body.innerHTML = "<button id='plain'>plain</button>";
    byId("plain").focus();
    expect(byId("plain").hasAttribute("data-glow")).toBe(false);
  });
});
