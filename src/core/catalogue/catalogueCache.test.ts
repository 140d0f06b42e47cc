import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CatalogueList, createCatalogueCache, type CatalogueSource } from "./catalogueCache";
import { EpgCancelledError } from "./epgLimiter";
import { FakeIndexedDb } from "./fakeIndexedDb";
import { createKvStore } from "./kvStore";

interface Session {
  baseUrl: string;
  username: string;
  password: string;
}

const LINE: Session = { baseUrl: "http://panel.velora.test:8080/", username: "ana", password: "p1" };
const KEY = (kind: string, s: Session = LINE) => `${s.baseUrl}|${s.username}|${kind}`;
// The documented numbers are written out here, never read from the module
// under test, so a change of one of them fails a test.
const SNAPSHOT_PREFIX = "velora_snap:";
const T0 = Date.UTC(2025, 2, 14, 20, 0, 0);
const MIN = 60_000;
const HOUR = 60 * MIN;

// setImmediate stays real: it runs after every pending promise callback.
const flush = () => new Promise<void>((resolve) => setImmediate(resolve));

interface Call {
  fn: keyof CatalogueSource<Session>;
  args: string[];
  resolve: (value: unknown) => void;
  reject: (error: unknown) => void;
}

/** The panel: answers at once by default, or holds each call for the test. */
class Panel {
  calls: Call[] = [];
  hold = false;
  answer: (fn: string, args: string[]) => unknown = (fn, args) => [`${fn}(${args.join(",")})#${this.calls.length}`];

  count(fn: string): number {
    return this.calls.filter((c) => c.fn === fn).length;
  }

  private call(fn: keyof CatalogueSource<Session>, args: (string | undefined)[]): Promise<unknown> {
    return new Promise((resolve, reject) => {
      const shown = args.filter((a): a is string => a !== undefined);
      this.calls.push({ fn, args: shown, resolve, reject });
      if (!this.hold) resolve(this.answer(fn, shown));
    });
  }

  /** Fingerprints of answers, as a source that read their bodies would know them. */
  readonly digests = new WeakMap<object, string>();

  /** The same source, able to tell a repeated answer by its fingerprint. */
  get fingerprinting(): CatalogueSource<Session> {
    return { ...this.source, digestOf: (v) => (typeof v === "object" && v !== null ? this.digests.get(v) : undefined) };
  }

  readonly source: CatalogueSource<Session> = {
    liveCategories: (s) => this.call("liveCategories", [s.username]),
    liveStreams: (s) => this.call("liveStreams", [s.username]),
    vodCategories: (s) => this.call("vodCategories", [s.username]),
    vodStreams: (s, id) => this.call("vodStreams", [s.username, id]),
    seriesCategories: (s) => this.call("seriesCategories", [s.username]),
    series: (s, id) => this.call("series", [s.username, id]),
    simpleDataTable: (s, id) => this.call("simpleDataTable", [s.username, id]),
  };
}

let db: FakeIndexedDb;
let panel: Panel;

/** A fresh page (a start of the program) over the same database. */
function startPage(factory: () => IDBFactory | undefined = () => db.factory(), source: CatalogueSource<Session> = panel.source) {
  return createCatalogueCache(source, createKvStore({ factory }));
}

function snapshot(kind: string, at: unknown, value: unknown = ["from snapshot"]) {
  db.hasStore = true;
  db.rows.set(SNAPSHOT_PREFIX + KEY(kind), { at, value });
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  vi.setSystemTime(T0);
  db = new FakeIndexedDb();
  panel = new Panel();
});

afterEach(() => {
  vi.useRealTimers();
});

