// @vitest-environment node
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { GUIDE_TITLE_TEXTS, PANEL_ACTIONS, startPanel, text, type Panel } from "../../../tests/fixtures/xtream/server";
import { startProxyStandIn } from "../../../tests/fixtures/xtream/proxy";
import { CORPUS_DIR } from "../../testing/corpus";
import { guardedFetch, setExemptHost } from "../guard";
import { decodeBase64Utf8, findField } from "../m3u";
import { XtreamApi } from "./api";
import type { EpgAnswer, SeriesInfo, VodInfo } from "./normalise";
import { errorKeyFor } from "./panelError";
import type { XtreamSession } from "./session";
import { episodeUrl, liveStreamUrl, movieUrl, timeshiftUrl } from "./urls";

let panel: Panel;

beforeAll(async () => {
  panel = await startPanel();
});

afterAll(() => panel.close());

afterEach(() => {
  vi.restoreAllMocks();
});

// Every request below goes to the panel on 127.0.0.1, the line in use.
function line(username: string, password?: string): XtreamSession {
  setExemptHost("127.0.0.1");
  return username === "tok"
    ? { baseUrl: panel.url, username, password: "", token: panel.token }
    : { baseUrl: panel.url, username, password: password ?? panel.password };
}

const quiet = () => vi.spyOn(console, "warn").mockImplementation(() => undefined);

type Call = (s: XtreamSession, api?: typeof XtreamApi) => Promise<unknown>;

// One call per action, with the query the panel must receive.
const CALLS: { fn: string; call: Call; query: string }[] = [
  { fn: "account", call: (s, api = XtreamApi) => api.account(s), query: "" },
  { fn: "liveCategories", call: (s, api = XtreamApi) => api.liveCategories(s), query: "&action=get_live_categories" },
  { fn: "liveStreams", call: (s, api = XtreamApi) => api.liveStreams(s), query: "&action=get_live_streams" },
  { fn: "liveStreams(1)", call: (s, api = XtreamApi) => api.liveStreams(s, "1"), query: "&action=get_live_streams&category_id=1" },
  { fn: "vodCategories", call: (s, api = XtreamApi) => api.vodCategories(s), query: "&action=get_vod_categories" },
  { fn: "vodStreams", call: (s, api = XtreamApi) => api.vodStreams(s), query: "&action=get_vod_streams" },
  { fn: "vodStreams(11)", call: (s, api = XtreamApi) => api.vodStreams(s, 11), query: "&action=get_vod_streams&category_id=11" },
  { fn: "vodInfo", call: (s, api = XtreamApi) => api.vodInfo(s, 1001), query: "&action=get_vod_info&vod_id=1001" },
  { fn: "seriesCategories", call: (s, api = XtreamApi) => api.seriesCategories(s), query: "&action=get_series_categories" },
  { fn: "series", call: (s, api = XtreamApi) => api.series(s), query: "&action=get_series" },
  { fn: "series(21)", call: (s, api = XtreamApi) => api.series(s, "21"), query: "&action=get_series&category_id=21" },
  { fn: "seriesInfo", call: (s, api = XtreamApi) => api.seriesInfo(s, "2001"), query: "&action=get_series_info&series_id=2001" },
  { fn: "shortEpg", call: (s, api = XtreamApi) => api.shortEpg(s, 101), query: "&action=get_short_epg&stream_id=101&limit=10" },
  { fn: "shortEpg(4)", call: (s, api = XtreamApi) => api.shortEpg(s, "101", 4), query: "&action=get_short_epg&stream_id=101&limit=4" },
  { fn: "simpleDataTable", call: (s, api = XtreamApi) => api.simpleDataTable(s, 101), query: "&action=get_simple_data_table&stream_id=101" },
];

describe("XtreamApi requests", () => {
  it("covers all ten panel actions", () => {
    const asked = new Set(CALLS.map((c) => /action=([a-z_]+)/.exec(c.query)?.[1]).filter(Boolean));
    expect([...asked].sort()).toEqual([...PANEL_ACTIONS].sort());
  });

  it.each(CALLS)("$fn asks $query", async ({ call, query }) => {
    await call(line("ana"));
    expect(panel.requests.at(-1)!.url).toBe(`/player_api.php?username=ana&password=${panel.password}${query}`);
  });

  it.each(CALLS)("$fn on a token line sends the token", async ({ call, query }) => {
    await call(line("tok"));
    expect(panel.requests.at(-1)!.url).toBe(`/player_api.php?username=tok&token=${panel.token}${query}`);
  });
});

