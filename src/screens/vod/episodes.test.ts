import { describe, expect, it } from "vitest";
import { normaliseSeriesInfo, type SeriesItem, type XtreamSession } from "../../core/xtream";
import { buildEpisode, seasonNumber, seasonsOf } from "./episodes";
import { movieFacts } from "./MovieDetails";
import { continuePlay, moviePlay, seasonQueue, type PlayRequest } from "./playback";

const SESSION: XtreamSession = { baseUrl: "http://panel.example.test:8080/", username: "ana", password: "p/ss" };
const LINE = "http://panel.example.test:8080/|ana";
const SERIES: SeriesItem = { series_id: "2001", name: "Las Fierbinți", cover: "/covers/lf.jpg", category_id: "20", plot: "" };
const label = (n: number) => `Episode ${n}`;

const seasonKeys = (answer: unknown) => seasonsOf(normaliseSeriesInfo(answer)).map((s) => `${s.key}:${s.episodes.map((e) => e.id).join(",")}`);

describe("seasons of a details answer", () => {
  it.each<[string, unknown, string[]]>([
    // seasons as an object keyed by season
    ["keys by the number they begin with; no digits count as 0", { episodes: { "2": [{ id: 21 }], "1": [{ id: 11 }], "10": [{ id: 101 }], S: [{ id: 1 }] } }, ["S:1", "1:11", "2:21", "10:101"]],
    ["equal numbers: plain whole numbers first, the others as they came", { episodes: { "1b": [{ id: 3 }], " 1": [{ id: 2 }], "1": [{ id: 1 }], "-1": [{ id: 9 }] } }, ["-1:9", "1:1", "1b:3", " 1:2"]],
    ["empty entries inside a season are skipped", { episodes: { "1": [{ id: 1 }, {}, null, { id: 2 }] } }, ["1:1,2"]],
    ["a season whose list holds nothing stays, with no episodes", { episodes: { "1": [{ id: 1 }], "2": [] } }, ["1:1", "2:"]],
    ["the list's key names the season, whatever the episode says", { episodes: { "3": [{ id: 1, season: 7 }] } }, ["3:1"]],
    // one list with a season field per episode
    ["a list grouped by each episode's season, without one in season 1", { episodes: [{ id: 1, season: 2 }, { id: 2 }, {}, { id: 3, season: " 2 " }] }, ["1:2", "2:1,3"]],
    // PHP's list of lists: the position is the season key
    ["a list of lists keyed from zero", { episodes: [[{ id: 1 }], [{ id: 2 }]] }, ["0:1", "1:2"]],
    ["no episodes at all", { episodes: null }, []],
  ])("%s", (_label, answer, expected) => {
    expect(seasonKeys(answer)).toEqual(expected);
  });

  it.each<[string, number]>([
    ["12", 12],
    ["  +3 extra", 3],
    ["-2", -2],
    ["Sezonul 2", 0],
    ["", 0],
  ])("season key %j begins with %i", (key, n) => {
    expect(seasonNumber(key)).toBe(n);
  });
});

describe("an episode from a panel entry", () => {
  it.each<[string, Record<string, unknown>, string, object]>([
    ["id, title, extension and season of its own", { id: "20011", title: "Începutul", container_extension: "mkv", season: 2 }, "1", { id: 20011, title: "Începutul", ext: "mkv", season: "2" }],
    ["episode_id when there is no id", { episode_id: 7 }, "3", { id: 7, season: "3", ext: "mp4" }],
    ["no id at all: 0", { title: "x", id: "abc" }, "", { id: 0, season: "1" }],
    ["plot and duration under info", { id: 1, info: { description: "Despre.", episode_run_time: "24" } }, "1", { plot: "Despre.", duration: "24" }],
    ["its own plot and duration first", { id: 1, plot: "Sus.", duration: "00:24:00", info: { plot: "Jos.", duration: "1" } }, "1", { plot: "Sus.", duration: "00:24:00" }],
  ])("%s", (_label, entry, fallback, expected) => {
    expect(buildEpisode(entry, fallback)).toMatchObject(expected);
  });
});

describe("a season as the player's queue", () => {
  const episodes = seasonsOf(normaliseSeriesInfo({ episodes: { "1": [{ id: 11, title: "Unu" }, { id: 12, title: null }, { title: "Fără id" }, { title: "", container_extension: "mkv" }] } }))[0].episodes;
  const request = seasonQueue(SESSION, SERIES, episodes, 1, normaliseCategoriesOf([["20", "RO: Seriale"]]), LINE, label);

  it("names untitled episodes from the series and their position", () => {
    if (request.kind !== "queue") throw new Error("a season plays as a queue");
    expect(request.queue.map((q) => q.title)).toEqual(["Unu", "Las Fierbinți · Episode 2", "Fără id", "Las Fierbinți · Episode 4"]);
    expect(request.title).toBe("Las Fierbinți · Episode 2");
    expect(request.queueIndex).toBe(1);
  });

  it("plays episodes without an id without resume, so they share no continue entry", () => {
    if (request.kind !== "queue") throw new Error("a season plays as a queue");
    expect(request.queue.map((q) => q.resume?.id ?? null)).toEqual([11, 12, null, null]);
    expect(request.queue[2].url).toBe("http://panel.example.test:8080/series/ana/p%2Fss/0.mp4");
  });

  it("gives each episode the series, its poster, its category and the line", () => {
    if (request.kind !== "queue") throw new Error("a season plays as a queue");
    expect(request.queue[0]).toEqual({
      url: "http://panel.example.test:8080/series/ana/p%2Fss/11.mp4",
      title: "Unu",
      resume: { kind: "episode", id: 11, name: "Unu", poster: "http://panel.example.test:8080/covers/lf.jpg", ext: "mp4", seriesId: "2001", catId: "20", catName: "RO: Seriale", linie: LINE },
    });
  });
});

