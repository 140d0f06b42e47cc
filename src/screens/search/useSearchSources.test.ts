import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import type { Line } from "../../core/device/lines";
import { getExemptHost } from "../../core/guard";
import { setLang } from "../../core/i18n";
import { failedText, loadSearchSources } from "./useSearchSources";

// The real loaders (the catalogue for Xtream lines, the shared M3U loader)
// over a fetch that answers like the panel and the playlist host would.
type Answer = (url: URL) => Response | Promise<Response>;

let lineNo = 0;
const requests: { url: string; exempt: string }[] = [];

function serve(answer: Answer): void {
  vi.stubGlobal("fetch", async (input: string) => {
    requests.push({ url: input, exempt: getExemptHost() });
    return answer(new URL(input));
  });
}

const json = (v: unknown) => new Response(JSON.stringify(v), { status: 200, headers: { "content-type": "application/json" } });

beforeAll(() => setLang("en"));

afterEach(() => {
  vi.unstubAllGlobals();
  requests.length = 0;
});

// Each test has a line of its own: the catalogue and the M3U loader keep what they loaded.
function m3uLine(host = "lists.example.test"): Line {
  const id = ++lineNo;
  const url = `http://${host}/${id}.m3u`;
  return { kind: "m3u", url, playlist: { id, name: "L", url, type: "m3u", protected: false } };
}

function xcLine(): Line {
  const id = ++lineNo;
  const session = { baseUrl: `http://panel${id}.example.test/`, username: "u", password: "p" };
  return { kind: "xc", session, playlist: { id, name: "X", url: session.baseUrl + "get.php?username=u&password=p", type: "xc", protected: false } };
}

const PLAYLIST = "#EXTM3U\n#EXTINF:-1,Pro TV\nhttp://s.example.test/1.ts\n#EXTINF:-1,Digi 24\nhttp://s.example.test/2.ts\n";

describe("an M3U line", () => {
  it("lets the line's host through before its playlist is fetched, and keeps the entries", async () => {
    serve(() => new Response(PLAYLIST));
    const sources = await loadSearchSources(m3uLine("Lists.Home.test"));
    expect(requests.map((r) => r.exempt)).toEqual(["lists.home.test"]);
    expect(sources).toMatchObject({ kind: "m3u", failed: [] });
    expect(sources.kind === "m3u" && sources.entries.map((e) => e.name)).toEqual(["Pro TV", "Digi 24"]);
  });

  it.each<[string, Answer]>([
    ["a page that is not there", () => new Response("<h1>Not Found</h1>", { status: 404 })],
    ["the host refusing it (its guard's 599)", () => new Response("host intern respins de garda anti-SSRF: 10.0.0.1", { status: 599 })],
    ["a host that cannot be reached", () => Promise.reject(new TypeError("Failed to fetch"))],
  ])("counts %s as a failed channel list, not an empty one", async (_label, answer) => {
    serve(answer);
    expect(await loadSearchSources(m3uLine())).toEqual({ kind: "m3u", entries: [], failed: ["tile_live"] });
  });

  it("counts an address the page's own guard refuses as failed", async () => {
    serve(() => new Response(PLAYLIST));
    const line = m3uLine();
    if (line.kind !== "m3u") throw new Error("not an M3U line");
    expect(await loadSearchSources({ ...line, url: "ftp://lists.example.test/x.m3u" })).toMatchObject({ failed: ["tile_live"] });
    expect(requests).toEqual([]);
  });
});

describe("an Xtream line", () => {
  const lists: Record<string, unknown> = {
    get_live_streams: [{ stream_id: 1, name: "Digi 24", category_id: "1", stream_icon: "" }],
    get_vod_streams: [{ stream_id: 7, name: "Dune", category_id: "20", stream_icon: "", container_extension: "mkv" }],
    get_live_categories: [{ category_id: "1", category_name: "XXX" }],
    get_vod_categories: [{ category_id: "20", category_name: "Sci-fi" }],
  };

  /** The panel, with the named actions failing. */
  const panel = (...failing: string[]): Answer => (url) => {
    const action = url.searchParams.get("action") ?? "";
    return failing.includes(action) ? new Response("<h1>500</h1>", { status: 500 }) : json(lists[action] ?? []);
  };

  it("loads the channels, the films and both category lists", async () => {
    serve(panel());
    const sources = await loadSearchSources(xcLine());
    expect(sources.kind).toBe("xc");
    if (sources.kind !== "xc") return;
    expect([sources.live.length, sources.movies.length, sources.failed]).toEqual([1, 1, []]);
    expect([...sources.liveAdult]).toEqual(["1"]);
    expect([...sources.movieAdult]).toEqual([]);
    expect([...sources.movieCategories]).toEqual([["20", "Sci-fi"]]);
  });

  // failing actions, the lists left, the failed lists named
  it.each([
    [["get_vod_streams"], [1, 0], ["tile_movies"]],
    [["get_live_streams"], [0, 1], ["tile_live"]],
    [["get_live_streams", "get_vod_streams"], [0, 0], ["tile_live", "tile_movies"]],
    [["get_live_categories", "get_vod_categories"], [1, 1], []],
  ])("with %j failing keeps %j channels and films and names %j", async (failing, [channels, films], failed) => {
    serve(panel(...failing));
    const sources = await loadSearchSources(xcLine());
    if (sources.kind !== "xc") throw new Error("not an Xtream source");
    expect([sources.live.length, sources.movies.length]).toEqual([channels, films]);
    expect(sources.failed).toEqual(failed);
  });
});

describe("failedText", () => {
  it.each([
    ["en", ["tile_movies"], "Movies"],
    ["en", ["tile_live", "tile_movies"], "Live TV, Movies"],
    ["de", ["tile_live", "tile_movies"], "Live TV, Filme"],
  ] as const)("in %s names %j as %s", (lang, failed, text) => {
    setLang(lang);
    expect(failedText(failed)).toBe(text);
    setLang("en");
  });
});
