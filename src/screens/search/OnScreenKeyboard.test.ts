import { act, createElement, useState } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { mount, press, useTestLayout, type Mounted } from "../../app/testSupport";
import { setLang } from "../../core/i18n";
import { KEY_HEIGHT_PX, KEY_WIDTH_PX, OnScreenKeyboard, SPACE_WIDTH_PX, applyKey } from "./OnScreenKeyboard";

let view: Mounted;

beforeAll(() => {
  useTestLayout();
  setLang("en");
});
beforeEach(() => {
  view = mount();
});
afterEach(() => view.unmount());

/** The keyboard over a text of its own, shown in [data-value]. */
function Typed() {
  const [value, setValue] = useState("");
  return createElement("div", null, createElement("span", { "data-value": "" }, value), createElement(OnScreenKeyboard, { value, onChange: setValue }));
}

const value = () => view.container.querySelector("[data-value]")?.textContent ?? null;
const key = (k: string) => view.container.querySelector<HTMLButtonElement>(`[data-kb-key="${k}"]`) as HTMLButtonElement;
const click = (...keys: string[]) => keys.forEach((k) => act(() => key(k).click()));

describe("layout", () => {
  it("has the six rows: letters, digits, then 9, Space, Backspace and Clear", () => {
    view.render(createElement(Typed));
    const rows = [...view.container.querySelectorAll("[role=group] > .row")].map((r) => [...r.querySelectorAll("button")].map((b) => b.getAttribute("aria-label")));
    expect(rows).toEqual([
      ["A", "B", "C", "D", "E", "F", "G"],
      ["H", "I", "J", "K", "L", "M", "N"],
      ["O", "P", "Q", "R", "S", "T", "U"],
      ["V", "W", "X", "Y", "Z", "0", "1"],
      ["2", "3", "4", "5", "6", "7", "8"],
      ["9", "Space", "Delete", "Clear"],
    ]);
    expect(view.container.querySelector("[role=group]")?.getAttribute("aria-label")).toBe("On-screen keyboard");
  });

  it.each([
    ["A", KEY_WIDTH_PX, "A", null],
    ["9", KEY_WIDTH_PX, "9", null],
    ["space", SPACE_WIDTH_PX, "", "space"],
    ["backspace", KEY_WIDTH_PX, "", "backspace"],
    ["clear", KEY_WIDTH_PX, "", "eraser"],
  ])("key %s is %i px wide, shows %j and icon %s", (k, width, text, icon) => {
    view.render(createElement(Typed));
    const b = key(k);
    expect([b.style.width, b.style.height]).toEqual([`${width}px`, `${KEY_HEIGHT_PX}px`]);
    expect(b.textContent).toBe(text);
    expect(b.querySelector("svg")?.getAttribute("data-icon") ?? null).toBe(icon);
    expect(b.hasAttribute("data-sn")).toBe(true);
  });
});

describe("typing", () => {
  it("appends capitals and digits, a space, removes the last character and clears", () => {
    view.render(createElement(Typed));
    click("N", "E", "W", "S", "space", "2", "4");
    expect(value()).toBe("NEWS 24");
    click("backspace", "backspace");
    expect(value()).toBe("NEWS ");
    click("clear");
    expect(value()).toBe("");
    click("backspace");
    expect(value()).toBe("");
  });

  it("types with OK on the focused key", () => {
    view.render(createElement(Typed));
    key("Q").focus();
    press("enter");
    press("enter");
    expect(value()).toBe("QQ");
  });

  it("reads no characters from the hardware keyboard", () => {
    view.render(createElement(Typed));
    key("A").focus();
    for (const k of ["b", "C", "1", " "]) press(k);
    expect(value()).toBe("");
  });

  it("has no length limit", () => {
    view.render(createElement(Typed));
    for (let i = 0; i < 300; i++) click("Z");
    expect(value()).toHaveLength(300);
  });
});

describe("applyKey", () => {
  it.each([
    ["", "A", "A"],
    ["AB", "space", "AB "],
    ["AB", "backspace", "A"],
    ["", "backspace", ""],
    ["A😀", "backspace", "A"], // a character outside the BMP goes whole
    ["ABC", "clear", ""],
  ])("%j + %s → %j", (before, k, after) => {
    expect(applyKey(before, k)).toBe(after);
  });
});