function normaliseCategoriesOf(rows: [string, string][]) {
  return rows.map(([category_id, category_name]) => ({ category_id, category_name }));
}

describe("playing a film", () => {
  it.each<[string, string, object]>([
    ["with its category", "10", { catId: "10", catName: "RO: Filme" }],
    ["without a category: neither catId nor catName", "", {}],
  ])("%s", (_label, categoryId, info) => {
    const film = { stream_id: "1001", name: "Moromeții 2", stream_icon: "", category_id: categoryId, container_extension: "mkv", rating: "7.5" };
    const request = moviePlay(SESSION, film, normaliseCategoriesOf([["10", "RO: Filme"]]), LINE);
    expect(request).toEqual({
      kind: "one",
      url: "http://panel.example.test:8080/movie/ana/p%2Fss/1001.mkv",
      title: "Moromeții 2",
      resume: { kind: "movie", id: "1001", name: "Moromeții 2", poster: "", ext: "mkv", ...info, linie: LINE },
    });
  });

  // Every such film would share one continue entry, as id-less episodes would.
  it.each(["", "0"])("plays a film whose stream id is %j without resume", (streamId) => {
    const film = { stream_id: streamId, name: "Fără id", stream_icon: "", category_id: "10", container_extension: "mp4", rating: "" };
    const request = moviePlay(SESSION, film, normaliseCategoriesOf([["10", "RO: Filme"]]), LINE);
    expect(request.kind === "one" && request.resume).toBeUndefined();
  });

  it("resumes a continue entry with its own fields and line", () => {
    const entry = { kind: "movie" as const, id: 5, name: "F", poster: "p", url: "http://x.test/movie/a/b/5.mp4", ext: "mp4", positionMs: 20_000, durationMs: 90_000, savedAt: 1, catId: "3", catName: "C", linie: "other" };
    expect(continuePlay(entry, LINE)).toEqual({ kind: "one", url: entry.url, title: "F", resume: { kind: "movie", id: 5, name: "F", poster: "p", ext: "mp4", catId: "3", catName: "C", linie: "other" } });
  });
});

// The player's title is the name the poster tile shows, not the panel's
// decorated one; what is stored for resuming keeps the panel's own.
describe("the player's title of a decorated name", () => {
  const raw = "★ Moromeții ᴴᴰ ★";
  it.each<[string, () => PlayRequest]>([
    ["a film", () => moviePlay(SESSION, { stream_id: "1001", name: raw, stream_icon: "", category_id: "", container_extension: "mp4", rating: "" }, [], LINE)],
    ["a continue entry", () => continuePlay({ kind: "movie", id: 5, name: raw, poster: "", url: "http://x.test/movie/a/b/5.mp4", ext: "mp4", positionMs: 1, durationMs: 2, savedAt: 1 }, LINE)],
  ])("%s", (_label, play) => {
    const request = play();
    expect(request.kind === "one" && request.title).toBe("Moromeții HD");
    expect(request.kind === "one" && request.resume?.name).toBe(raw);
  });

  it("an untitled episode, named by its series", () => {
    const untitled = seasonsOf(normaliseSeriesInfo({ episodes: { "1": [{ id: 11 }] } }))[0].episodes;
    const request = seasonQueue(SESSION, { ...SERIES, name: raw }, untitled, 0, [], LINE, label);
    expect(request.kind === "queue" && request.queue[0].title).toBe("Moromeții HD · Episode 1");
  });
});

describe("details answers", () => {
  it.each<[string, unknown, object]>([
    ["plot, release date, genre and rating", { info: { plot: "Ilie.", release_date: "2018-11-16", genre: "Dramă", rating: "7.5" } }, { description: "Ilie.", facts: "2018-11-16  ·  Dramă  ·  ★ 7.5" }],
    ["the title's own rating without one in the answer", { movie_data: { releasedate: "2001" } }, { description: "", facts: "2001  ·  ★ 8" }],
    ["nothing", {}, { description: "", facts: "★ 8" }],
  ])("%s", (_label, answer, expected) => {
    expect(movieFacts(answer, { rating: "8" })).toEqual(expected);
  });

  it("reads an answer nested 20,000 levels deep without overflowing the stack", () => {
    let deep: Record<string, unknown> = { plot: "too deep to matter" };
    for (let i = 0; i < 20_000; i++) deep = { info: deep, extra: [deep] };
    const answer = { ...deep, genre: "Dramă" };
    expect(() => movieFacts(answer, { rating: "" })).not.toThrow();
    expect(movieFacts(answer, { rating: "" }).facts).toBe("Dramă");
    expect(() => seasonsOf({ episodes: { "1": [{ id: 1, info: deep }] } })).not.toThrow();
  });
});