describe("snapshots at start-up", () => {
  it.each<[string, "fresh" | "stale" | "dropped", unknown]>([
    // age within the freshness window
    ["5 minutes old", "fresh", T0 - 5 * MIN],
    ["just under 10 minutes old", "fresh", T0 - 10 * MIN + 1],
    ["exactly 10 minutes old", "stale", T0 - 10 * MIN],
    // shown at once, refreshed behind
    ["23 hours old", "stale", T0 - 23 * HOUR],
    ["exactly 24 hours old", "stale", T0 - 24 * HOUR],
    ["24 hours and 1 ms old", "dropped", T0 - 24 * HOUR - 1],
    ["25 hours old", "dropped", T0 - 25 * HOUR],
    // dated ahead of the clock
    ["5 minutes ahead", "fresh", T0 + 5 * MIN],
    ["5 minutes and 1 ms ahead", "dropped", T0 + 5 * MIN + 1],
    ["a year ahead", "dropped", T0 + 365 * 24 * HOUR],
    // not a date
    ["dated 0", "dropped", 0],
    ["dated negative", "dropped", -5],
    ["dated with a text", "dropped", String(T0)],
    ["dated NaN", "dropped", Number.NaN],
  ])("a liveStreams snapshot %s is %s", async (_label, expected, at) => {
    snapshot("liveStreams", at);
    const page = startPage();
    const versions: number[] = [];
    page.subscribe(() => versions.push(page.getVersion()));

    const shown = await page.catalogue.liveStreams(LINE);
    await flush();

    const fromPanel = ["liveStreams(ana)#1"];
    expect(shown).toEqual(expected === "dropped" ? fromPanel : ["from snapshot"]);
    expect(panel.count("liveStreams")).toBe(expected === "fresh" ? 0 : 1);
    // Only a refresh that replaced a shown value asks views to read again.
    expect(versions).toEqual(expected === "stale" ? [1] : []);
    const stored = db.rows.get(SNAPSHOT_PREFIX + KEY("liveStreams")) as { at: number; value: unknown };
    expect(stored).toEqual(expected === "fresh" ? { at, value: ["from snapshot"] } : { at: T0, value: fromPanel });
  });

  it("loads every snapshot once per page, deleting the unusable ones", async () => {
    db.hasStore = true;
    db.rows.set(SNAPSHOT_PREFIX + KEY("liveCats"), "not a snapshot");
    snapshot("vodCats", T0 - MIN, ["vod groups"]);
    snapshot("seriesCats", T0 - 25 * HOUR);
    const page = startPage();
    expect(await page.catalogue.liveCategories(LINE)).toEqual(["liveCategories(ana)#1"]);
    expect(await page.catalogue.vodCategories(LINE)).toEqual(["vod groups"]);
    await flush();
    expect(db.opens).toBe(1);
    expect((db.rows.get(SNAPSHOT_PREFIX + KEY("liveCats")) as { at: number }).at).toBe(T0);
    expect(db.rows.has(SNAPSHOT_PREFIX + KEY("seriesCats"))).toBe(false);
  });
});

describe("freshness in memory", () => {
  it("answers from memory for 10 minutes after a fetch, then refreshes behind the old value", async () => {
    const page = startPage();
    const first = await page.catalogue.vodStreams(LINE, 7);
    vi.setSystemTime(T0 + 10 * MIN - 1);
    expect(await page.catalogue.vodStreams(LINE, "7")).toBe(first);
    expect(panel.count("vodStreams")).toBe(1);

    vi.setSystemTime(T0 + 10 * MIN);
    expect(await page.catalogue.vodStreams(LINE, 7)).toBe(first);
    await flush();
    expect(panel.count("vodStreams")).toBe(2);
    expect(page.getVersion()).toBe(1);
    expect(await page.catalogue.vodStreams(LINE, 7)).toEqual(["vodStreams(ana,7)#2"]);
  });

  it.each([
    ["set back 4 minutes", 0, -4 * MIN],
    ["set back an hour", 1, -HOUR], // the entry now lies an hour ahead: not trusted
  ])("an entry whose clock was %s is refreshed %i times", async (_label, requests, shift) => {
    const page = startPage();
    await page.catalogue.seriesCategories(LINE);
    vi.setSystemTime(T0 + shift);
    await page.catalogue.seriesCategories(LINE);
    await flush();
    expect(panel.count("seriesCategories")).toBe(1 + requests);
  });

  it("keeps lines apart by user name but shares one panel address and user", async () => {
    const page = startPage();
    const sameUser = { ...LINE, password: "other" };
    const otherUser = { ...LINE, username: "bogdan" };
    await page.catalogue.liveCategories(LINE);
    await page.catalogue.liveCategories(sameUser);
    await page.catalogue.liveCategories(otherUser);
    expect(panel.calls.map((c) => c.args[0])).toEqual(["ana", "bogdan"]);
  });
});

