// The screen on the test DOM with the real player, the real shared surface
// (engines replaced by the fake libraries) and the real M3U loader over a
// stubbed fetch; the catalogue answers what each test gives it.
import { act, createElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { giveViewHeight } from "../../app/testSupport";
import type { Line } from "../../core/device/lines";
import { DEFAULT_PIN } from "../../core/net/constants";
import { setParentalEnabled } from "../../core/parental";
import { lineKey } from "../../core/stores/hiddenGroups";
import { getToasts } from "../../core/stores/toasts";
import { setPrefs } from "../../core/stores/playbackPrefs";
import { currentScope } from "../../platform/focusScopes";
import { isPlayerOpen } from "../../player/playerOpenState";
import { currentStreamUrl } from "../../player/surface";
import { advance, mountElement, press, setUpPlayerTest, tearDownPlayerTest } from "../../player/testing/playerHarness";
import { FAVOURITES_KEY, resetFavouritesForTests } from "./liveFavourites";

vi.mock("hls.js", async () => ({ default: (await import("../../player/testing/fakeLibraries")).FakeHls }));
vi.mock("mpegts.js", async () => ({ default: (await import("../../player/testing/fakeLibraries")).fakeMpegts }));

const catalogue = vi.hoisted(() => ({
  categories: [] as unknown[],
  streams: [] as unknown[],
  version: null as null | { getState(): number; setState(f: (n: number) => number): void; subscribe(l: () => void): () => void },
}));
vi.mock("../../core/catalogue", async () => {
  const { useSyncExternalStore } = await import("react");
  const { createStore: store } = await import("../../core/stores/store");
  const version = store(0);
  catalogue.version = version;
  return {
    CatalogueList: { liveCategories: "liveCats", liveStreams: "liveStreams" },
    Catalogue: {
      liveCategories: () => Promise.resolve(catalogue.categories),
      liveStreams: () => Promise.resolve(catalogue.streams),
      epg: () => Promise.resolve({ epg_listings: [] }),
    },
    useCatalogueVersion: () => useSyncExternalStore(version.subscribe, version.getState),
  };
});
// The short guide has tests of its own; here it stays loading.
vi.mock("../../core/xtream/api", () => ({ XtreamApi: { shortEpg: () => new Promise(() => undefined) } }));

const { LiveTvScreen, LIVE_FOCUS_MS } = await import("./LiveTvScreen");
const { normaliseCategories, normaliseLiveStreams } = await import("../../core/xtream");

const SESSION = { baseUrl: "http://panel.example.test/", username: "ana", password: "p" };
let lineNo = 0;

function xcLine(): Line {
  lineNo += 1;
  const session = { ...SESSION, username: `ana${lineNo}` };
  return { kind: "xc", session, playlist: { id: lineNo, name: "X", url: "", type: "xc", protected: false } };
}

function m3uLine(): Line {
  lineNo += 1;
  const url = `http://lists.example.test/${lineNo}.m3u`;
  return { kind: "m3u", url, playlist: { id: lineNo, name: "M", url, type: "m3u", protected: false } };
}

/** Panel lists: groups as [id, name, channel count]; stream ids count up from `first`. */
function panelLists(groups: [string, string, number][], first = 1): void {
  catalogue.categories = normaliseCategories(groups.map(([category_id, category_name]) => ({ category_id, category_name })));
  const streams: Record<string, unknown>[] = [];
  let id = first;
  for (const [category_id, , count] of groups) {
    for (let i = 0; i < count; i++, id++) streams.push({ stream_id: id, name: `Ch ${id}`, category_id, stream_icon: "" });
  }
  catalogue.streams = normaliseLiveStreams(streams);
}

const onBack = vi.fn();
const onNavigate = vi.fn();

async function show(line: Line, startFav = false): Promise<void> {
  mountElement(createElement(LiveTvScreen, { line, onBack, onNavigate, startFav }));
  await act(() => vi.advanceTimersByTimeAsync(0));
  advance(LIVE_FOCUS_MS);
}

const groupRow = (label: string) => document.querySelector<HTMLElement>(`[data-group][aria-label^="${label},"]`);
const channelRows = () => [...document.querySelectorAll<HTMLElement>('[data-list="channels"] [data-ch]')];
const row = (index: number) => document.querySelector<HTMLElement>(`[data-list="channels"] [data-index="${index}"]`);
const currentGroup = () => document.querySelector("[data-route]")?.getAttribute("data-group");
const moreLine = () => document.querySelector("[data-more]")?.textContent ?? null;
const selectedLabel = () => document.querySelector("[data-selected-label]")?.textContent ?? null;
const focused = () => document.activeElement as HTMLElement | null;

function focusRow(index: number): void {
  act(() => row(index)?.focus());
}

function colour(code: 403 | 404 | 405 | 406): void {
  act(() => {
    (document.activeElement ?? document.body).dispatchEvent(new KeyboardEvent("keydown", { key: "Unidentified", keyCode: code, bubbles: true, cancelable: true }));
  });
}

/** A panel refresh that brings new answers with the same content. */
async function refresh(): Promise<void> {
  catalogue.categories = normaliseCategories(JSON.parse(JSON.stringify(catalogue.categories)));
  catalogue.streams = normaliseLiveStreams(JSON.parse(JSON.stringify(catalogue.streams)));
  act(() => catalogue.version?.setState((n) => n + 1));
  await act(() => vi.advanceTimersByTimeAsync(0));
}

// The panel's channel rows are not laid out on the test DOM; give the scroll
// boxes a height so a view's worth of rows is drawn.
let restoreViewHeight = () => {};

beforeEach(() => {
  setUpPlayerTest();
  restoreViewHeight = giveViewHeight("data-list", 620);
  localStorage.clear();
  resetFavouritesForTests();
  setParentalEnabled({ enabled: true });
  setPrefs({ previewRapid: false });
  onBack.mockReset();
  onNavigate.mockReset();
});

afterEach(() => {
  tearDownPlayerTest();
  restoreViewHeight();
  vi.unstubAllGlobals();
});

describe("the preview", () => {
  it("starts 700 ms after the selection settles, each move restarting the wait", async () => {
    panelLists([["1", "News", 3]]);
    await show(xcLine());
    advance(700 - LIVE_FOCUS_MS);
    expect(currentStreamUrl()).toMatch(/\/1\.m3u8$/);
    focusRow(1);
    advance(500);
    focusRow(2);
    advance(699);
    // the label follows at once, the stream does not
    expect(selectedLabel()).toBe("Ch 3");
    expect(currentStreamUrl()).toMatch(/\/1\.m3u8$/);
    advance(1);
    expect(currentStreamUrl()).toMatch(/\/3\.m3u8$/);
  });

  it("waits 350 ms with the fast preview", async () => {
    setPrefs({ previewRapid: true });
    panelLists([["1", "News", 2]]);
    await show(xcLine());
    focusRow(1);
    advance(349);
    expect(currentStreamUrl()).not.toMatch(/\/2\.m3u8$/);
    advance(1);
    expect(currentStreamUrl()).toMatch(/\/2\.m3u8$/);
  });
  it("is the channel last played as soon as the player closes, even within the wait of a zap", async () => {
    panelLists([["1", "News", 3]]);
    await show(xcLine());
    advance(700);
    act(() => row(0)?.click());
    press("channeldown");
    advance(300);
    press("back");
    // sampled until well past the wait: the stream the player left never changes
    const seen = new Set<string>();
    for (let t = 0; t <= 1000; t += 50) {
      seen.add(currentStreamUrl().replace(/^.*\//, ""));
      advance(50);
    }
    expect([...seen]).toEqual(["2.m3u8"]);
  });
});

describe("rows of a long group", () => {
  it("offers 80 rows; the 69th taking the focus grows the page to 160, the 68th does not", async () => {
    panelLists([["1", "Many", 500]]);
    await show(xcLine());
    expect(moreLine()).toBe("80 of 500 — scroll for more");
    for (let i = 0; i <= 67; i++) focusRow(i);
    expect(moreLine()).toBe("80 of 500 — scroll for more");
    expect(row(80)).toBeNull();
    focusRow(68);
    expect(moreLine()).toBe("160 of 500 — scroll for more");
    // only rows near the view are drawn
    expect(channelRows().length).toBeLessThan(40);
  });

  it("gives the player the whole list, not only the rows drawn", async () => {
    panelLists([["1", "Many", 500]]);
    await show(xcLine());
    act(() => row(2)?.click());
    expect(isPlayerOpen()).toBe(true);
    press("channeldown");
    advance(0);
    expect(currentStreamUrl()).toMatch(/\/4\.m3u8$/);
  });
});

describe("choosing a group", () => {
  it("makes it current and, 60 ms later, puts the focus on its first channel", async () => {
    panelLists([["1", "News", 3], ["2", "Sport", 3]]);
    await show(xcLine());
    expect(focused()?.getAttribute("aria-label")).toBe("News, 3 channels");
    act(() => groupRow("Sport")?.click());
    expect(currentGroup()).toBe("2");
    advance(59);
    expect(focused()?.getAttribute("aria-label")).toBe("News, 3 channels");
    advance(1);
    expect(focused()?.getAttribute("aria-label")).toBe("1. Ch 4");
  });

  it("asks for the PIN of a blocked group and opens it with the right one, keeping its lock mark", async () => {
    // unlocked categories stay so for the page: an id no other test uses
    panelLists([["1", "News", 1], ["31", "XXX Adult", 2]]);
    await show(xcLine());
    act(() => groupRow("XXX Adult")?.click());
    expect(document.querySelector("[role=dialog]")?.textContent).toContain("Enter PIN");
    expect(currentGroup()).toBe("1");
    for (const d of DEFAULT_PIN) press(Number(d));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(document.querySelector("[role=dialog]")).toBeNull();
    expect(currentGroup()).toBe("31");
    expect(channelRows()).toHaveLength(2);
    expect(groupRow("XXX Adult")?.getAttribute("aria-label")).toBe("XXX Adult, 2 channels, locked, PIN required");
    expect(groupRow("XXX Adult")?.textContent).toContain("🔒");
  });
});

describe("a group whose category has no id", () => {
  it.each<[string, [string | null, string, number][], string, string[]]>([
    // label, panel categories as [id, name, channels], group chosen after opening ("" = none), its rows
    ["opens when it is the panel's first category", [[null, "Fără id", 2], ["1", "News", 1]], "", ["1. Ch 1", "2. Ch 2"]],
    ["opens when chosen from another group", [["1", "News", 1], [null, "Fără id", 2]], "Fără id", ["1. Ch 2", "2. Ch 3"]],
  ])("%s", async (_label, groups, choose, rows) => {
    catalogue.categories = normaliseCategories(groups.map(([category_id, category_name]) => ({ category_id, category_name })));
    let id = 1;
    catalogue.streams = normaliseLiveStreams(
      groups.flatMap(([category_id, , count]) => Array.from({ length: count }, () => ({ stream_id: id, name: `Ch ${id++}`, category_id }))),
    );
    await show(xcLine());
    if (choose) act(() => groupRow(choose)?.click());
    expect(document.body.textContent).not.toContain("Loading…");
    expect(currentGroup()).toBe("");
    expect(channelRows().map((r) => r.getAttribute("aria-label"))).toEqual(rows);
  });
});

describe("a reload of the same line", () => {
  it("keeps the group, the selection, the rows offered and the focus when nothing changed", async () => {
    panelLists([["1", "News", 3], ["2", "Sport", 300]]);
    await show(xcLine());
    expect(currentGroup()).toBe("1");
    act(() => groupRow("Sport")?.click());
    advance(60);
    for (let i = 0; i <= 70; i++) focusRow(i);
    const before = focused();
    expect(before?.getAttribute("data-index")).toBe("70");
    expect(moreLine()).toBe("160 of 300 — scroll for more");

    await refresh();
    advance(1000);
    expect(currentGroup()).toBe("2");
    expect(focused()).toBe(before);
    expect(row(70)?.getAttribute("aria-selected")).toBe("true");
    expect(moreLine()).toBe("160 of 300 — scroll for more");
  });

  it("goes back to the start group when the current group is gone", async () => {
    panelLists([["1", "News", 3], ["2", "Sport", 3]]);
    await show(xcLine());
    act(() => groupRow("Sport")?.click());
    panelLists([["1", "News", 3]]);
    act(() => catalogue.version?.setState((n) => n + 1));
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(currentGroup()).toBe("1");
  });

  it("keeps the queue the player opened with, while the lists under it change", async () => {
    panelLists([["1", "News", 5]]);
    await show(xcLine());
    act(() => row(1)?.click());
    // the panel now lists other channels first
    panelLists([["1", "News", 5]], 100);
    act(() => catalogue.version?.setState((n) => n + 1));
    await act(() => vi.advanceTimersByTimeAsync(0));
    press("channeldown");
    advance(0);
    expect(currentStreamUrl()).toMatch(/\/3\.m3u8$/);
  });
});

describe("colour keys", () => {
  it.each<[string, () => void]>([
    ["the player", () => act(() => row(0)?.click())],
    ["the PIN dialog", () => act(() => groupRow("XXX")?.click())],
  ])("rest while %s is open", async (_label, openIt) => {
    panelLists([["1", "News", 2], ["9", "XXX", 1]]);
    await show(xcLine());
    openIt();
    expect(isPlayerOpen() || currentScope() !== document).toBe(true);
    const groupBefore = currentGroup();
    for (const code of [403, 404, 405, 406] as const) colour(code);
    expect(onNavigate).not.toHaveBeenCalled();
    expect(onBack).not.toHaveBeenCalled();
    expect(currentGroup()).toBe(groupBefore);
  });

  it.each<[string, 404 | 405 | 406, () => void]>([
    ["green leaves for Movies", 404, () => expect(onNavigate).toHaveBeenCalledWith("movies")],
    ["yellow leaves for Series", 405, () => expect(onNavigate).toHaveBeenCalledWith("series")],
    ["blue goes back to the menu", 406, () => expect(onBack).toHaveBeenCalledTimes(1)],
  ])("on the columns, %s and stops the preview", async (_label, code, check) => {
    panelLists([["1", "News", 2]]);
    await show(xcLine());
    advance(700);
    expect(currentStreamUrl()).not.toBe("");
    colour(code);
    check();
    expect(currentStreamUrl()).toBe("");
  });

  it("red opens the favourites group", async () => {
    panelLists([["1", "News", 2]]);
    await show(xcLine());
    colour(403);
    expect(currentGroup()).toBe("__fav__");
    expect(document.querySelector("[data-heading]")?.textContent).toBe("★ Favorites");
  });
});

describe("the player and the focus", () => {
  it("zapping past the rows drawn and closing puts the focus on the channel last played", async () => {
    panelLists([["1", "Many", 300]]);
    await show(xcLine());
    act(() => row(0)?.click());
    for (let i = 0; i < 250; i++) press("channeldown");
    advance(0);
    press("back");
    advance(60);
    expect(focused()?.getAttribute("data-index")).toBe("250");
    expect(focused()?.getAttribute("data-ch")).toBe("251");
    expect(selectedLabel()).toBe("Ch 251");
    expect(moreLine()).toBeNull(); // every row is offered now
  });

  it("puts the focus on the channel last played when a refresh made its group longer meanwhile", async () => {
    const news = (ids: number[]) => normaliseLiveStreams(ids.map((id) => ({ stream_id: id, name: `Ch ${id}`, category_id: "1" })));
    catalogue.categories = normaliseCategories([{ category_id: "1", category_name: "News" }]);
    catalogue.streams = news(Array.from({ length: 100 }, (_, i) => i + 1));
    await show(xcLine());
    act(() => row(0)?.click());
    for (let i = 0; i < 90; i++) press("channeldown");
    // 200 new channels come before the ones played
    catalogue.streams = news([...Array.from({ length: 200 }, (_, i) => 1001 + i), ...Array.from({ length: 100 }, (_, i) => i + 1)]);
    act(() => catalogue.version?.setState((n) => n + 1));
    await act(() => vi.advanceTimersByTimeAsync(0));
    press("back");
    advance(60);
    expect(focused()?.getAttribute("data-ch")).toBe("91");
    expect(focused()?.getAttribute("data-index")).toBe("290");
  });

  it.each(['7"] x', "a\\b:c", "1 hd"])("finds the row of stream id %j again after the player", async (id) => {
    catalogue.categories = normaliseCategories([{ category_id: "1", category_name: "News" }]);
    catalogue.streams = normaliseLiveStreams([
      { stream_id: "0", name: "First", category_id: "1" },
      { stream_id: id, name: "Odd", category_id: "1" },
    ]);
    await show(xcLine());
    act(() => row(0)?.click());
    press("channeldown");
    press("back");
    advance(60);
    expect(focused()?.getAttribute("data-ch")).toBe(id);
  });

  it("Back on the columns calls onBack", async () => {
    panelLists([["1", "News", 1]]);
    await show(xcLine());
    press("back");
    expect(onBack).toHaveBeenCalledTimes(1);
  });
});

describe("favourites", () => {
  it("are kept per line and listed in the favourites group", async () => {
    panelLists([["1", "News", 3]]);
    const line = xcLine();
    await show(line);
    focusRow(1);
    act(() => document.querySelector<HTMLElement>('[aria-label="Favorite: Ch 2"]')?.click());
    expect(getToasts().at(-1)).toMatchObject({ kind: "success", text: "Added to favorites" });
    expect(document.querySelector('[aria-label="Favorite: Ch 2"]')?.textContent).toBe("★ Saved");
    expect(JSON.parse(localStorage.getItem(FAVOURITES_KEY) ?? "{}")).toEqual({ [lineKey(line)]: ["2"] });
    colour(403);
    expect(channelRows().map((r) => r.getAttribute("data-ch"))).toEqual(["2"]);

    // another line has none
    await show(xcLine());
    expect(groupRow("★ Favorites")?.getAttribute("aria-label")).toBe("★ Favorites, 0 channels");
  });
});

describe("M3U lines", () => {
  function serve(status: number, body: string): void {
    vi.stubGlobal("fetch", () => Promise.resolve(new Response(body, { status })));
  }

  it.each([
    ["a 404 page", 404, "<html>Not Found</html>"],
    ["the fetch proxy's failure", 599, "conexiune refuzată"],
  ])("%s is an error view with Back and Retry, and Retry loads the list", async (_label, status, body) => {
    serve(status, body);
    await show(m3uLine());
    const alert = document.querySelector("[role=alert]");
    expect(alert?.textContent).toContain("This channel could not be played.");
    expect(focused()?.textContent).toBe("Back");
    serve(200, '#EXTM3U\n#EXTINF:-1 group-title="News",One\nhttp://s.example.test/1.ts\n');
    act(() => [...document.querySelectorAll<HTMLElement>("button")].find((b) => b.textContent === "Retry")?.click());
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(channelRows().map((r) => r.textContent)).toEqual(["1TVOne"]);
  });

  it.each(["__fav__", "__all__"])("a group named %s is a group of its own", async (name) => {
    serve(200, `#EXTM3U\n#EXTINF:-1 group-title="${name}",Odd\nhttp://s.example.test/1.ts\n#EXTINF:-1 group-title="News",Plain\nhttp://s.example.test/2.ts\n`);
    await show(m3uLine());
    act(() => groupRow(name)?.click());
    expect(channelRows().map((r) => r.getAttribute("aria-label"))).toEqual(["1. Odd"]);
    // shown cleaned, like every group name
    expect(document.querySelector("[data-heading]")?.textContent).toBe(name.replace(/_/g, ""));
    colour(403);
    expect(channelRows()).toHaveLength(0);
  });
});
