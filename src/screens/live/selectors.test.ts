import { beforeEach, describe, expect, it } from "vitest";
import { translate, type TextKey, type TextParams } from "../../core/i18n";
import type { M3uEntry } from "../../core/m3u";
import { setParentalEnabled, unlockCategory } from "../../core/parental";
import { toggleHiddenGroup } from "../../core/stores/hiddenGroups";
import { normaliseCategories, normaliseLiveStreams, type XtreamSession } from "../../core/xtream";
import { m3uLists, xtreamLists, type LiveLists } from "./channels";
import {
  ALL_GROUP,
  FAV_GROUP,
  categoryOfKey,
  channelStats,
  channelsOfGroup,
  groupColumn,
  groupKey,
  groupOrder,
  pickStartGroup,
  type ViewState,
} from "./selectors";

const SESSION: XtreamSession = { baseUrl: "http://panel.example.test:8080/", username: "ana", password: "p@ss" };
const en = (key: TextKey, params?: TextParams) => translate("en", key, params);

// Each test works on a line of its own: hidden groups are kept per line.
let lineNo = 0;
let line = "";
beforeEach(() => {
  line = `http://lists.example.test/${++lineNo}.m3u`;
  setParentalEnabled({ enabled: true });
});

const view = (over: Partial<ViewState> = {}): ViewState => ({ lineKey: line, favourites: new Set(), parentalOn: true, ...over });

/** Streams as [stream_id, category_id, name?]; categories as [id, name]. */
function xtream(streams: [string | number, string | number | null, string?][], categories: [string | number, string][] = []): LiveLists {
  return xtreamLists(
    SESSION,
    normaliseCategories(categories.map(([category_id, category_name]) => ({ category_id, category_name }))),
    normaliseLiveStreams(streams.map(([stream_id, category_id, name]) => ({ stream_id, category_id, name: name ?? `ch ${stream_id}`, stream_icon: "" }))),
    "m3u8",
  );
}

function m3u(entries: [string, string | undefined][]): LiveLists {
  return m3uLists(entries.map(([name, group], i): M3uEntry => ({ name, url: `http://s.example.test/${i}.ts`, ...(group === undefined ? {} : { group }) })));
}

const column = (l: LiveLists, over: Partial<ViewState> = {}) => groupColumn(l.channels, l.names, l.order, view(over), en);
const ids = (l: LiveLists, group: string, over: Partial<ViewState> = {}) => channelsOfGroup(l.channels, l.names, group, view(over)).map((c) => c.id);

describe("group order", () => {
  it.each<[string, [string | number, string | number | null][], [string, string][], string[]]>([
    ["the source order, groups without channels left out", [[1, "b"], [2, "a"]], [["a", "A"], ["x", "X"], ["b", "B"]], ["a", "b"]],
    // ids the category list does not name: numeric ones by value, then the rest by first channel
    [
      "missing numeric ids by value, other ids after them by first channel",
      [[1, "zeta"], [2, "10"], [3, "9"], [4, "alpha"], [5, "0"]],
      [["s", "S"]],
      ["0", "9", "10", "zeta", "alpha"],
    ],
    [
      "only plain decimals up to 4294967294 count as numbers",
      [[1, "007"], [2, "4294967295"], [3, "4294967294"], [4, "-1"], [5, "1e3"], [6, "12"]],
      [],
      ["12", "4294967294", "007", "4294967295", "-1", "1e3"],
    ],
    ["a stream without a category forms the empty group", [[1, null], [2, "1"]], [["1", "One"]], ["1", ""]],
    ["a category listed twice keeps its first place", [[1, "a"], [2, "b"]], [["b", "B"], ["a", "A"], ["b", "B again"]], ["b", "a"]],
  ])("%s", (_label, streams, categories, expected) => {
    const l = xtream(streams, categories);
    expect(groupOrder(l.channels, l.order)).toEqual(expected);
  });

  it("is worked out once per list", () => {
    const l = xtream([[1, "a"]], [["a", "A"]]);
    expect(groupOrder(l.channels, l.order)).toBe(groupOrder(l.channels, l.order));
  });
});

describe("whether a list names each stream once", () => {
  it.each<[string, (string | number)[], boolean]>([
    ["increasing numbers", [1, 2, 10, 300], true],
    ["numbers out of order", [300, 2, 10, 1], true],
    ["a number twice, apart", [5, 3, 9, 3], false],
    ["texts that read as the same number are still two ids", ["7", "007", "7.0"], true],
    ["a text twice among numbers", [1, "x", 2, "x"], false],
    ["digits past what a double holds exactly", ["1234567890123456", "1234567890123457"], true],
    ["zero once", [0, 1], true],
    ["an empty id twice", ["", ""], false],
  ])("%s: %s", (_label, ids, expected) => {
    const l = xtream(ids.map((id) => [id, "1"] as [string | number, string]));
    expect(channelStats(l.channels).uniqueIds).toBe(expected);
  });
});