describe("what is written to disk", () => {
  it.each([
    ["a list at the limit", 96_000, true],
    ["a list one over the limit", 96_001, false],
  ])("%s (%i items) stored: %s", async (_label, items, stored) => {
    panel.answer = () => new Array(items).fill(0);
    const page = startPage();
    await page.catalogue.liveStreams(LINE);
    await flush();
    expect(db.rows.has(SNAPSHOT_PREFIX + KEY("liveStreams"))).toBe(stored);
    // Either way memory serves it for the rest of the run.
    expect(await page.catalogue.liveStreams(LINE)).toHaveLength(items);
    expect(panel.count("liveStreams")).toBe(1);
  });

  it("stores an answer that is not a list, and only the four start-up lists", async () => {
    panel.answer = () => ({ user_info: {} });
    const page = startPage();
    const c = page.catalogue;
    await Promise.all([
      c.liveCategories(LINE),
      c.liveStreams(LINE),
      c.vodCategories(LINE),
      c.seriesCategories(LINE),
      c.vodStreams(LINE),
      c.series(LINE, 3),
      c.epg(LINE, 11),
    ]);
    await flush();
    expect([...db.rows.keys()].sort()).toEqual(
      ["liveCats", "liveStreams", "seriesCats", "vodCats"].map((k) => SNAPSHOT_PREFIX + KEY(k)).sort(),
    );
    expect(panel.calls.find((call) => call.fn === "vodStreams")?.args).toEqual(["ana"]); // "all": no id sent
  });
});

describe("shared requests", () => {
  it("makes one panel request for two screens asking at the same moment", async () => {
    panel.hold = true;
    const page = startPage();
    const a = page.catalogue.liveStreams(LINE);
    const b = page.catalogue.liveStreams(LINE);
    await flush();
    expect(panel.count("liveStreams")).toBe(1);
    panel.calls[0].resolve(["one"]);
    expect(await a).toEqual(["one"]);
    expect(await b).toEqual(["one"]);
  });

  it.each([
    ["no category", undefined],
    ["an empty category id", ""],
  ])("files a request with %s under every category", async (_label, id) => {
    const page = startPage();
    await page.catalogue.series(LINE);
    await page.catalogue.series(LINE, id);
    expect(panel.calls.map((c) => c.args)).toEqual([["ana"]]);
  });

  type ListOf = (page: ReturnType<typeof startPage>, id?: string) => Promise<unknown>;
  it.each<[string, ListOf]>([
    ["films", (p, id) => p.catalogue.vodStreams(LINE, id)],
    ["series", (p, id) => p.catalogue.series(LINE, id)],
  ])("keeps the %s of a category whose id is all apart from the whole list", async (_label, ask) => {
    const page = startPage();
    const whole = await ask(page);
    const ofAll = await ask(page, "all");
    const ofEscaped = await ask(page, "grp:all");
    expect(panel.calls.map((c) => c.args)).toEqual([["ana"], ["ana", "all"], ["ana", "grp:all"]]);
    // asked again, each answers its own list from memory
    expect([await ask(page), await ask(page, "all"), await ask(page, "grp:all")]).toEqual([whole, ofAll, ofEscaped]);
    expect(new Set([whole, ofAll, ofEscaped]).size).toBe(3);
    expect(panel.calls).toHaveLength(3);
  });

  it("passes a failure to every waiter, and the next request starts afresh", async () => {
    panel.hold = true;
    const page = startPage();
    const a = page.catalogue.series(LINE, 4);
    const b = page.catalogue.series(LINE, 4);
    const failure = new Error("HTTP 502 de la panou");
    panel.calls[0].reject(failure);
    await expect(a).rejects.toBe(failure);
    await expect(b).rejects.toBe(failure);
    void page.catalogue.series(LINE, 4);
    expect(panel.count("series")).toBe(2);
  });
});

