import { afterEach, describe, expect, it, vi } from "vitest";
import { attributeSelector } from "./attributeSelector";

/**
 * The value a quoted CSS string stands for, read as a browser reads it; null
 * where a browser would end the string early or drop the selector (an
 * unescaped quote or line break). The test DOM's own selector parser is
 * laxer than a browser's, so the selector is checked against this instead.
 */
function cssStringValue(body: string): string | null {
  let out = "";
  for (let i = 0; i < body.length; i++) {
    const c = body[i];
    if (c === '"' || c === "\n" || c === "\r" || c === "\f") return null;
    if (c !== "\\") {
      out += c;
      continue;
    }
    const hex = /^[0-9a-fA-F]{1,6}/.exec(body.slice(i + 1));
    if (hex) {
      out += String.fromCodePoint(parseInt(hex[0], 16));
      i += hex[0].length;
      // one white-space character ends the escape and is not part of the value
      if (body.startsWith("\r\n", i + 1)) i += 2;
      else if (/^[ \t\n\r\f]/.test(body.slice(i + 1))) i += 1;
      continue;
    }
    const next = body[i + 1];
    if (next === undefined || next === "\n" || next === "\r" || next === "\f") return null;
    out += next;
    i += 1;
  }
  return out;
}

// Values as panels and screens make them: ids, names, keys joined from both.
const VALUES: [string, string][] = [
  ["a plain id", "101"],
  ["a double quote", 'Film "2"'],
  ["a backslash", "C:\\Filme"],
  ["a closing bracket and an equals sign", "a]=b"],
  ["a line feed", "Știri\nSport"],
  ["a carriage return and a form feed", "a\rb\fc"],
  ["a tab", "a\tb"],
  ["an emoji", "⚽ Sport"],
  ["a leading digit and a hyphen", "-1x"],
  ["the empty text", ""],
];

describe.each<[string, boolean]>([
  ["with CSS.escape", true],
  // older TV browsers have no CSS.escape
  ["without CSS.escape", false],
])("a selector built %s", (_label, withEscape) => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it.each(VALUES)("names exactly the value with %s", (_what, value) => {
    if (!withEscape) vi.stubGlobal("CSS", undefined);
    const selector = attributeSelector("data-row", value);
    const body = /^\[data-row="(.*)"\]$/s.exec(selector)?.[1];
    expect(body).toBeDefined();
    expect(cssStringValue(body!)).toBe(value);
  });
});