describe("group column", () => {
  it("puts favourites and all channels first and counts a twice-listed stream twice in its group, once under all", () => {
    const l = xtream(
      [[101, "1"], [102, "1"], [201, "2"], [201, "2"], [301, "3"]],
      [["1", "RO: Știri"], ["2", "Sport ⚽"], ["3", "FR: Cinéma"]],
    );
    const groups = column(l, { favourites: new Set(["201", "999"]) });
    expect(groups.map((g) => [g.id, g.label, g.tag ?? null, g.count])).toEqual([
      [FAV_GROUP, "★ Favorites", null, 1], // an id the line does not have counts nowhere
      [ALL_GROUP, "All channels", null, 4],
      ["1", "Știri", "RO", 2],
      ["2", "Sport", null, 2],
      ["3", "Cinéma", "FR", 1],
    ]);
  });

  it("leaves hidden groups out of the column and out of all channels", () => {
    const l = xtream([[1, "1"], [2, "2"], [3, "2"]], [["1", "A"], ["2", "B"]]);
    toggleHiddenGroup(line, "2");
    const groups = column(l);
    expect(groups.map((g) => g.id)).toEqual([FAV_GROUP, ALL_GROUP, "1"]);
    expect(groups[1].count).toBe(1);
  });

  it("marks an adult group locked while parental control is on, even once unlocked, and counts it under all only then", () => {
    const l = xtream([[1, "1"], [2, "41"]], [["1", "News"], ["41", "XXX Adult 18+"]]);
    expect(column(l).map((g) => [g.id, g.locked, g.count])).toEqual([
      [FAV_GROUP, false, 0],
      [ALL_GROUP, false, 1],
      ["1", false, 1],
      ["41", true, 1],
    ]);
    unlockCategory("41");
    expect(column(l).find((g) => g.id === "41")?.locked).toBe(true);
    expect(column(l)[1].count).toBe(2);
    setParentalEnabled({ enabled: false });
    expect(column(l, { parentalOn: false }).find((g) => g.id === "41")?.locked).toBe(false);
  });

  it("names a category without a name by its id, the streams without a category as such, and a category listed twice by its first name", () => {
    const l = xtream([[1, "5"], [2, null], [3, "7"]], [["5", ""], ["7", "Filme"], ["7", "Filme bis"]]);
    expect(column(l).slice(2).map((g) => [g.id, g.label])).toEqual([
      ["5", "Group 5"],
      ["7", "Filme"],
      ["", "No group"],
    ]);
  });

  it("a line without channels has the two pseudo groups, both empty", () => {
    const l = m3u([]);
    expect(column(l).map((g) => [g.id, g.count])).toEqual([
      [FAV_GROUP, 0],
      [ALL_GROUP, 0],
    ]);
  });
});

describe("channels of a group", () => {
  const l = () =>
    xtream(
      [[101, "1"], [201, "2"], [201, "2"], [102, "1"], [401, "44"], [201, "1"]],
      [["1", "News"], ["2", "Sport"], ["44", "Hot adult TV"]],
    );

  it.each<[string, string, string[], string[]]>([
    ["a group keeps duplicates, in source order", "2", [], ["201", "201"]],
    ["all channels keeps the first of each id and leaves blocked groups out", ALL_GROUP, [], ["101", "201", "102"]],
    ["favourites: first of each id, blocked ones left out", FAV_GROUP, ["201", "401", "102"], ["201", "102"]],
    ["a blocked group shows nothing", "44", [], []],
    ["an unknown group shows nothing", "nope", [], []],
  ])("%s", (_label, group, favourites, expected) => {
    expect(ids(l(), group, { favourites: new Set(favourites) })).toEqual(expected);
  });

  it("favourites keep the channels of hidden groups", () => {
    const lists = xtream([[1, "1"], [2, "2"]], [["1", "News"], ["2", "Sport"]]);
    toggleHiddenGroup(line, "2");
    expect(ids(lists, ALL_GROUP)).toEqual(["1"]);
    expect(ids(lists, FAV_GROUP, { favourites: new Set(["2"]) })).toEqual(["2"]);
  });

  it("all channels keeps the first channel of an id whose group is shown", () => {
    const lists = l();
    toggleHiddenGroup(line, "2");
    // 201 is hidden in group 2 but listed again under group 1
    expect(channelsOfGroup(lists.channels, lists.names, ALL_GROUP, view()).map((c) => [c.id, c.categoryId])).toEqual([
      ["101", "1"],
      ["102", "1"],
      ["201", "1"],
    ]);
  });

  it("an unlocked adult group lists its channels, and its favourites come back", () => {
    const lists = xtream([[1, "1"], [2, "45"]], [["1", "News"], ["45", "Adult"]]);
    expect(ids(lists, FAV_GROUP, { favourites: new Set(["2"]) })).toEqual([]);
    unlockCategory("45");
    expect(ids(lists, "45")).toEqual(["2"]);
    expect(ids(lists, FAV_GROUP, { favourites: new Set(["2"]) })).toEqual(["2"]);
  });

  it("all channels is the list itself when nothing is filtered or repeated", () => {
    const lists = xtream([[1, "1"], [2, "1"]], [["1", "News"]]);
    expect(channelsOfGroup(lists.channels, lists.names, ALL_GROUP, view())).toBe(lists.channels);
  });
});