describe("stale while revalidate", () => {
  async function staleLine() {
    snapshot("liveStreams", T0 - 23 * HOUR, ["old"]);
    panel.hold = true;
    const page = startPage();
    return page;
  }

  it("answers the stale list without waiting and bumps the version once when the refresh lands", async () => {
    const page = await staleLine();
    expect(await page.catalogue.liveStreams(LINE)).toEqual(["old"]);
    expect(await page.catalogue.liveStreams(LINE)).toEqual(["old"]); // refresh still running: not asked twice
    expect(panel.count("liveStreams")).toBe(1);
    expect(page.getVersion()).toBe(0);

    panel.calls[0].resolve(["new"]);
    await flush();
    expect(page.getVersion()).toBe(1);
    expect(await page.catalogue.liveStreams(LINE)).toEqual(["new"]);
    expect(panel.count("liveStreams")).toBe(1);
  });

  it("keeps the stale list after a failed refresh and tries again on the next request", async () => {
    const page = await staleLine();
    expect(await page.catalogue.liveStreams(LINE)).toEqual(["old"]);
    panel.calls[0].reject(new Error("network"));
    await flush();
    expect(page.getVersion()).toBe(0);
    expect(await page.catalogue.liveStreams(LINE)).toEqual(["old"]);
    expect(panel.count("liveStreams")).toBe(2);
  });
});

describe("a reader who wants the newest", () => {
  it.each<[string, (call: Call) => void, unknown]>([
    ["the refresh lands", (call) => call.resolve(["new"]), ["new"]],
    ["the refresh fails", (call) => call.reject(new Error("network")), ["simpleDataTable(ana,7)#1"]],
  ])("waits for the refresh of a stale table instead of taking it: %s", async (_label, settle, expected) => {
    const page = startPage();
    await page.catalogue.epg(LINE, 7);
    // still fresh: answered from memory, nothing asked
    vi.setSystemTime(T0 + 10 * MIN - 1);
    expect(await page.catalogue.epg(LINE, 7, { fresh: true })).toEqual(["simpleDataTable(ana,7)#1"]);
    expect(panel.count("simpleDataTable")).toBe(1);

    vi.setSystemTime(T0 + 10 * MIN);
    panel.hold = true;
    let answered: unknown = "waiting";
    void page.catalogue.epg(LINE, 7, { fresh: true }).then((v) => (answered = v));
    // a second such reader shares the refresh
    const second = page.catalogue.epg(LINE, 7, { fresh: true });
    await flush();
    expect(answered).toBe("waiting");
    expect(panel.count("simpleDataTable")).toBe(2);
    settle(panel.calls[1]);
    await flush();
    expect(answered).toEqual(expected);
    expect(await second).toEqual(expected);
  });
});

