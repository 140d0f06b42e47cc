import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  CLOCK_SKEW_MS,
  createCatalogueCache,
  EPG_CONCURRENCY,
  EPG_MEMORY_CAP,
  FRESH_MS,
  SNAPSHOT_MAX_AGE_MS,
  SNAPSHOT_MAX_ITEMS,
  SNAPSHOT_PREFIX,
  type CatalogueSource,
} from "./catalogueCache";
import { EpgCancelledError } from "./epgLimiter";
import { FakeIndexedDb } from "./fakeIndexedDb";
import { createKvStore, KV_OPEN_TIMEOUT_MS } from "./kvStore";

interface Session {
  baseUrl: string;
  username: string;
  password: string;
}

const LINE: Session = { baseUrl: "http://panel.velora.test:8080/", username: "ana", password: "p1" };
const KEY = (kind: string, s: Session = LINE) => `${s.baseUrl}|${s.username}|${kind}`;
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
function startPage(factory: () => IDBFactory | undefined = () => db.factory()) {
  return createCatalogueCache(panel.source, createKvStore({ factory }));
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
    ["just under 10 minutes old", "fresh", T0 - FRESH_MS + 1],
    ["exactly 10 minutes old", "stale", T0 - FRESH_MS],
    // shown at once, refreshed behind
    ["23 hours old", "stale", T0 - 23 * HOUR],
    ["exactly 24 hours old", "stale", T0 - SNAPSHOT_MAX_AGE_MS],
    ["24 hours and 1 ms old", "dropped", T0 - SNAPSHOT_MAX_AGE_MS - 1],
    ["25 hours old", "dropped", T0 - 25 * HOUR],
    // dated ahead of the clock
    ["5 minutes ahead", "fresh", T0 + CLOCK_SKEW_MS],
    ["5 minutes and 1 ms ahead", "dropped", T0 + CLOCK_SKEW_MS + 1],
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
    vi.setSystemTime(T0 + FRESH_MS - 1);
    expect(await page.catalogue.vodStreams(LINE, "7")).toBe(first);
    expect(panel.count("vodStreams")).toBe(1);

    vi.setSystemTime(T0 + FRESH_MS);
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
    ["a list at the limit", SNAPSHOT_MAX_ITEMS, true],
    ["a list one over the limit", SNAPSHOT_MAX_ITEMS + 1, false],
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
    for (let i = 0; i < EPG_CONCURRENCY + 3; i++) void page.catalogue.vodStreams(LINE, i);
    await flush();
    expect(panel.count("vodStreams")).toBe(EPG_CONCURRENCY + 3);
  });

  it("keeps at most the cap of guide answers, dropping the least recently fetched", async () => {
    const page = startPage();
    for (let i = 0; i <= EPG_MEMORY_CAP; i++) await page.catalogue.epg(LINE, i);
    expect(panel.count("simpleDataTable")).toBe(EPG_MEMORY_CAP + 1);
    await page.catalogue.epg(LINE, EPG_MEMORY_CAP); // newest: still held
    await page.catalogue.epg(LINE, 1); // oldest kept
    expect(panel.count("simpleDataTable")).toBe(EPG_MEMORY_CAP + 1);
    await page.catalogue.epg(LINE, 0); // dropped by the cap
    expect(panel.count("simpleDataTable")).toBe(EPG_MEMORY_CAP + 2);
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

    await vi.advanceTimersByTimeAsync(KV_OPEN_TIMEOUT_MS - 1);
    expect(panel.count("liveCategories")).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(await shown).toEqual(["liveCategories(ana)#2"]);

    // Memory still serves the rest of the run.
    expect(await page.catalogue.liveCategories(LINE)).toEqual(["liveCategories(ana)#2"]);
    expect(panel.count("liveCategories")).toBe(1);
  });
});