// The host's fetch proxy applies `t` to the whole transfer and hands the page
// the answer only once complete: a whole list needs the host's upper limit.
describe("the time limit handed to the host's fetch proxy", () => {
  const LIMITS: Record<string, number> = {
    account: 12_000,
    liveCategories: 12_000,
    liveStreams: 120_000,
    "liveStreams(1)": 120_000,
    vodCategories: 12_000,
    vodStreams: 120_000,
    "vodStreams(11)": 120_000,
    vodInfo: 12_000,
    seriesCategories: 12_000,
    series: 120_000,
    "series(21)": 120_000,
    seriesInfo: 12_000,
    shortEpg: 12_000,
    "shortEpg(4)": 12_000,
    simpleDataTable: 12_000,
  };

  afterEach(() => {
    vi.unstubAllGlobals();
    vi.resetModules();
  });

  it.each(CALLS.map((c) => ({ ...c, t: LIMITS[c.fn] })))("$fn sends t=$t", async ({ call, query, t }) => {
    const proxy = await startProxyStandIn();
    try {
      vi.stubGlobal("appNative", { available: true, log: () => Promise.resolve(null) });
      vi.stubGlobal("__VELORA_HOST__", { schemeUrl: () => proxy.base });
      vi.resetModules();
      // A fresh page: the proxy's base address is read once per page.
      const guard = await import("../guard");
      const api = await import("./api");
      guard.setExemptHost("127.0.0.1");
      await call({ baseUrl: panel.url, username: "ana", password: panel.password }, api.XtreamApi);
      expect(proxy.requests).toHaveLength(1);
      expect(proxy.requests[0].query.get("u")).toBe(`${panel.url}player_api.php?username=ana&password=${panel.password}${query}`);
      expect(proxy.limits().at(-1)).toBe(t);
    } finally {
      await proxy.close();
    }
  });
});