describe("clearing", () => {
  it("lets a fetch under way answer its caller but write nothing back", async () => {
    panel.hold = true;
    const page = startPage();
    const before = page.catalogue.liveStreams(LINE);
    await flush();
    page.clear();
    const after = page.catalogue.liveStreams(LINE);
    await flush();
    expect(panel.count("liveStreams")).toBe(2);

    panel.calls[0].resolve(["cleared"]);
    expect(await before).toEqual(["cleared"]);
    await flush();
    // The newer request's flight survives the old one landing: no third request.
    void page.catalogue.liveStreams(LINE);
    await flush();
    expect(panel.count("liveStreams")).toBe(2);
    expect(db.rows.has(SNAPSHOT_PREFIX + KEY("liveStreams"))).toBe(false);
    expect(page.getVersion()).toBe(1); // the clear's own bump only

    panel.calls[1].resolve(["fresh"]);
    expect(await after).toEqual(["fresh"]);
    await flush();
    expect(await page.catalogue.liveStreams(LINE)).toEqual(["fresh"]);
    expect((db.rows.get(SNAPSHOT_PREFIX + KEY("liveStreams")) as { value: unknown }).value).toEqual(["fresh"]);
  });

  it("does not let a stale refresh under way bump the version or refill memory", async () => {
    snapshot("vodCats", T0 - HOUR, ["old"]);
    panel.hold = true;
    const page = startPage();
    expect(await page.catalogue.vodCategories(LINE)).toEqual(["old"]);
    page.clear();
    panel.calls[0].resolve(["late"]);
    await flush();
    expect(page.getVersion()).toBe(1);
    void page.catalogue.vodCategories(LINE);
    await flush();
    expect(panel.count("vodCategories")).toBe(2);
  });

  it("drops snapshots still being loaded when the clear came first", async () => {
    snapshot("liveCats", T0 - MIN, ["old"]);
    db.rows.set("velora_other", "kept");
    const page = startPage();
    const shown = page.catalogue.liveCategories(LINE);
    page.clear();
    expect(await shown).toEqual(["liveCategories(ana)#1"]);
    await flush();
    expect(db.rows.get("velora_other")).toBe("kept");
    expect((db.rows.get(SNAPSHOT_PREFIX + KEY("liveCats")) as { at: number }).at).toBe(T0);
  });

  it("empties memory, in-flight requests and snapshots", async () => {
    const page = startPage();
    await page.catalogue.liveCategories(LINE);
    await page.catalogue.epg(LINE, 9);
    await flush();
    page.clear();
    await flush();
    expect([...db.rows.keys()]).toEqual([]);
    await page.catalogue.liveCategories(LINE);
    await page.catalogue.epg(LINE, 9);
    expect(panel.count("liveCategories")).toBe(2);
    expect(panel.count("simpleDataTable")).toBe(2);
  });
});

describe("guide limiter", () => {
  it("runs 4 guide requests at once, queues the rest in order and fails the queue on close", async () => {
    panel.hold = true;
    const page = startPage();
    const rows = Array.from({ length: 10 }, (_, i) => page.catalogue.epg(LINE, 100 + i));
    const outcomes = rows.map((row) => row.then(
      (v) => v,
      (e: unknown) => e,
    ));
    await flush();
    expect(panel.calls.map((c) => c.args[1])).toEqual(["100", "101", "102", "103"]);

    panel.calls[1].reject(new Error("HTTP 500")); // a failure frees its slot too
    panel.calls[0].resolve({ epg_listings: [] });
    await flush();
    expect(panel.calls.map((c) => c.args[1])).toEqual(["100", "101", "102", "103", "104", "105"]);

    page.cancelQueuedEpg();
    const settled = await Promise.all(outcomes.slice(6));
    expect(settled.every((e) => e instanceof EpgCancelledError)).toBe(true);

    // Running requests go on and answer.
    panel.calls[2].resolve({ epg_listings: ["a"] });
    expect(await rows[2]).toEqual({ epg_listings: ["a"] });

    // A later visit asks again for a channel that was cancelled.
    void page.catalogue.epg(LINE, 109);
    await flush();
    expect(panel.calls.map((c) => c.args[1])).toEqual(["100", "101", "102", "103", "104", "105", "109"]);
  });

  it("keeps other lists out of the limiter", async () => {
    panel.hold = true;
    const page = startPage();
    for (let i = 0; i < 7; i++) void page.catalogue.vodStreams(LINE, i);
    await flush();
    expect(panel.count("vodStreams")).toBe(7);
  });

  it("keeps at most 200 guide answers, dropping the least recently fetched", async () => {
    const page = startPage();
    for (let i = 0; i <= 200; i++) await page.catalogue.epg(LINE, i);
    expect(panel.count("simpleDataTable")).toBe(201);
    await page.catalogue.epg(LINE, 200); // newest: still held
    await page.catalogue.epg(LINE, 1); // oldest kept
    expect(panel.count("simpleDataTable")).toBe(201);
    await page.catalogue.epg(LINE, 0); // dropped by the cap
    expect(panel.count("simpleDataTable")).toBe(202);
  });
});

