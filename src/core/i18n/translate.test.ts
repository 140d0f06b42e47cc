import { describe, expect, it } from "vitest";
import { TEXTS, translate, type TextKey, type TextParams } from "./index";

// Keys outside the catalogue reach translate at run time through casts and
// untyped callers; the lookup must survive them.
const anyKey = (k: string) => k as TextKey;

describe("lookup", () => {
  it.each([
    ["ro", "back", "Înapoi"],
    ["de", "season", "Staffel {n}"],
    // languages without a table fall back to English
    ["pt", "back", "Back"],
    ["", "back", "Back"],
    ["EN", "back", "Back"],
    ["__proto__", "back", "Back"],
    ["constructor", "back", "Back"],
    // keys no table holds come back unchanged
    ["en", "no_such_key", "no_such_key"],
    ["ro", "no_such_key", "no_such_key"],
    ["fr", "toString", "toString"],
    ["de", "__proto__", "__proto__"],
    ["en", "", ""],
  ])("%j / %j gives %j", (lang, key, text) => {
    expect(translate(lang, anyKey(key))).toBe(text);
  });

  it("falls back to English for a key missing from one language", () => {
    const ro = TEXTS.ro as Record<string, string>;
    const saved = ro.retry;
    delete ro.retry;
    try {
      expect(translate("ro", "retry")).toBe("Retry");
      expect(translate("ro", "back")).toBe("Înapoi");
    } finally {
      ro.retry = saved;
    }
  });
});

describe("placeholders", () => {
  it.each<[string, TextKey, TextParams | undefined, string]>([
    ["a number", "season", { n: 2 }, "Season 2"],
    ["two numbers without grouping", "scroll_more", { shown: 200, total: 1500 }, "200 of 1500 — scroll for more"],
    ["a large number without grouping", "a11y_n_channels", { n: 1234567 }, "1234567 channels"],
    ["zero", "a11y_pin_digits", { n: 0 }, "0 of 4 digits entered"],
    ["a fraction", "a11y_continue_item", { name: "Dune", percent: 12.5 }, "Dune, 12.5 percent watched"],
    ["no parameters", "reminder_set", undefined, "You will be reminded: {title}"],
    ["empty parameters", "reminder_set", {}, "You will be reminded: {title}"],
    ["an unrelated parameter", "reminder_set", { name: "x" }, "You will be reminded: {title}"],
    ["some parameters", "a11y_program", { title: "News" }, "News, {from} to {to}"],
    ["an empty value", "reminder_set", { title: "" }, "You will be reminded: "],
    ["replacement patterns taken literally", "reminder_set", { title: "$& $1 $$" }, "You will be reminded: $& $1 $$"],
    ["a value that looks like a placeholder", "a11y_program", { title: "{to}", from: "20:00", to: "21:00" }, "{to}, 20:00 to 21:00"],
    ["a value holding its own placeholder", "a11y_now_playing", { title: "{title}" }, "Now playing: {title}"],
  ])("substitutes %s", (_label, key, params, text) => {
    expect(translate("en", key, params)).toBe(text);
  });

  it("substitutes into the translated text", () => {
    expect(translate("fr", "channel_out_of_range", { n: 7, total: 12 })).toBe(
      "La chaîne 7 n’existe pas ici — ce groupe compte 12 chaînes.",
    );
  });

  it("replaces every occurrence of a repeated placeholder", () => {
    // An unknown key is its own text, which makes any template testable.
    expect(translate("en", anyKey("{a}-{b}-{a}"), { a: "x", b: 1 })).toBe("x-1-x");
  });

  it("leaves a placeholder whose value is missing at run time as written", () => {
    const params = { title: undefined, channel: null } as unknown as TextParams;
    expect(translate("en", "reminder_now", params)).toBe("Starting now: {title} · {channel}");
  });

  it("does not match inherited names as parameters", () => {
    expect(translate("en", anyKey("{toString} {constructor}"), {})).toBe("{toString} {constructor}");
  });
});
