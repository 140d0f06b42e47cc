import { CORPUS_DIR } from "../../testing/corpus";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, it } from "vitest";
import { findField } from "./findField";

/** A details answer as a panel would send it: `levels` objects under `key`, the innermost holding `leaf`. */
function nestedAnswer(levels: number, leaf: Record<string, unknown>, key = "info"): unknown {
  return JSON.parse(`{"${key}":`.repeat(levels) + JSON.stringify(leaf) + "}".repeat(levels));
}

/** `leaf` inside lists, `depth` levels below the answer itself. */
function inLists(depth: number, leaf: Record<string, unknown>): unknown {
  return { a: JSON.parse("[".repeat(depth - 1) + JSON.stringify(leaf) + "]".repeat(depth - 1)) };
}

function nestedList(levels: number, item: string): unknown {
  return JSON.parse("[".repeat(levels) + JSON.stringify(item) + "]".repeat(levels));
}

const CORPUS = CORPUS_DIR;
const xtream = (file: string): unknown => JSON.parse(readFileSync(join(CORPUS, "xtream", file), "utf8"));

const circular: Record<string, unknown> = { name: "loop" };
circular.self = circular;
circular.info = { back: circular };
const shared = { note: "" };

describe("findField", () => {
  it.each<{ label: string; obj: unknown; names: string[]; want: string }>([
    { label: "a top-level field", obj: { plot: " Plot. " }, names: ["plot"], want: "Plot." },
    { label: "info before a deeper field under another key", obj: { other: { deep: { plot: "deep" } }, info: { plot: "from info" } }, names: ["plot"], want: "from info" },
    { label: "info before movie_data", obj: { movie_data: { plot: "md" }, info: { plot: "i" } }, names: ["plot"], want: "i" },
    { label: "movie_info, series_info, movie_data in order", obj: { movie_data: { plot: "md" }, series_info: { plot: "si" } }, names: ["plot"], want: "si" },
    { label: "other keys in key order", obj: { a: { plot: "a" }, b: { plot: "b" } }, names: ["plot"], want: "a" },
    { label: "inside lists", obj: { seasons: [{ x: 1 }, { plot: "in a list" }] }, names: ["plot"], want: "in a list" },
    { label: "never inside episodes", obj: { episodes: { "1": [{ info: { plot: "episode" } }] } }, names: ["plot"], want: "" },
    { label: "an empty plot falls through to description", obj: { plot: "  ", description: "desc" }, names: ["plot", "description"], want: "desc" },
    { label: "a null plot looks deeper", obj: { plot: null, info: { plot: "deeper" } }, names: ["plot"], want: "deeper" },
    { label: "names in the order given", obj: { description: "d", info: { plot: "p" } }, names: ["plot", "description"], want: "p" },
    { label: "a number as text", obj: { info: { rating: 7.8 } }, names: ["rating"], want: "7.8" },
    { label: "zero is a value", obj: { rating: 0 }, names: ["rating"], want: "0" },
    { label: "false is a value", obj: { adult: false }, names: ["adult"], want: "false" },
    { label: "a list joined by commas", obj: { genre: ["Drama", "Comedy"] }, names: ["genre"], want: "Drama,Comedy" },
    { label: "an empty list falls through", obj: { genre: [], info: { genre: "Crime" } }, names: ["genre"], want: "Crime" },
    { label: "an object value has no text", obj: { plot: { en: "x" }, description: "d" }, names: ["plot", "description"], want: "d" },
    { label: "circular references end", obj: circular, names: ["plot"], want: "" },
    { label: "a shared object is not searched twice", obj: { a: shared, b: { c: shared, d: { note: "found" } } }, names: ["note"], want: "found" },
    { label: "no object", obj: "plot", names: ["plot"], want: "" },
    { label: "null", obj: null, names: ["plot"], want: "" },
    { label: "no names", obj: { plot: "p" }, names: [], want: "" },
  ])("$label", ({ obj, names, want }) => {
    expect(findField(obj, names)).toBe(want);
  });

  it.each([
    { file: "ektotv-xtream-api.get_vod_info.json", names: ["plot", "description"], want: "A more detailed description of the movie plot that explains the main storyline and characters." },
    { file: "ektotv-xtream-api.get_vod_info.json", names: ["release_date", "releaseDate", "releasedate"], want: "2023-05-15" },
    { file: "ektotv-xtream-api.get_vod_info.json", names: ["genre"], want: "Action, Drama, Sci-Fi" },
    { file: "ektotv-xtream-api.get_vod_info.json", names: ["rating"], want: "7.8" },
    { file: "ektotv-xtream-api.get_vod_info.json", names: ["subtitles"], want: "English,Spanish,French" },
    { file: "ektotv-xtream-api.get_vod_info.json", names: ["container_extension"], want: "mp4" },
    { file: "ektotv-xtream-api.get_vod_info.info-empty-array.json", names: ["plot", "description"], want: "" },
    { file: "ektotv-xtream-api.get_series_info.json", names: ["duration", "episode_run_time", "runtime"], want: "37" },
    { file: "ektotv-xtream-api.get_series_info.not-found.json", names: ["plot", "description"], want: "" },
    { file: "pauli2406-xtream_code_client.get_series_info.numeric-values.json", names: ["duration", "episode_run_time", "runtime"], want: "25" },
    { file: "pauli2406-xtream_code_client.get_series_info.numeric-values.json", names: ["plot"], want: "" },
  ])("$file: $names", ({ file, names, want }) => {
    expect(findField(xtream(file), names)).toBe(want);
  });

  describe("depth", () => {
    it.each([
      // just inside and just outside the 64 levels that are followed
      { label: "a field 63 levels down", obj: nestedAnswer(63, { plot: "found" }), want: "found" },
      { label: "a field 64 levels down", obj: nestedAnswer(64, { plot: "found" }), want: "found" },
      { label: "a field 65 levels down", obj: nestedAnswer(65, { plot: "found" }), want: "" },
      { label: "the same under keys that are not preferred", obj: nestedAnswer(64, { plot: "found" }, "x"), want: "found" },
      { label: "one more under keys that are not preferred", obj: nestedAnswer(65, { plot: "found" }, "x"), want: "" },
      { label: "inside lists, 64 levels down", obj: inLists(64, { plot: "found" }), want: "found" },
      { label: "inside lists, 65 levels down", obj: inLists(65, { plot: "found" }), want: "" },
      // a value that is a list of lists reads as JavaScript joins it
      { label: "nested lists joined", obj: { genre: [["Drama", "Crime"], "War", null] }, want: "Drama,Crime,War," },
    ])("$label", ({ obj, want }) => {
      expect(findField(obj, ["plot", "genre"])).toBe(want);
    });

    // A broken or hostile panel can nest an answer far deeper than the
    // stack allows a recursive walk to follow.
    it.each([
      { label: "objects under info", obj: nestedAnswer(20_000, { plot: "too deep" }), want: "" },
      { label: "objects under another key", obj: nestedAnswer(20_000, { plot: "too deep" }, "x"), want: "" },
      { label: "a deep branch before a shallow field", obj: { a: nestedAnswer(20_000, {}, "x"), b: { plot: "after" } }, want: "after" },
      { label: "a deep branch inside info before movie_data", obj: { info: nestedAnswer(20_000, {}), movie_data: { plot: "md" } }, want: "md" },
      { label: "a list nested 20,000 deep as the value", obj: { plot: nestedList(20_000, "x"), description: "d" }, want: "d" },
    ])("ends on a generated answer 20,000 levels deep: $label", ({ obj, want }) => {
      expect(findField(obj, ["plot", "description"])).toBe(want);
    });
  });
});
