// Playlist and catalogue benchmark. Every parser gets the same generated
// text, in rounds, so machine noise falls on all of them alike.
//
//   npm run bench                      all sizes (10k, 100k, 1M) and the catalogue
//   npm run bench -- --sizes=10000,100000 --no-catalogue
import { parseM3U } from "@iptv/playlist";
import iptvPlaylistParser from "iptv-playlist-parser";
import { generateCatalogue, generateM3u, LARGE_SETS } from "../tests/fixtures/m3u/generate";
import { Worker } from "node:worker_threads";
import { phpJson } from "../tests/fixtures/xtream/server";
import { createCatalogueCache, SNAPSHOT_MAX_ITEMS, SNAPSHOT_PREFIX } from "../src/core/catalogue/catalogueCache";
import { FakeIndexedDb } from "../src/core/catalogue/fakeIndexedDb";
import { createKvStore } from "../src/core/catalogue/kvStore";
import { xtreamSource } from "../src/core/catalogue/xtreamSource";
import { setExemptHost } from "../src/core/guard";
import { parseM3u } from "../src/core/m3u";
import { normaliseLiveStreams, repairJson, XtreamApi, type XtreamSession } from "../src/core/xtream";

const args = new Map(
  process.argv.slice(2).map((a) => {
    const [k, v] = a.replace(/^--/, "").split("=");
    return [k, v ?? "true"] as const;
  }),
);
const SIZES = (args.get("sizes") ?? "10000,100000,1000000").split(",").map(Number);
/** A library whose next size is predicted to take longer than this is skipped. */
const CELL_BUDGET_MS = Number(args.get("budget-ms") ?? 20_000);
/** Runs stop early once a parser has spent this long on one size. */
const SIZE_SPEND_MS = 15_000;

const gc: () => void =
  (globalThis as { gc?: () => void }).gc ??
  (() => {
    throw new Error("run with node --expose-gc (npm run bench does)");
  });

const MB = 1024 * 1024;
const heapUsed = () => process.memoryUsage().heapUsed;
const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};
const fmt = (n: number, digits = 1) => n.toFixed(digits);

interface Parser {
  name: string;
  ours: boolean;
  parse: (text: string) => number; // entries found
}

const PARSERS: Parser[] = [
  { name: "parseM3u (ours)", ours: true, parse: (t) => parseM3u(t).length },
  { name: "@iptv/playlist", ours: false, parse: (t) => parseM3U(t).channels.length },
  { name: "iptv-playlist-parser", ours: false, parse: (t) => iptvPlaylistParser.parse(t).items.length },
];

interface Sample {
  ms: number;
  /** Heap in use when the parse returns, over the collected baseline: a floor for its peak. */
  heap: number;
}

// One timed parse with its heap figures; the result is dropped afterwards.
function measure(parse: (text: string) => unknown, text: string): { sample: Sample; result: unknown } {
  gc();
  const base = heapUsed();
  const t0 = performance.now();
  const result = parse(text);
  const ms = performance.now() - t0;
  return { sample: { ms, heap: heapUsed() - base }, result };
}

function maxRuns(entries: number, ours: boolean): number {
  if (entries <= 100_000) return ours ? 9 : 5;
  return ours ? 5 : 3;
}

interface Row {
  entries: number;
  mb: number;
  cells: Map<string, { median: number; heap: number; runs: number } | "skipped">;
}

function pad(s: string, n: number, left = false) {
  return left ? s.padEnd(n) : s.padStart(n);
}

