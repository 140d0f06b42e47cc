import { describe, expect, it } from "vitest";
import { categoryNames } from "./categoryNames";
import { normaliseCategories } from "./normalise";

describe("categoryNames", () => {
  it.each<[string, [unknown, unknown][], [string, string][]]>([
    ["each id once", [["1", "Știri"], ["2", "Sport"]], [["1", "Știri"], ["2", "Sport"]]],
    ["an id listed twice keeps its first place and name", [["2", "Sport"], ["3", "Filme"], ["2", "Sport HD"]], [["2", "Sport"], ["3", "Filme"]]],
    ["a number and a text of one id are one category", [[7, "Kids"], ["7", "Copii"]], [["7", "Kids"]]],
    ["nothing listed", [], []],
  ])("%s", (_label, pairs, expected) => {
    const list = normaliseCategories(pairs.map(([category_id, category_name]) => ({ category_id, category_name })));
    expect([...categoryNames(list)]).toEqual(expected);
  });

  it("answers the same map for the same list", () => {
    const list = normaliseCategories([{ category_id: 1, category_name: "A" }]);
    expect(categoryNames(list)).toBe(categoryNames(list));
  });
});
