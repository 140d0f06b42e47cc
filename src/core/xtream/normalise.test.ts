import { describe, expect, it } from "vitest";
import {
  asNumber,
  asRecords,
  asText,
  normaliseCategories,
  normaliseEpg,
  normaliseLiveStreams,
  normaliseSeriesInfo,
  normaliseVodInfo,
} from "./normalise";

describe("asRecords", () => {
  it.each<{ label: string; value: unknown; want: unknown[] }>([
    // what panels send for "no items"
    { label: "an empty list", value: [], want: [] },
    { label: "an empty object", value: {}, want: [] },
    { label: "null", value: null, want: [] },
    { label: "false", value: false, want: [] },
    { label: "an empty text", value: "", want: [] },
    { label: "a number", value: 0, want: [] },
    { label: "undefined", value: undefined, want: [] },
    // lists
    { label: "a list", value: [{ a: 1 }, { a: 2 }], want: [{ a: 1 }, { a: 2 }] },
    { label: "a list with holes", value: [{ a: 1 }, null, "x", 3, [], { a: 2 }], want: [{ a: 1 }, { a: 2 }] },
    { label: "an object keyed by position", value: { "0": { a: 1 }, "1": { a: 2 } }, want: [{ a: 1 }, { a: 2 }] },
    { label: "an object keyed by sparse positions", value: { "3": { a: 1 }, "10": { a: 2 } }, want: [{ a: 1 }, { a: 2 }] },
    // an object that is not a list
    { label: "a record", value: { category_id: "1", category_name: "x" }, want: [] },
    { label: "a login answer", value: { user_info: { auth: 1 } }, want: [] },
    { label: "mixed keys", value: { "0": { a: 1 }, total: 1 }, want: [] },
  ])("$label", ({ value, want }) => {
    expect(asRecords(value)).toEqual(want);
  });
});

describe("asText and asNumber", () => {
  it.each([
    { value: "RO: Știri", text: "RO: Știri", number: 0 },
    { value: "", text: "", number: 0 },
    { value: " 12 ", text: " 12 ", number: 12 },
    { value: "7.5", text: "7.5", number: 7.5 },
    { value: 12, text: "12", number: 12 },
    { value: 0, text: "0", number: 0 },
    { value: 7.8, text: "7.8", number: 7.8 },
    { value: NaN, text: "", number: 0 },
    { value: Infinity, text: "", number: 0 },
    { value: true, text: "true", number: 1 },
    { value: false, text: "false", number: 0 },
    { value: null, text: "", number: 0 },
    { value: undefined, text: "", number: 0 },
    { value: {}, text: "", number: 0 },
    { value: ["a"], text: "", number: 0 },
    { value: "1e3", text: "1e3", number: 1000 },
    { value: "abc", text: "abc", number: 0 },
  ])("$value", ({ value, text, number }) => {
    expect(asText(value)).toBe(text);
    expect(asNumber(value)).toBe(number);
  });
});

describe("record shapes", () => {
  it("fills the read fields of a bare record", () => {
    expect(normaliseCategories([{}])).toEqual([{ category_id: "", category_name: "" }]);
    expect(normaliseLiveStreams([{ stream_id: 5 }])).toEqual([{ stream_id: "5", name: "", stream_icon: "", category_id: "", tv_archive: 0 }]);
  });

  it.each([
    { label: "an object", value: { epg_listings: [{ title: "eA==" }] }, count: 1 },
    { label: "a bare list", value: [{ title: "eA==" }], count: 1 },
    { label: "listings as an empty object", value: { epg_listings: {} }, count: 0 },
    { label: "listings as null", value: { epg_listings: null }, count: 0 },
    { label: "listings keyed by position", value: { epg_listings: { "0": { title: "a" }, "1": { title: "b" } } }, count: 2 },
    { label: "null", value: null, count: 0 },
    { label: "false", value: false, count: 0 },
  ])("guide answer as $label", ({ value, count }) => {
    expect(normaliseEpg(value).epg_listings).toHaveLength(count);
  });

  it.each([
    { end: "2024-04-09 01:35:00", stop: "2024-04-09 09:09:09", want: "2024-04-09 01:35:00" },
    { end: "1712619300", stop: "2024-04-09 01:35:00", want: "2024-04-09 01:35:00" },
    { end: "1712619300", stop: undefined, want: "1712619300" },
    { end: undefined, stop: "2024-04-09 01:35:00", want: "2024-04-09 01:35:00" },
    { end: null, stop: null, want: "" },
  ])("guide end $end with stop $stop", ({ end, stop, want }) => {
    expect(normaliseEpg({ epg_listings: [{ end, stop }] }).epg_listings[0].end).toBe(want);
  });

  it("film details with info as a list or missing", () => {
    expect(normaliseVodInfo({ info: [] })).toEqual({ info: { name: "" }, movie_data: { name: "" } });
    expect(normaliseVodInfo(null)).toEqual({ info: { name: "" }, movie_data: { name: "" } });
    expect(normaliseVodInfo({ info: { name: 1917 }, movie_data: { name: null, stream_id: 3 } })).toEqual({ info: { name: "1917" }, movie_data: { name: "", stream_id: 3 } });
  });

  it.each<{ label: string; episodes: unknown; want: unknown }>([
    { label: "missing", episodes: undefined, want: {} },
    { label: "null", episodes: null, want: {} },
    { label: "false", episodes: false, want: {} },
    { label: "an empty list", episodes: [], want: [] },
    { label: "by season", episodes: { "2": [{ title: "b" }], "1": [{ title: null }] }, want: { "1": [{ title: "" }], "2": [{ title: "b" }] } },
    { label: "a season keyed by position", episodes: { "1": { "0": { title: "a" }, "1": { title: "b" } } }, want: { "1": [{ title: "a" }, { title: "b" }] } },
    { label: "a season that is not a list", episodes: { "1": "none", "2": [{ title: "x" }] }, want: { "2": [{ title: "x" }] } },
    { label: "empty entries in a season", episodes: { "1": [null, { title: "a" }, []] }, want: { "1": [{ title: "a" }] } },
    { label: "one flat list", episodes: [{ title: "a", season: 1 }, { title: 2, season: 2 }], want: [{ title: "a", season: 1 }, { title: "2", season: 2 }] },
    { label: "seasons 0 and 1 as a list of lists", episodes: [[{ title: "s0" }], [{ title: "s1" }]], want: { "0": [{ title: "s0" }], "1": [{ title: "s1" }] } },
  ])("series episodes $label", ({ episodes, want }) => {
    expect(normaliseSeriesInfo({ episodes }).episodes).toEqual(want);
  });
});
