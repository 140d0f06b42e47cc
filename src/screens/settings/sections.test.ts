import { describe, expect, it } from "vitest";
import { translate, type TextKey, type TextParams } from "../../core/i18n";
import { ASPECTS, AUDIO_LANGS, STREAM_FORMATS, SUB_LANGS, SUB_SCALES } from "../../core/stores/playbackPrefs";
import { normaliseCategories } from "../../core/xtream";
import { anyProtected, groupRowAction, groupRows, showAllAction } from "./groups";
import { SETTINGS_SECTIONS, nextInCycle, streamFormatLabel, trackLangLabel } from "./sections";

const t = (key: TextKey, params?: TextParams) => translate("en", key, params);

describe("sections", () => {
  it("lists the eight sections in order, each with its icon and label", () => {
    expect(SETTINGS_SECTIONS.map((s) => [s.id, s.icon, t(s.label)])).toEqual([
      ["general", "info", "General info"],
      ["player", "movie", "Player settings"],
      ["language", "globe", "Language"],
      ["parental", "lock", "Parental control"],
      ["groups", "category", "Hide groups"],
      ["storage", "eraser", "Storage"],
      ["playlists", "playlist", "Playlists"],
      ["contact", "contact", "Contact"],
    ]);
  });
});

describe("value cycles", () => {
  it.each([
    ["aspect", ASPECTS, "fit", "fill"],
    ["aspect", ASPECTS, "zoom", "fit"], // wraps
    ["subtitle size", SUB_SCALES, "large", "small"],
    ["stream format", STREAM_FORMATS, "m3u8", "auto"],
    ["audio language", AUDIO_LANGS, "ara", "auto"],
    ["subtitle language", SUB_LANGS, "ara", "off"],
    ["subtitle language", SUB_LANGS, "off", "auto"],
    ["aspect, from a value outside the cycle", ASPECTS, "stretch", "fit"],
    ["subtitle language, from a value outside the cycle", SUB_LANGS, "", "off"],
  ] as const)("%s: %s → %s", (_label, cycle, from, to) => {
    expect(nextInCycle(cycle, from as string)).toBe(to);
  });

  it("brings the stream format back to auto after three presses", () => {
    let format: string = "auto";
    const seen = [];
    for (let i = 0; i < 3; i++) seen.push((format = nextInCycle(STREAM_FORMATS, format)));
    expect(seen).toEqual(["ts", "m3u8", "auto"]);
  });

  it.each([
    ["auto", "Automatic"],
    ["ts", "MPEG-TS (.ts)"],
    ["m3u8", "HLS (.m3u8)"],
  ])("shows stream format %s as %s", (format, shown) => {
    expect(streamFormatLabel(format, t)).toBe(shown);
  });

  it.each([
    ["auto", "Automatic"],
    ["off", "Off"],
    ["ron", "Română"],
    ["eng", "English"],
    ["spa", "Español"],
    ["fra", "Français"],
    ["deu", "Deutsch"],
    ["ita", "Italiano"],
    ["tur", "Türkçe"],
    ["ara", "العربية"],
    ["hun", "hun"], // any other code as it is
  ])("names track language %s %s", (code, shown) => {
    expect(trackLangLabel(code, t)).toBe(shown);
  });
});

describe("hidden groups rules", () => {
  const rows = groupRows(
    normaliseCategories([
      { category_id: 1, category_name: "RO: Știri" },
      { category_id: "4", category_name: "XXX Adult 18+" },
      { category_id: "5", category_name: null },
    ]),
    t,
  );

  it("makes one row per category: the id as text, the name without its tag (a category without one named by its id), adult or not", () => {
    expect(rows.entries).toEqual([
      { id: "1", name: "Știri", tag: "RO", adult: false },
      { id: "4", name: "XXX Adult 18", adult: true }, // "+" is a separator
      { id: "5", name: "Group 5", adult: false },
    ]);
  });

  it.each([
    // hidden?, adult row?, what OK does
    ["hiding a plain group", "1", false, "toggle"],
    ["hiding an adult group", "4", false, "toggle"],
    ["showing a plain group", "1", true, "toggle"],
    ["showing an adult group", "4", true, "pin"],
  ] as const)("%s: %s", (_label, id, hidden, action) => {
    const entry = rows.byId.get(id);
    if (!entry) throw new Error("no row " + id);
    expect(groupRowAction(entry, hidden)).toBe(action);
  });

  it.each([
    ["plain groups only", ["1", "5"], false, "confirm"],
    ["an adult group", ["1", "4"], true, "pin"],
    ["a group the panel no longer lists", ["1", "99"], true, "pin"],
  ])("show all with %s: protected %s, asks for %s", (_label, hidden, isProtected, action) => {
    expect(anyProtected(hidden, rows.byId)).toBe(isProtected);
    expect(showAllAction(hidden, rows.byId)).toBe(action);
  });

  it("makes one row per id, in its first place and under its first name, for a category the panel lists twice", () => {
    const twice = groupRows(
      normaliseCategories([
        { category_id: "2", category_name: "RO: Sport" },
        { category_id: "3", category_name: "Filme" },
        { category_id: 2, category_name: "XXX Sport" }, // a second name, adult this time
      ]),
      t,
    );
    expect(twice.entries).toEqual([
      { id: "2", name: "Sport", tag: "RO", adult: false },
      { id: "3", name: "Filme", adult: false },
    ]);
    expect(twice.byId.get("2")).toBe(twice.entries[0]);
  });

  it("builds the rows once per list", () => {
    const list = normaliseCategories([{ category_id: 1, category_name: "A" }]);
    expect(groupRows(list, t)).toBe(groupRows(list, t));
  });
});
