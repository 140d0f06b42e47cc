import { describe, expect, it } from "vitest";
import { scrollsByDefault, takesTyping } from "./scrollKeys";

describe("scrollsByDefault", () => {
  it.each<[string, string, number, boolean]>([
    ["an arrow", "ArrowDown", 40, true],
    ["Page Up", "PageUp", 33, true],
    ["End", "End", 35, true],
    ["the space bar", " ", 32, true],
    ["a remote's channel key sent by code alone", "Unidentified", 34, true],
    ["a remote's arrow sent by code alone", "", 38, true],
    ["Enter", "Enter", 13, false],
    ["a colour key", "ColorF0Red", 403, false],
    ["a digit", "5", 53, false],
    ["Backspace", "Backspace", 8, false],
  ])("%s: %s", (_what, key, keyCode, expected) => {
    expect(scrollsByDefault({ key, keyCode })).toBe(expected);
  });
});

describe("takesTyping", () => {
  const make = (html: string) => {
    document.body.innerHTML = html;
    return document.body.firstElementChild;
  };

  it.each<[string, string, boolean]>([
    ["a text input", "<input type='text'>", true],
    ["an input without a type", "<input>", true],
    ["a search input", "<input type='search'>", true],
    ["a range input", "<input type='range'>", true],
    ["a text area", "<textarea></textarea>", true],
    ["a select", "<select><option>a</option></select>", true],
    ["an editable block", "<div contenteditable='true'></div>", true],
    ["a checkbox", "<input type='checkbox'>", false],
    ["a button input", "<input type='button'>", false],
    ["a button", "<button>OK</button>", false],
    ["a row", "<div data-sn tabindex='-1'>row</div>", false],
  ])("%s: %s", (_what, html, expected) => {
    expect(takesTyping(make(html))).toBe(expected);
  });

  it("is false without an element", () => {
    expect(takesTyping(null)).toBe(false);
    expect(takesTyping(window)).toBe(false);
  });
});