function benchPlaylists(): Row[] {
  const rows: Row[] = [];
  const history = new Map<string, { entries: number; ms: number }[]>();
  for (const entries of SIZES) {
    // Half live channels, half films, as a panel's get.php writes them.
    const live = Math.floor(entries / 2);
    const text = generateM3u({ live, films: entries - live });
    const row: Row = { entries, mb: text.length / 1e6, cells: new Map() };
    const active = PARSERS.filter((p) => {
      const seen = history.get(p.name) ?? [];
      if (seen.length === 0) return true;
      // Predict from the growth seen so far; one point counts as linear.
      const last = seen[seen.length - 1];
      const prev = seen[seen.length - 2];
      const k = prev ? Math.max(1, Math.log(last.ms / prev.ms) / Math.log(last.entries / prev.entries)) : 1;
      const predicted = last.ms * (entries / last.entries) ** k;
      if (predicted > CELL_BUDGET_MS) {
        row.cells.set(p.name, "skipped");
        return false;
      }
      return true;
    });
    // A first pass checks the counts and lets the JIT settle; it is not kept.
    if (entries === SIZES[0]) for (const p of active) p.parse(text);
    const samples = new Map<string, Sample[]>(active.map((p) => [p.name, []]));
    const spent = new Map<string, number>(active.map((p) => [p.name, 0]));
    for (let round = 0; ; round++) {
      let ran = false;
      for (const p of active) {
        const mine = samples.get(p.name)!;
        if (mine.length >= maxRuns(entries, p.ours) || spent.get(p.name)! > SIZE_SPEND_MS) continue;
        const { sample, result } = measure(p.parse, text);
        if (result !== entries) throw new Error(`${p.name} found ${String(result)} of ${entries} entries`);
        mine.push(sample);
        spent.set(p.name, spent.get(p.name)! + sample.ms);
        ran = true;
      }
      if (!ran) break;
    }
    for (const p of active) {
      const mine = samples.get(p.name)!;
      const m = median(mine.map((s) => s.ms));
      row.cells.set(p.name, { median: m, heap: Math.max(...mine.map((s) => s.heap)), runs: mine.length });
      history.set(p.name, [...(history.get(p.name) ?? []), { entries, ms: m }]);
    }
    rows.push(row);
    process.stdout.write(`  measured ${entries.toLocaleString("en")} entries (${fmt(row.mb)} MB)\n`);
  }
  return rows;
}

function printPlaylists(rows: Row[]): void {
  console.log("\nM3U playlists: median ms (runs), ns per entry, heap MB at end of parse");
  console.log(
    [pad("entries", 9), pad("MB", 6), pad("parser", 22, true), pad("median ms", 10), pad("runs", 5), pad("ns/entry", 9), pad("heap MB", 8), pad("ours/fastest lib", 17)].join(" "),
  );
  for (const row of rows) {
    const libs = PARSERS.filter((p) => !p.ours)
      .map((p) => row.cells.get(p.name))
      .filter((c): c is { median: number; heap: number; runs: number } => typeof c === "object");
    const fastestLib = libs.length ? Math.min(...libs.map((c) => c.median)) : NaN;
    for (const p of PARSERS) {
      const c = row.cells.get(p.name)!;
      const head = [pad(row.entries.toLocaleString("en"), 9), pad(fmt(row.mb), 6), pad(p.name, 22, true)];
      if (c === "skipped") {
        console.log([...head, "skipped: over budget"].join(" "));
        continue;
      }
      const ratio = p.ours && Number.isFinite(fastestLib) ? `${fmt(c.median / fastestLib, 3)} (${fmt(fastestLib / c.median)}x faster)` : "";
      console.log(
        [...head, pad(fmt(c.median), 10), pad(String(c.runs), 5), pad(fmt((c.median * 1e6) / row.entries, 0), 9), pad(fmt(c.heap / MB, 0), 8), pad(ratio, 17)].join(" "),
      );
    }
  }
}

async function timeRuns<T>(runs: number, work: () => Promise<T>, after?: (value: T) => void): Promise<{ median: number; heap: number }> {
  const ms: number[] = [];
  let heap = 0;
  for (let i = 0; i < runs; i++) {
    gc();
    const base = heapUsed();
    const t0 = performance.now();
    const value = await work();
    ms.push(performance.now() - t0);
    heap = Math.max(heap, heapUsed() - base);
    after?.(value);
  }
  return { median: median(ms), heap };
}

interface PanelThread {
  url: string;
  password: string;
  bytes: number;
  /** Queues one answer with the full list. */
  serve(): Promise<void>;
  requests(): Promise<number>;
  close(): Promise<void>;
}

function startPanelThread(live: number): Promise<PanelThread> {
  // A worker's entry file is loaded before --import hooks apply, so it
  // registers tsx itself and then loads the TypeScript file.
  const file = new URL("./panelWorker.ts", import.meta.url).href;
  const boot = `import("tsx/esm/api").then((tsx) => { tsx.register(); return import(${JSON.stringify(file)}); });`;
  const worker = new Worker(boot, { eval: true, workerData: { live } });
  const next = () =>
    new Promise<Record<string, unknown>>((resolve, reject) => {
      const fail = (err: Error) => reject(err);
      worker.once("error", fail);
      worker.once("message", (message: Record<string, unknown>) => {
        worker.off("error", fail);
        resolve(message);
      });
    });
  return next().then((hello) => ({
    url: String(hello.url),
    password: String(hello.password),
    bytes: Number(hello.bytes),
    serve: async () => {
      const reply = next();
      worker.postMessage("serve");
      await reply;
    },
    requests: async () => {
      const reply = next();
      worker.postMessage("requests");
      return Number((await reply).requests);
    },
    close: async () => {
      const exited = new Promise((resolve) => worker.once("exit", resolve));
      worker.postMessage("close");
      await exited;
    },
  }));
}

