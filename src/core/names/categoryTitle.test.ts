import { describe, expect, it } from "vitest";
import { LANGUAGES, translate, type TextKey, type TextParams } from "../i18n";
import { categoryTitle } from "./categoryTitle";

const en = (key: TextKey, params?: TextParams) => translate("en", key, params);

describe("the name a category is shown by", () => {
  it.each<[string, string, string, string, string | null]>([
    // label, name, id, shown, tag
    ["a plain name", "Documentare", "16", "Documentare", null],
    ["a leading country code becomes the tag", "RO: Știri", "1", "Știri", "RO"],
    ["decoration is cleaned off", "Sport ⚽", "2", "Sport", null],
    // a name that is a number is a name ("24", the series; "2018", the year's films)
    ["a number as the name", "24", "373", "24", null],
    ["no name: the id", "", "5", "Group 5", null],
    ["only white space: the id", "  ", "5", "Group 5", null],
    ["neither name nor id: the group of streams without a category", "", "", "No group", null],
    ["a name without an id", "Diverse", "", "Diverse", null],
  ])("%s", (_label, name, id, shown, tag) => {
    const title = categoryTitle(name, id, en);
    expect([title.label, title.tag ?? null]).toEqual([shown, tag]);
  });

  it.each(LANGUAGES)("reads in %s", (lang) => {
    const t = (key: TextKey, params?: TextParams) => translate(lang, key, params);
    expect(categoryTitle("", "5", t).label).toContain("5");
    expect(categoryTitle("", "", t).label).not.toBe("");
  });
});