describe("without IndexedDB", () => {
  it("fetches the four start-up lists from the panel at every start", async () => {
    for (let run = 1; run <= 2; run++) {
      const page = startPage(() => undefined);
      const c = page.catalogue;
      await Promise.all([c.liveCategories(LINE), c.liveStreams(LINE), c.vodCategories(LINE), c.seriesCategories(LINE)]);
      expect(panel.calls).toHaveLength(4 * run);
    }
  });

  it("waits for an open that never answers only until the time-out, then uses the panel", async () => {
    db.open = { kind: "never" };
    const page = startPage();
    const shown = page.catalogue.liveCategories(LINE);
    const guide = await page.catalogue.epg(LINE, 5); // not a start-up list: no wait
    expect(guide).toEqual(["simpleDataTable(ana,5)#1"]);

    await vi.advanceTimersByTimeAsync(2_999);
    expect(panel.count("liveCategories")).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(await shown).toEqual(["liveCategories(ana)#2"]);

    // Memory still serves the rest of the run.
    expect(await page.catalogue.liveCategories(LINE)).toEqual(["liveCategories(ana)#2"]);
    expect(panel.count("liveCategories")).toBe(1);
  });
});

describe("which lists a refresh signals", () => {
  type Page = ReturnType<typeof startPage>;
  type Ask = (page: Page) => Promise<unknown>;
  const live: Ask = (p) => p.catalogue.liveStreams(LINE);
  const liveCats: Ask = (p) => p.catalogue.liveCategories(LINE);
  const vodCats: Ask = (p) => p.catalogue.vodCategories(LINE);
  const seriesCats: Ask = (p) => p.catalogue.seriesCategories(LINE);
  const guide101: Ask = (p) => p.catalogue.epg(LINE, 101);
  const films7: Ask = (p) => p.catalogue.vodStreams(LINE, 7);
  const allFilms: Ask = (p) => p.catalogue.vodStreams(LINE);
  const filmsOfAll: Ask = (p) => p.catalogue.vodStreams(LINE, "all");
  const series3: Ask = (p) => p.catalogue.series(LINE, "3");

  /** Asks once, lets the answer age past freshness, asks again and lets the refresh land. */
  async function refresh(page: Page, ask: Ask): Promise<void> {
    await ask(page);
    vi.setSystemTime(Date.now() + 10 * MIN);
    await ask(page);
    await flush();
  }

  it.each<{ label: string; refreshed: Ask; follows: string[]; signalled: boolean }>([
    // the live screen's lists
    { label: "a live list refresh, to the live screen", refreshed: live, follows: [CatalogueList.liveCategories, CatalogueList.liveStreams], signalled: true },
    { label: "a live category refresh, to the live screen", refreshed: liveCats, follows: [CatalogueList.liveCategories, CatalogueList.liveStreams], signalled: true },
    { label: "a guide refresh, to the live screen", refreshed: guide101, follows: [CatalogueList.liveCategories, CatalogueList.liveStreams], signalled: false },
    { label: "a film list refresh, to the live screen", refreshed: allFilms, follows: [CatalogueList.liveCategories, CatalogueList.liveStreams], signalled: false },
    // guide tables
    { label: "a guide refresh, to its channel", refreshed: guide101, follows: [CatalogueList.epg(101)], signalled: true },
    { label: "a guide refresh, to its channel named as text", refreshed: guide101, follows: [CatalogueList.epg("101")], signalled: true },
    { label: "a guide refresh, to every guide table", refreshed: guide101, follows: [CatalogueList.anyEpg], signalled: true },
    { label: "a guide refresh, to another channel", refreshed: guide101, follows: [CatalogueList.epg(102)], signalled: false },
    { label: "a live list refresh, to every guide table", refreshed: live, follows: [CatalogueList.anyEpg], signalled: false },
    // films and series by category
    { label: "category 7's films, to category 7", refreshed: films7, follows: [CatalogueList.vodCategories, CatalogueList.vodStreams(7)], signalled: true },
    { label: "category 7's films, to every film list", refreshed: films7, follows: [CatalogueList.anyVodStreams], signalled: true },
    { label: "category 7's films, to all films", refreshed: films7, follows: [CatalogueList.vodStreams()], signalled: false },
    { label: "category 7's films, to category 8", refreshed: films7, follows: [CatalogueList.vodStreams(8)], signalled: false },
    { label: "all films, to all films named by an empty id", refreshed: allFilms, follows: [CatalogueList.vodStreams("")], signalled: true },
    { label: "all films, to the films of category all", refreshed: allFilms, follows: [CatalogueList.vodStreams("all")], signalled: false },
    { label: "the films of category all, to all films", refreshed: filmsOfAll, follows: [CatalogueList.vodStreams()], signalled: false },
    { label: "the films of category all, to category all", refreshed: filmsOfAll, follows: [CatalogueList.vodStreams("all")], signalled: true },
    { label: "film categories, to the films screen", refreshed: vodCats, follows: [CatalogueList.vodCategories, CatalogueList.vodStreams()], signalled: true },
    { label: "film categories, to the series screen", refreshed: vodCats, follows: [CatalogueList.seriesCategories, CatalogueList.anySeries], signalled: false },
    { label: "series categories, to the series screen", refreshed: seriesCats, follows: [CatalogueList.seriesCategories, CatalogueList.anySeries], signalled: true },
    { label: "category 3's series, to category 3", refreshed: series3, follows: [CatalogueList.series(3)], signalled: true },
    { label: "category 3's series, to every series list", refreshed: series3, follows: [CatalogueList.anySeries], signalled: true },
    { label: "category 3's series, to every film list", refreshed: series3, follows: [CatalogueList.anyVodStreams], signalled: false },
  ])("$label: signalled $signalled", async ({ refreshed, follows, signalled }) => {
    const page = startPage();
    let calls = 0;
    page.subscribeLists(follows, () => (calls += 1));
    const listBefore = page.getListVersion(follows);
    const allBefore = page.getVersion();

    await refresh(page, refreshed);

    expect(calls).toBe(signalled ? 1 : 0);
    expect(page.getListVersion(follows) !== listBefore).toBe(signalled);
    // The version of every list keeps moving for each refresh, as before.
    expect(page.getVersion()).toBe(allBefore + 1);
  });

  it("signals a follower of several changed lists once per change", async () => {
    const page = startPage();
    let calls = 0;
    page.subscribeLists([CatalogueList.epg(5), CatalogueList.anyEpg, CatalogueList.epg(5)], () => (calls += 1));
    await refresh(page, (p) => p.catalogue.epg(LINE, 5));
    expect(calls).toBe(1);
  });

  it("signals nobody for a first fetch, which replaced nothing on screen", async () => {
    const page = startPage();
    let calls = 0;
    page.subscribeLists([CatalogueList.liveStreams], () => (calls += 1));
    await page.catalogue.liveStreams(LINE);
    await flush();
    expect([calls, page.getVersion()]).toEqual([0, 0]);
  });

  it("signals every follower once on a clear", async () => {
    const page = startPage();
    const calls = { live: 0, guide: 0, films: 0 };
    page.subscribeLists([CatalogueList.liveCategories, CatalogueList.liveStreams], () => (calls.live += 1));
    page.subscribeLists([CatalogueList.anyEpg], () => (calls.guide += 1));
    const stop = page.subscribeLists([CatalogueList.vodStreams(3)], () => (calls.films += 1));
    const before = page.getListVersion([CatalogueList.anyEpg]);
    page.clear();
    expect(calls).toEqual({ live: 1, guide: 1, films: 1 });
    expect(page.getListVersion([CatalogueList.anyEpg])).toBe(before + 1);
    stop();
    page.clear();
    expect(calls).toEqual({ live: 2, guide: 2, films: 1 });
  });

  it("stops calling a follower that unsubscribed", async () => {
    const page = startPage();
    let calls = 0;
    const stop = page.subscribeLists([CatalogueList.liveStreams], () => (calls += 1));
    stop();
    await refresh(page, live);
    expect(calls).toBe(0);
  });
});

