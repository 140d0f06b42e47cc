import { beforeEach, describe, expect, it, vi } from "vitest";
import type { M3uEntry } from "../../core/m3u";
import { setParentalEnabled, unlockCategory } from "../../core/parental";
import { normaliseCategories, normaliseLiveStreams, normaliseVodStreams, type XtreamSession } from "../../core/xtream";
import { NameIndex, nameIndexOf } from "./nameIndex";
import { RESULTS_PER_KIND, adultCategoryIds, categoryNames, indexSources, searchResults, type SearchSources } from "./searchResults";

const SESSION: XtreamSession = { baseUrl: "http://panel.example.test:8080/", username: "ana", password: "p@ss" };

beforeEach(() => setParentalEnabled({ enabled: true }));

/** Channels as [stream_id, category_id, name]; films as [stream_id, category_id, name, ext?]; categories as [id, name]. */
function xtream(
  channels: [string | number, string | number | null, string][],
  films: [string | number, string | number | null, string, string?][] = [],
  liveCats: [string | number, string][] = [],
  movieCats: [string | number, string][] = [],
): SearchSources {
  const movieCategories = normaliseCategories(movieCats.map(([category_id, category_name]) => ({ category_id, category_name })));
  return {
    kind: "xc",
    session: SESSION,
    live: normaliseLiveStreams(channels.map(([stream_id, category_id, name]) => ({ stream_id, category_id, name, stream_icon: "" }))),
    movies: normaliseVodStreams(
      films.map(([stream_id, category_id, name, ext]) => ({ stream_id, category_id, name, stream_icon: "/p/" + stream_id + ".jpg", container_extension: ext ?? "" })),
    ),
    liveAdult: adultCategoryIds(normaliseCategories(liveCats.map(([category_id, category_name]) => ({ category_id, category_name })))),
    movieAdult: adultCategoryIds(movieCategories),
    movieCategories: categoryNames(movieCategories),
    failed: [],
  };
}

function m3u(names: string[]): SearchSources {
  return { kind: "m3u", entries: names.map((name, i): M3uEntry => ({ name, url: `http://s.example.test/${i}.ts`, logo: i === 0 ? "http://img.example.test/0.png" : undefined })), failed: [] };
}

const keys = (sources: SearchSources, typed: string, parentalOn = true) => searchResults(sources, typed, parentalOn).map((r) => r.key);

describe("the query", () => {
  const sources = xtream([[1, null, "Abc News"], [2, null, "A"]], [[9, null, "A Bug's Life"]]);

  it.each([
    ["nothing typed", "", []],
    ["one letter", "A", []],
    ["one letter and a space", "A ", []],
    ["one letter between spaces", "  B  ", []],
    ["two letters", "AB", ["l1"]],
    ["two letters, surrounding spaces trimmed", "  AB ", ["l1"]],
    ["a space inside counts", "A B", ["v9"]],
    ["any letter case", "aBc nEwS", ["l1"]],
  ])("%s finds %j", (_label, typed, expected) => {
    expect(keys(sources, typed)).toEqual(expected);
  });

  it("finds every name holding N, E, W, S in a row, in any case, movies first", () => {
    const s = xtream(
      [[1, null, "Digi NEWS"], [2, null, "Sport"], [3, null, "newsroom live"], [4, null, "N E W S"]],
      [[7, null, "The Newsroom"], [8, null, "Nowhere"]],
    );
    expect(keys(s, "NEWS")).toEqual(["v7", "l1", "l3"]);
  });

  it("matches the name as the source writes it, not the cleaned one", () => {
    const s = xtream([[1, null, "Digi Sport ᴴᴰ"], [2, null, "RO| Antena|1"]]);
    expect(keys(s, "HD")).toEqual([]);
    expect(keys(s, "ᴴᴰ")).toEqual(["l1"]);
    expect(keys(s, "A|1")).toEqual(["l2"]);
  });
});

describe("order and caps", () => {
  it("shows 10 matching films, then the first 75 of 500 matching channels", () => {
    const channels = Array.from({ length: 500 }, (_, i): [number, null, string] => [1000 + i, null, `Sport n${i}`]);
    const films = Array.from({ length: 10 }, (_, i): [number, null, string] => [50 + i, null, `Sport movie n${i}`]);
    const found = keys(xtream(channels, films), "sport");
    expect(found).toEqual([...films.map(([id]) => "v" + id), ...channels.slice(0, RESULTS_PER_KIND).map(([id]) => "l" + id)]);
  });

  it.each([
    ["films", 0, 200, 75],
    ["channels", 200, 0, 75],
    ["both", 200, 200, 150],
    ["just below the cap", 74, 0, 74],
  ])("caps %s at 75 each", (_label, channelCount, filmCount, total) => {
    // "n18", not "18": a lone 18 is an adult word
    const channels = Array.from({ length: channelCount }, (_, i): [number, null, string] => [i + 1, null, `Film n${i}`]);
    const films = Array.from({ length: filmCount }, (_, i): [number, null, string] => [i + 1, null, `Film n${i}`]);
    expect(keys(xtream(channels, films), "film")).toHaveLength(total);
  });

  it("lists a name once however often it holds the query, and passes over names without one", () => {
    const s = m3u(["aa aa aa", "", "baaa", "x"]);
    expect(keys(s, "aa")).toEqual(["m0", "m2"]);
  });

  it("keeps positions right after names whose lower case is longer (İ)", () => {
    const s = m3u(["İİİİ TV", "Kanal D", "İstanbul", "Radio D"]);
    expect(keys(s, "anal d")).toEqual(["m1"]);
    expect(keys(s, "dio d")).toEqual(["m3"]);
    expect(keys(s, "stanbul")).toEqual(["m2"]);
  });
});