describe("XtreamApi answers in one shape", () => {
  const s = () => line("ana");

  it("categories: ids and names as text, whatever the panel sent", async () => {
    expect(await XtreamApi.liveCategories(s())).toEqual([
      { category_id: "1", category_name: "RO: Știri", parent_id: 0 },
      { category_id: "2", category_name: "RO: Sport ⚽", parent_id: 0 },
      { category_id: "3", category_name: "FR: Cinéma & Séries", parent_id: 0 },
      { category_id: "4", category_name: "XXX Adult 18+", parent_id: 0 },
      { category_id: "5", category_name: "", parent_id: 0 },
      { category_id: "6", category_name: "2024", parent_id: 0 },
    ]);
  });

  it("live streams: duplicates kept, null and numeric names as text, archive flag as a number", async () => {
    const list = await XtreamApi.liveStreams(s());
    expect(list.map((c) => [c.stream_id, c.name, c.category_id, c.tv_archive, c.stream_icon])).toEqual([
      ["101", "RO: Digi 24 HD", "1", 1, "http://img.velora.test/digi24.png"],
      ["102", "RO: Antena 3 CNN", "1", 1, "/images/a3.png"],
      ["201", "RO: Digi Sport 1 ᴴᴰ", "2", 0, ""],
      ["201", "RO: Digi Sport 1 ᴴᴰ (backup)", "2", 0, ""],
      ["301", "FR: TV5Monde Europe 🇫🇷", "3", 0, "https://img.velora.test/tv5.png"],
      ["401", "Hustler TV", "4", 0, ""],
      ["501", "", "5", 0, ""],
      ["601", "1234", "", 0, ""],
    ]);
    expect(list[0].epg_channel_id).toBe("digi24.ro"); // fields not read stay
  });

  it("a category filter compares ids as text", async () => {
    expect((await XtreamApi.liveStreams(s(), 2)).map((c) => c.name)).toEqual(["RO: Digi Sport 1 ᴴᴰ", "RO: Digi Sport 1 ᴴᴰ (backup)"]);
  });

  it("films: extension and rating as text", async () => {
    const list = await XtreamApi.vodStreams(s());
    expect(list.map((v) => [v.stream_id, v.name, v.category_id, v.container_extension, v.rating])).toEqual([
      ["1001", "RO: Moromeții 2 (2018)", "10", "mkv", "7.5"],
      ["1002", "RO: Căldura 🔥", "10", "mp4", "8"],
      ["1101", "Rățoiul Donald", "11", "", ""],
      ["1101", "Rățoiul Donald", "11", "", ""],
      ["1201", "Private Collection", "12", "mp4", ""],
      ["1202", "", "", "avi", "0"],
    ]);
  });

  it("series: cover and plot as text", async () => {
    const list = await XtreamApi.series(s());
    expect(list.map((v) => [v.series_id, v.name, v.cover, v.plot, v.category_id])).toEqual([
      ["2001", "RO: Las Fierbinți", "http://img.velora.test/lasfierbinti.jpg", "Viața într-un sat de lângă București.", "20"],
      ["2101", "Lupin 🎩", "", "", "21"],
      ["2102", "", "", "42", "21"],
    ]);
  });

  it("film details: info and movie_data are objects", async () => {
    const full = await XtreamApi.vodInfo(s(), 1001);
    expect(findField(full, ["plot", "description"])).toBe("Ilie Moromete după război.");
    const sparse = await XtreamApi.vodInfo(s(), 1002);
    expect(sparse.info).toEqual({ name: "" });
    expect(sparse.movie_data.name).toBe("");
    expect(await XtreamApi.vodInfo(s(), 9999)).toEqual({ info: { name: "" }, movie_data: { name: "" } });
  });

  // A broken panel nests its details answer far deeper than any real one.
  it("details nested 20,000 levels deep are read without overflowing the stack", async () => {
    const levels = 20_000;
    panel.script(text(200, '{"info":'.repeat(levels) + '{"plot":"too deep"}' + "}".repeat(levels), "application/json"));
    const deep = await XtreamApi.vodInfo(line("ana"), 1);
    expect(findField(deep, ["plot", "description"])).toBe("");
    panel.script(text(200, '{"movie_info":' + '{"x":'.repeat(levels) + "{}" + "}".repeat(levels) + ',"movie_data":{"plot":"Plot."}}', "application/json"));
    expect(findField(await XtreamApi.vodInfo(line("ana"), 1), ["plot"])).toBe("Plot.");
  });

  it("series details: episodes by season, titles as text", async () => {
    const info = await XtreamApi.seriesInfo(s(), 2001);
    const episodes = info.episodes as Record<string, { title: string; id: string }[]>;
    expect(Object.keys(episodes)).toEqual(["1", "2"]);
    expect(episodes["1"].map((e) => e.title)).toEqual(["Episodul 1 – Începutul", ""]);
    expect(info.seasons.map((x) => x.name)).toEqual(["Sezonul 1", ""]);
    expect(findField(info, ["plot"])).toBe("Viața într-un sat de lângă București.");
  });

  it("series details whose seasons came as a list of lists are keyed by position", async () => {
    const info = await XtreamApi.seriesInfo(s(), 2101);
    const episodes = info.episodes as Record<string, { title: string }[]>;
    expect(Object.keys(episodes)).toEqual(["0", "1"]);
    expect(episodes["1"][0].title).toBe("101");
  });

  it("series details of an unknown series are empty but usable", async () => {
    expect(await XtreamApi.seriesInfo(s(), 2102)).toEqual({ seasons: [], info: { name: "" }, episodes: [] });
  });

  it("guide: base64 titles, times as numbers", async () => {
    const table = await XtreamApi.simpleDataTable(s(), 101);
    expect(table.epg_listings).toHaveLength(12);
    const first = table.epg_listings[0];
    expect(decodeBase64Utf8(first.title)).toBe(GUIDE_TITLE_TEXTS[0]);
    expect(table.epg_listings.map((l) => decodeBase64Utf8(l.title))).toContain("Meci live ⚽");
    expect(typeof first.start_timestamp).toBe("number");
    expect(first.stop_timestamp - first.start_timestamp).toBe(3600);
    expect(first.start).toMatch(/^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/);
    expect(first.has_archive).toBe(1);
    const short = await XtreamApi.shortEpg(s(), 101, 3);
    expect(short.epg_listings).toHaveLength(3);
    expect(short.epg_listings[0].stop_timestamp).toBeGreaterThan(first.stop_timestamp);
    expect((await XtreamApi.shortEpg(s(), 999)).epg_listings).toEqual([]);
  });

  it("the login answer", async () => {
    const account = await XtreamApi.account(s());
    expect(account.user_info).toMatchObject({ username: "ana", auth: 1, status: "Active" });
    expect(account.server_info).toMatchObject({ port: String(panel.port) });
  });
});