// Telling a repeated answer by the fingerprint of its body costs a hash the
// client already made, not a walk over hundreds of thousands of records.
describe("a refresh that brings the same data", () => {
  /** Answers with `content` each time, each answer a new object fingerprinted by its content. */
  function answering(content: () => string[]) {
    panel.answer = () => {
      const value = content();
      panel.digests.set(value, "sha:" + value.join("|"));
      return value;
    };
  }

  it.each([
    { label: "the same data", second: ["a", "b"], signalled: false },
    { label: "other data", second: ["a", "c"], signalled: true },
    { label: "data in another order", second: ["b", "a"], signalled: true },
  ])("$label: signalled $signalled", async ({ second, signalled }) => {
    let calls = 0;
    answering(() => (panel.calls.length <= 1 ? ["a", "b"] : second));
    const page = startPage(undefined, panel.fingerprinting);
    page.subscribeLists([CatalogueList.liveStreams], () => (calls += 1));
    const first = await page.catalogue.liveStreams(LINE);
    vi.setSystemTime(T0 + 10 * MIN);
    expect(await page.catalogue.liveStreams(LINE)).toBe(first);
    await flush();
    expect(panel.count("liveStreams")).toBe(2);
    expect(calls).toBe(signalled ? 1 : 0);
    expect(page.getVersion()).toBe(signalled ? 1 : 0);
    const now = await page.catalogue.liveStreams(LINE);
    // The same data keeps the object already shown; other data replaces it.
    if (signalled) expect(now).toEqual(second);
    else expect(now).toBe(first);
    // Either way the answer counts as fresh again: no third request.
    expect(panel.count("liveStreams")).toBe(2);
  });

  it("signals when the source cannot tell", async () => {
    let calls = 0;
    panel.answer = () => ["same"];
    const page = startPage();
    page.subscribeLists([CatalogueList.liveStreams], () => (calls += 1));
    await page.catalogue.liveStreams(LINE);
    vi.setSystemTime(T0 + 10 * MIN);
    await page.catalogue.liveStreams(LINE);
    await flush();
    expect(calls).toBe(1);
  });

  it.each([
    { label: "the snapshot's data again", answer: ["from snapshot"], signalled: false },
    { label: "newer data", answer: ["newer"], signalled: true },
  ])("after a restart, a stale snapshot refreshed with $label: signalled $signalled", async ({ answer, signalled }) => {
    db.hasStore = true;
    db.rows.set("velora_snap:" + KEY("liveStreams"), { at: T0 - 23 * HOUR, value: ["from snapshot"], digest: "sha:from snapshot" });
    answering(() => [...answer]);
    const page = startPage(undefined, panel.fingerprinting);
    let calls = 0;
    page.subscribeLists([CatalogueList.liveStreams], () => (calls += 1));
    const shown = await page.catalogue.liveStreams(LINE);
    await flush();
    expect(calls).toBe(signalled ? 1 : 0);
    expect(await page.catalogue.liveStreams(LINE)).toEqual(answer);
    if (!signalled) expect(await page.catalogue.liveStreams(LINE)).toBe(shown);
    // The new snapshot keeps the fingerprint for the next start.
    expect(db.rows.get("velora_snap:" + KEY("liveStreams"))).toEqual({ at: T0, value: answer, digest: "sha:" + answer.join("|") });
  });

  it("ignores a fingerprint in a snapshot that is not text", async () => {
    db.hasStore = true;
    db.rows.set("velora_snap:" + KEY("liveStreams"), { at: T0 - 23 * HOUR, value: ["x"], digest: 7 });
    panel.answer = () => {
      const value = ["x"];
      panel.digests.set(value, "7");
      return value;
    };
    const page = startPage(undefined, panel.fingerprinting);
    let calls = 0;
    page.subscribeLists([CatalogueList.liveStreams], () => (calls += 1));
    await page.catalogue.liveStreams(LINE);
    await flush();
    expect(calls).toBe(1);
  });
});