async function benchCatalogue(): Promise<void> {
  const RUNS = 5;
  const { live } = LARGE_SETS.live200k;
  // The same JSON text as the panel sends, for the parse alone.
  const body = phpJson(generateCatalogue(LARGE_SETS.live200k).liveStreams);
  const panel = await startPanelThread(live);
  setExemptHost("127.0.0.1");
  const session: XtreamSession = { baseUrl: panel.url, username: "bench", password: panel.password };
  const lines: [string, { median: number; heap: number }][] = [];
  try {
    // Warm the HTTP path and the normaliser once.
    await panel.serve();
    const first = await XtreamApi.liveStreams(session);
    if (first.length !== live) throw new Error(`liveStreams answered ${first.length} of ${live}`);

    lines.push([
      "parse: repairJson + JSON.parse + normalise (body in memory)",
      await timeRuns(RUNS, async () => normaliseLiveStreams(JSON.parse(repairJson(body)))),
    ]);
    lines.push([
      "XtreamApi.liveStreams over HTTP (panel on its own thread)",
      await timeRuns(RUNS, async () => {
        await panel.serve();
        return XtreamApi.liveStreams(session);
      }),
    ]);
    lines.push([
      "Catalogue.liveStreams, cold start, empty store (fetch + parse)",
      await timeRuns(RUNS, async () => {
        await panel.serve();
        const cache = createCatalogueCache(xtreamSource, createKvStore({ factory: () => new FakeIndexedDb().factory() }));
        return cache.catalogue.liveStreams(session);
      }),
    ]);

    // The catalogue keeps lists over SNAPSHOT_MAX_ITEMS in memory only, so the
    // snapshot of the full list is written and read through the store itself.
    await panel.serve();
    const list = await XtreamApi.liveStreams(session);
    if (list.length !== live) throw new Error(`liveStreams answered ${list.length} of ${live}`);
    const key = `${SNAPSHOT_PREFIX}${session.baseUrl}|${session.username}|liveStreams`;
    const idb = new FakeIndexedDb();
    const kv = createKvStore({ factory: () => idb.factory(), opTimeoutMs: 60_000 });
    lines.push([
      `snapshot write, ${live.toLocaleString("en")} channels (kv.put, structured clone)`,
      await timeRuns(RUNS, async () => {
        if (!(await kv.put(key, { at: Date.now(), value: list }))) throw new Error("snapshot write failed");
      }),
    ]);
    lines.push([
      `snapshot read, ${live.toLocaleString("en")} channels (kv.get, structured clone)`,
      await timeRuns(RUNS, async () => kv.get(key)),
    ]);
    const before = await panel.requests();
    lines.push([
      "Catalogue.liveStreams, start-up from that snapshot (no request)",
      await timeRuns(RUNS, async () => {
        const cache = createCatalogueCache(xtreamSource, createKvStore({ factory: () => idb.factory(), opTimeoutMs: 60_000 }));
        const answer = (await cache.catalogue.liveStreams(session)) as unknown[];
        if (answer.length !== live) throw new Error("snapshot was not used");
        return answer;
      }),
    ]);
    if ((await panel.requests()) !== before) throw new Error("start-up from the snapshot asked the panel");
  } finally {
    await panel.close();
  }
  console.log(`\nXtream catalogue: ${live.toLocaleString("en")} live channels, ${fmt(panel.bytes / 1e6)} MB of panel JSON, median of ${RUNS}`);
  console.log(`(lists over ${SNAPSHOT_MAX_ITEMS.toLocaleString("en")} items are not snapshotted by the catalogue itself)`);
  console.log([pad("step", 66, true), pad("median ms", 10), pad("heap MB", 8)].join(" "));
  for (const [name, r] of lines) console.log([pad(name, 66, true), pad(fmt(r.median), 10), pad(fmt(r.heap / MB, 0), 8)].join(" "));
}

async function main(): Promise<void> {
  const started = performance.now();
  console.log(`node ${process.version}, ${process.platform}/${process.arch}`);
  printPlaylists(benchPlaylists());
  if (args.get("no-catalogue") !== "true") await benchCatalogue();
  const peakRss = process.resourceUsage().maxRSS / 1024;
  console.log(`\npeak RSS of the whole run: ${fmt(peakRss, 0)} MB; total ${fmt((performance.now() - started) / 1000)} s`);
}

await main();