describe("every panel mode", () => {
  it.each([
    { user: "ana", outcome: "list", names: ["RO: Știri", "RO: Sport ⚽", "FR: Cinéma & Séries", "XXX Adult 18+", "", "2024"] },
    { user: "slow", outcome: "list", names: ["RO: Știri", "RO: Sport ⚽", "FR: Cinéma & Séries", "XXX Adult 18+", "", "2024"] },
    { user: "tok", outcome: "list", names: ["RO: Știri", "RO: Sport ⚽", "FR: Cinéma & Séries", "XXX Adult 18+", "", "2024"] },
    { user: "broken", outcome: "list", names: ["RO: Știri \\d", "RO: Sport ⚽ \\d", "FR: Cinéma & Séries \\d", "XXX Adult 18+ \\d", "", "2024"] },
    { user: "empty", outcome: "list", names: [] },
    { user: "expired", outcome: "err_line_rejected", names: [] },
    { user: "banned", outcome: "err_line_rejected", names: [] },
    { user: "error500", outcome: "err_panel_http", names: [] },
    { user: "html", outcome: "err_bad_data", names: [] },
  ])("$user: $outcome", async ({ user, outcome, names }) => {
    quiet();
    const result = await XtreamApi.liveCategories(line(user)).then(
      (list) => ({ key: "list", names: list.map((c) => c.category_name) }),
      (err: unknown) => ({ key: errorKeyFor(err), names: [] as string[] }),
    );
    expect(result).toEqual({ key: outcome, names });
  });

  it("an empty panel gives empty lists and empty details for every action", async () => {
    const s = line("empty");
    const answers = await Promise.all([
      XtreamApi.liveCategories(s),
      XtreamApi.liveStreams(s),
      XtreamApi.vodCategories(s),
      XtreamApi.vodStreams(s),
      XtreamApi.seriesCategories(s),
      XtreamApi.series(s),
      XtreamApi.vodInfo(s, 1),
      XtreamApi.seriesInfo(s, 1),
      XtreamApi.shortEpg(s, 1),
      XtreamApi.simpleDataTable(s, 1),
    ]);
    expect(answers).toEqual([
      [], [], [], [], [], [],
      { info: { name: "" }, movie_data: { name: "" } },
      { seasons: [], info: { name: "" }, episodes: [] },
      { epg_listings: [] },
      { epg_listings: [] },
    ]);
  });

  it("a broken panel's details and guide parse too", async () => {
    const s = line("broken");
    expect((await XtreamApi.vodInfo(s, 1001)).info.name).toBe("Moromeții 2 \\d");
    expect((await XtreamApi.simpleDataTable(s, 101)).epg_listings).toHaveLength(12);
  });
});