describe("results", () => {
  it("builds a film's address, its resume fields and its category", () => {
    const s = xtream([], [[7, "12", "Tăcerea", "mkv"], [8, "99", "Tăcerea 2"]], [], [["12", "Drame"]]);
    expect(searchResults(s, "tăcerea", true)).toEqual([
      {
        key: "v7",
        type: "movie",
        name: "Tăcerea",
        logo: "http://panel.example.test:8080/p/7.jpg",
        url: "http://panel.example.test:8080/movie/ana/p%40ss/7.mkv",
        id: "7",
        ext: "mkv",
        catId: "12",
        catName: "Drame",
      },
      // a category the list does not name leaves the name out; no extension plays as mp4
      {
        key: "v8",
        type: "movie",
        name: "Tăcerea 2",
        logo: "http://panel.example.test:8080/p/8.jpg",
        url: "http://panel.example.test:8080/movie/ana/p%40ss/8.mp4",
        id: "8",
        ext: "",
        catId: "99",
      },
    ]);
  });

  it("gives an M3U channel its position as key and its own address, and finds no films", () => {
    expect(searchResults(m3u(["Pro TV", "Film Now"]), "tv", true)).toEqual([
      { key: "m0", type: "live", name: "Pro TV", logo: "http://img.example.test/0.png", url: "http://s.example.test/0.ts" },
    ]);
    expect(keys(m3u(["Pro TV", "Film Now"]), "film")).toEqual(["m1"]);
  });

  it("finds nothing before the lists are there", () => {
    expect(searchResults(null, "news", true)).toEqual([]);
  });
});

describe("parental control", () => {
  // id, category, name
  const sources = xtream(
    [
      [1, "1", "Hot News"], // adult whole token in the name
      [2, "4", "Night Channel"], // adult category
      [3, "1", "Channel One"],
      [4, null, "Channel Sexy"],
    ],
    [
      [10, "20", "Channel Film"], // adult movie category
      [11, "21", "XXX Channel"],
      [12, "21", "Channel Film 2"],
    ],
    [
      ["1", "News"],
      ["4", "XXX Adult 18+"],
    ],
    [
      ["20", "Adult movies"],
      ["21", "Drama"],
    ],
  );

  it("leaves adult channels and films out while it is on, whatever was unlocked", () => {
    unlockCategory("4");
    unlockCategory("20");
    expect(keys(sources, "channel")).toEqual(["v12", "l3"]);
    expect(keys(sources, "news")).toEqual([]);
  });

  it("lists them all while it is off", () => {
    expect(keys(sources, "channel", false)).toEqual(["v10", "v11", "v12", "l2", "l3", "l4"]);
    expect(keys(sources, "news", false)).toEqual(["l1"]);
  });

  it("judges M3U channels by their names", () => {
    expect(keys(m3u(["Canal Roșu", "Canal 3", "Adult Canal"]), "canal")).toEqual(["m1"]);
  });

  it("still fills the cap past adult entries", () => {
    const channels: [number, string, string][] = [
      ...Array.from({ length: 80 }, (_, i): [number, string, string] => [i, "4", `Zone ${i}`]),
      ...Array.from({ length: 80 }, (_, i): [number, string, string] => [100 + i, "1", `Zone ${100 + i}`]),
    ];
    const s = xtream(channels, [], [["1", "News"], ["4", "XXX"]]);
    expect(keys(s, "zone")).toEqual(channels.slice(80, 80 + RESULTS_PER_KIND).map(([id]) => "l" + id));
  });
});

describe("cost per query", () => {
  it.each([1_000, 50_000])("lower-cases the names of a %i-name line once when it loads, and only the query after that", (size) => {
    const sources = xtream(Array.from({ length: size }, (_, i): [number, null, string] => [i, null, `Canal Nr${i}`]));
    indexSources(sources);
    const lower = vi.spyOn(String.prototype, "toLowerCase");
    try {
      // a query that walks the whole line and finds nothing
      for (const q of ["zzz", "ZZZ", "qq"]) expect(searchResults(sources, q, true)).toEqual([]);
      expect(lower).toHaveBeenCalledTimes(3);
    } finally {
      lower.mockRestore();
    }
  });
});

describe("NameIndex", () => {
  it("is built once per list object", () => {
    const list = [{ n: "a" }];
    const nameOf = (x: { n: string }) => x.n;
    expect(nameIndexOf(list, nameOf)).toBe(nameIndexOf(list, nameOf));
    expect(nameIndexOf([...list], nameOf)).not.toBe(nameIndexOf(list, nameOf));
  });

  it.each([
    ["the first name", "alpha", [0]],
    ["the last name", "omega", [3]],
    ["across two names never", "a\nb", []],
    ["the separator itself never", "\n", []],
    ["a query longer than any name", "alpha beta gamma omega", []],
  ])("finds %s", (_label, query, expected) => {
    const found: number[] = [];
    new NameIndex(["alpha", "beta", "gamma", "omega"]).forEachMatch(query, (i) => (found.push(i), true));
    expect(found).toEqual(expected);
  });

  it("stops when the visitor says so", () => {
    const found: number[] = [];
    new NameIndex(["ab", "ab", "ab"]).forEachMatch("ab", (i) => (found.push(i), found.length < 2));
    expect(found).toEqual([0, 1]);
  });
});