describe("the start group", () => {
  it.each<[string, [string | number, string | number | null][], [string, string][], () => void, string]>([
    ["the first group of the source order with a channel", [[1, "2"], [2, "1"]], [["3", "Empty"], ["1", "A"], ["2", "B"]], () => undefined, "1"],
    ["a blocked group is skipped", [[1, "46"], [2, "2"]], [["46", "XXX"], ["2", "B"]], () => undefined, "2"],
    ["a hidden group is skipped", [[1, "1"], [2, "2"]], [["1", "A"], ["2", "B"]], () => toggleHiddenGroup(line, "1"), "2"],
    ["with parental control off an adult group may start", [[1, "47"], [2, "2"]], [["47", "XXX"], ["2", "B"]], () => setParentalEnabled({ enabled: false }), "47"],
    ["nothing qualifies: all channels", [[1, "48"]], [["48", "Adult"]], () => undefined, ALL_GROUP],
    ["no channels at all: all channels", [], [["1", "A"]], () => undefined, ALL_GROUP],
  ])("%s", (_label, streams, categories, arrange, expected) => {
    arrange();
    const l = xtream(streams, categories);
    expect(pickStartGroup(l.channels, l.names, l.order, line)).toBe(expected);
  });

  it("walks the names when the source order is empty", () => {
    const l = xtream([[1, "b"], [2, "a"]]);
    const names = new Map([["a", "A"], ["b", "B"]]);
    expect(pickStartGroup(l.channels, names, [], line)).toBe("a");
  });
});

describe("M3U lines", () => {
  it("ids are positions, groups come in order of their first entry, entries without a group fall into Live", () => {
    const l = m3u([["One", "News"], ["Two", undefined], ["Three", "News"], ["Four", ""]]);
    expect(l.channels.map((c) => [c.id, c.categoryId])).toEqual([
      ["m0", "News"],
      ["m1", "Live"],
      ["m2", "News"],
      ["m3", "Live"],
    ]);
    expect(l.order).toEqual(["News", "Live"]);
    expect(l.channels[0].sid).toBeUndefined();
  });

  it.each([FAV_GROUP, ALL_GROUP])("a group named %s is a group of its own, apart from the built-in one", (name) => {
    const l = m3u([["Odd", name], ["Plain", "News"]]);
    const favourites = new Set([l.channels[1].favouriteKey]);
    const groups = column(l, { favourites });
    const own = groups.filter((g) => g.name === name);
    expect(own).toHaveLength(1);
    expect(own[0].id).not.toBe(name);
    expect(groups.filter((g) => g.id === FAV_GROUP || g.id === ALL_GROUP).map((g) => g.count)).toEqual([1, 2]);
    expect(ids(l, own[0].id)).toEqual(["m0"]);
    expect(ids(l, name, { favourites })).toEqual(name === FAV_GROUP ? ["m1"] : ["m0", "m1"]);
    expect(pickStartGroup(l.channels, l.names, l.order, line)).toBe(own[0].id);
  });
});

describe("group keys", () => {
  it.each([
    ["1", "1"],
    ["News", "News"],
    [FAV_GROUP, "grp:__fav__"],
    [ALL_GROUP, "grp:__all__"],
    // the escape itself is escaped, so no two ids share a key
    ["grp:__fav__", "grp:grp:__fav__"],
    ["", ""],
  ])("%j is selected as %j and maps back", (id, key) => {
    expect(groupKey(id)).toBe(key);
    expect(categoryOfKey(key)).toBe(id);
  });

  it.each([FAV_GROUP, ALL_GROUP])("%s is no category", (id) => {
    expect(categoryOfKey(id)).toBeUndefined();
  });
});

describe("Xtream channels", () => {
  it("build their addresses, logo and display name from the stream", () => {
    const l = xtreamLists(
      SESSION,
      [],
      normaliseLiveStreams([
        { stream_id: 101, name: "RO: Digi 24 ᴴᴰ", stream_icon: "/img/d.png", category_id: 1 },
        { stream_id: "x1", name: null, stream_icon: "", category_id: null },
      ]),
      "ts",
    );
    const [a, b] = l.channels;
    expect([a.id, a.sid, a.label, a.title, a.logo, a.url, a.categoryId]).toEqual([
      "101",
      101,
      "RO: Digi 24 HD",
      "RO: Digi 24 HD",
      "http://panel.example.test:8080/img/d.png",
      "http://panel.example.test:8080/live/ana/p%40ss/101.ts",
      "1",
    ]);
    expect([b.id, b.sid, b.label, b.logo, b.categoryId]).toEqual(["x1", undefined, "", undefined, ""]);
  });

  it("are built once per answer of the catalogue", () => {
    const cats = normaliseCategories([]);
    const streams = normaliseLiveStreams([{ stream_id: 1, name: "a", category_id: 1 }]);
    expect(xtreamLists(SESSION, cats, streams, "ts")).toBe(xtreamLists(SESSION, cats, streams, "ts"));
    // another format gives other addresses
    expect(xtreamLists(SESSION, cats, streams, "m3u8").channels[0].url).toMatch(/\.m3u8$/);
  });
});