describe("stream addresses on the fixture panel", () => {
  async function status(url: string): Promise<number> {
    const res = await guardedFetch(url);
    await res.arrayBuffer();
    return res.status;
  }

  it("answer for the addresses the builders make", async () => {
    const s = line("ana");
    const archive = (await XtreamApi.simpleDataTable(s, 101)).epg_listings.find((l) => l.has_archive === 1)!;
    const minutes = (archive.stop_timestamp - archive.start_timestamp) / 60;
    const urls = [
      liveStreamUrl(s, 101, "ts"),
      liveStreamUrl(s, "102", "m3u8"),
      movieUrl(s, 1001, "mkv"),
      movieUrl(s, 1101, ""),
      episodeUrl(s, "20011", "mp4"),
      timeshiftUrl(s, 101, archive.start, minutes),
    ];
    for (const url of urls) expect([url, await status(url)]).toEqual([url, 200]);
    const tok = line("tok");
    for (const url of [liveStreamUrl(tok, 101, "ts"), movieUrl(tok, 1001, "mkv"), episodeUrl(tok, 21011, "mp4")]) {
      expect([url, await status(url)]).toEqual([url, 200]);
    }
  });

  it("refuse wrong credentials and unknown streams", async () => {
    expect(await status(liveStreamUrl(line("ana", "wrong"), 101, "ts"))).toBe(401);
    expect(await status(liveStreamUrl(line("ana"), 999, "ts"))).toBe(404);
    expect(await status(liveStreamUrl({ ...line("tok"), token: "other" }, 101, "ts"))).toBe(401);
  });

  it("an HLS address answers a playlist", async () => {
    const res = await guardedFetch(liveStreamUrl(line("ana"), 101, "m3u8"));
    expect(res.headers.get("content-type")).toBe("application/vnd.apple.mpegurl");
    expect(await res.text()).toMatch(/^#EXTM3U/);
  });
});

// The corpus files are served byte for byte as the panel's answer.
describe("corpus answers through XtreamApi", () => {
  const corpus = (file: string) => readFileSync(join(CORPUS_DIR, "xtream", file + ".json"), "utf8");

  async function serve<T>(file: string, call: (s: XtreamSession) => Promise<T>): Promise<T> {
    panel.script(text(200, corpus(file), "application/json"));
    return call(line("ana"));
  }

  const isText = (v: unknown) => typeof v === "string";

  it.each([
    { file: "ektotv-xtream-api.get_live_categories", count: 5 },
    { file: "tellytv-go.xtream-codes.eternal.get_vod_categories", count: 1 },
    { file: "tellytv-go.xtream-codes.hellraiser.get_live_categories", count: 50 },
    { file: "tellytv-go.xtream-codes.hellraiser.get_series_categories", count: 52 },
    { file: "tellytv-go.xtream-codes.hellraiser.get_vod_categories", count: 22 },
    { file: "tellytv-go.xtream-codes.iris.get_live_categories", count: 86 },
    { file: "tellytv-go.xtream-codes.tnt.get_series_categories", count: 7 },
  ])("categories $file", async ({ file, count }) => {
    const list = await serve(file, (s) => XtreamApi.liveCategories(s));
    expect(list).toHaveLength(count);
    for (const c of list) expect([c.category_id, c.category_name].every(isText)).toBe(true);
  });

  it.each([
    { file: "ektotv-xtream-api.get_live_streams", count: 4, noCategory: 0 },
    { file: "tellytv-go.xtream-codes.hellraiser.get_live_streams", count: 4950, noCategory: 288 }, // category_id null
  ])("live streams $file", async ({ file, count, noCategory }) => {
    const list = await serve(file, (s) => XtreamApi.liveStreams(s));
    expect(list).toHaveLength(count);
    for (const c of list) {
      expect([c.stream_id, c.name, c.stream_icon, c.category_id].every(isText)).toBe(true);
      expect(c.tv_archive === 0 || c.tv_archive === 1).toBe(true);
    }
    expect(list.filter((c) => c.category_id === "").length).toEqual(noCategory);
  });

  it.each([
    { file: "ektotv-xtream-api.get_vod_streams", count: 2 },
    { file: "tellytv-go.xtream-codes.hellraiser.get_vod_streams", count: 1 },
    { file: "tellytv-go.xtream-codes.tnt.get_vod_streams", count: 1669 },
  ])("films $file", async ({ file, count }) => {
    const list = await serve(file, (s) => XtreamApi.vodStreams(s));
    expect(list).toHaveLength(count);
    for (const v of list) expect([v.stream_id, v.name, v.stream_icon, v.category_id, v.container_extension, v.rating].every(isText)).toBe(true);
  });

  it("a numeric rating reads as text", async () => {
    const list = await serve("ektotv-xtream-api.get_vod_streams", (s) => XtreamApi.vodStreams(s));
    expect(list.map((v) => v.rating)).toEqual(expect.arrayContaining([expect.stringMatching(/^\d+(\.\d+)?$/)]));
  });

  it.each([
    { file: "ektotv-xtream-api.get_series", count: 2 },
    { file: "tellytv-go.xtream-codes.eternal.get_series.empty", count: 0 },
    { file: "tellytv-go.xtream-codes.hellraiser.get_series", count: 52 },
    { file: "tellytv-go.xtream-codes.iris.get_series", count: 12 },
    { file: "tellytv-go.xtream-codes.tnt.get_series", count: 106 },
  ])("series $file", async ({ file, count }) => {
    const list = await serve(file, (s) => XtreamApi.series(s));
    expect(list).toHaveLength(count);
    for (const v of list) expect([v.series_id, v.name, v.cover, v.category_id, v.plot].every(isText)).toBe(true);
  });

  it.each<{ file: string; check: (v: VodInfo) => void }>([
    { file: "ektotv-xtream-api.get_vod_info", check: (v) => expect(findField(v, ["genre"])).toBe("Action, Drama, Sci-Fi") },
    { file: "ektotv-xtream-api.get_vod_info.info-empty-array", check: (v) => expect(v).toEqual({ info: { name: "" }, movie_data: { name: "" } }) },
  ])("film details $file", async ({ file, check }) => {
    check(await serve(file, (s) => XtreamApi.vodInfo(s, 1)));
  });

  it.each<{ file: string; seasons: string[]; firstTitle: string }>([
    { file: "ektotv-xtream-api.get_series_info", seasons: ["1"], firstTitle: "Small Town Stories - S01E01 - Monday, February 24, 2025" },
    { file: "ektotv-xtream-api.get_series_info.no-seasons", seasons: ["1"], firstTitle: "Small Town Stories - S01E01 - Monday, February 24, 2025" },
    { file: "ektotv-xtream-api.get_series_info.not-found", seasons: [], firstTitle: "" },
    { file: "pauli2406-xtream_code_client.get_series_info.numeric-values", seasons: ["1"], firstTitle: "" },
    { file: "pauli2406-xtream_code_client.get_series_info.string-values", seasons: ["1"], firstTitle: "Some Title" },
  ])("series details $file", async ({ file, seasons, firstTitle }) => {
    const info: SeriesInfo = await serve(file, (s) => XtreamApi.seriesInfo(s, 1));
    expect(Array.isArray(info.seasons)).toBe(true);
    expect(typeof info.info).toBe("object");
    expect(typeof info.info.name).toBe("string");
    const bySeason = info.episodes as Record<string, { title: string }[]>;
    expect(Object.keys(bySeason)).toEqual(seasons);
    const first = Object.values(bySeason)[0]?.[0];
    expect(first?.title ?? "").toEqual(firstTitle);
    for (const list of Object.values(bySeason)) for (const e of list) expect(typeof e.title).toBe("string");
    // episode fields never answer for the series itself
    expect(findField(info, ["movie_image", "duration_secs"])).toBe("");
  });

  it.each<{ file: string; call: (s: XtreamSession) => Promise<EpgAnswer>; count: number; title: string; end: string }>([
    { file: "ektotv-xtream-api.get_short_epg", call: (s) => XtreamApi.shortEpg(s, 1), count: 4, title: "fake programme", end: "2025-03-03 14:33:13" },
    { file: "ektotv-xtream-api.get_short_epg.empty", call: (s) => XtreamApi.shortEpg(s, 1), count: 0, title: "", end: "" },
    { file: "ektotv-xtream-api.get_simple_data_table", call: (s) => XtreamApi.simpleDataTable(s, 1), count: 10, title: "fake programme", end: "2025-02-24 00:58:48" },
    { file: "pauli2406-xtream_code_client.get_simple_data_table.numeric-values.plain-title", call: (s) => XtreamApi.simpleDataTable(s, 1), count: 1, title: "Some Title", end: "2024-04-09 01:35:00" },
    { file: "pauli2406-xtream_code_client.get_simple_data_table.string-values.plain-title", call: (s) => XtreamApi.simpleDataTable(s, 1), count: 1, title: "Some Title", end: "2024-04-09 01:35:00" },
  ])("guide $file", async ({ file, call, count, title, end }) => {
    const answer = await serve(file, call);
    expect(answer.epg_listings).toHaveLength(count);
    const first = answer.epg_listings[0];
    if (!first) return;
    // "Some Title" is plain text; base64 of 9 letters would leave one over, so it comes back as it is
    expect(decodeBase64Utf8(first.title)).toBe(title);
    // an "end" holding a timestamp gives way to the date text in "stop"
    expect(first.end).toEqual(end);
    expect(typeof first.start_timestamp).toBe("number");
    expect(typeof first.has_archive).toBe("number");
  });

  it.each([
    "ektotv-xtream-api.no-action.user_info+server_info",
    "tellytv-go.xtream-codes.eternal.no-action.user_info+server_info",
    "tellytv-go.xtream-codes.hellraiser.no-action.user_info+server_info",
    "tellytv-go.xtream-codes.iris.no-action.user_info+server_info",
    "tellytv-go.xtream-codes.tnt.no-action.user_info+server_info",
  ])("login answer %s", async (file) => {
    const account = await serve(file, (s) => XtreamApi.account(s));
    expect(Number(account.user_info.auth)).toBe(1);
    expect(typeof account.server_info).toBe("object");
  });
});
