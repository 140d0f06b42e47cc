/// <reference types="node" />
// One live MPEG-TS channel (or one film) watched full window for a long
// while in the real program (WebKitGTK under Xvfb, the end-to-end build),
// from a server that sends no CORS headers, with a bare MiniBrowser page
// playing the same stream beside it (and the baseline build's program with
// --baseline=): every minute the resident memory of each side's web,
// network and host processes, the frames its video decoded, and what the
// media engine keeps on disk; a summary with the growth per 10 minutes and
// the most each process rose above its level after the first minute. At the
// end, the program's stored page data and its HTTP cache are checked. See
// bench/README.md.
import { spawn, type ChildProcess } from "node:child_process";
import { lstatSync, readdirSync, readlinkSync, statSync, type Dirent } from "node:fs";
import { join, sep } from "node:path";
import { en } from "../src/core/i18n/en";
import { startServer, type FixtureServer, type Route } from "../tests/fixtures/lib/server";
import { prepareFilm, type FilmShape } from "../tests/fixtures/media/film";
import { FRAME_RATE } from "../tests/fixtures/media/generate";
import { filmRoutes, prepareMedia, type RangeAnswer } from "../tests/fixtures/media/server";
import { DEMO_PLAYLIST, SAMPLE_HOSTS, startSampleServices, type SampleServices } from "../tests/fixtures/sample/services";
import { startDisplay, type VirtualDisplay } from "../tests/support/display";
import { Inspector } from "../tests/support/inspector";
import { run } from "../tests/support/process";
import { openPlayerFromKey } from "../tests/support/player";
import { Program, programPath, residentKiB } from "../tests/support/program";
import { programSides, type BaselineTree } from "./baseline";
import { barePageRoute, MINIBROWSER, MINIBROWSER_SCRIPT, programAndMiniBrowserThere, webEnvironment } from "./minibrowser";
import { flag, numberOption, option, sleep } from "./support";

const MINUTES = numberOption("minutes", 20);
/** A live channel at about this many Mbit/s; the fixture's own take (about 0.56) unless given. */
const MBPS = numberOption("mbps", 0);
/** "ts" or "mp4": a film of --film-mb megabytes instead of a live channel, sent at --pace times its own rate. */
const FILM = option("film") as "ts" | "mp4" | undefined;
const FILM_MB = numberOption("film-mb", 1024);
/** The film server's pace in multiples of the film's rate; "loopback" (0 here) sends as fast as the socket takes it. */
const PACE = option("pace") === "loopback" ? 0 : numberOption("pace", 20);
/** How the film's server takes byte ranges (tests/fixtures/media/server.ts). */
const SERVER = (option("server") ?? "bytes") as RangeAnswer;
const SAMPLE_EVERY_MS = 60_000;
/** The stream's server: a documentation address, as the page's guard refuses loopback. */
const STREAM_HOST = "198.51.100.20";
/** Xtream paths, so the page takes them for a line's live channel or film. */
const LIVE_PATH = "/live/watch/long/1.ts";
const filmPath = (format: string) => `/movie/watch/long/1.${format}`;
/** The first visit of a screen may load its lists from the panel; a stream may take a while to show. */
const STEP_MS = 60_000;
/**
 * A minute in which the video decoded less than this share of the stream's
 * frame rate stalled for part of it, and is named in the summary.
 */
const ADVANCING_SHARE = 0.9;
/** Where WebKit's media player keeps its download buffer (GStreamer's temp-template). */
const MEDIA_BUFFER_DIR = "/var/tmp";
const MEDIA_BUFFER_PREFIX = "WebKit-Media-";
const MIB = 1024 * 1024;
/** The goal for the long watch: no process above its level after the first minute by more than this. */
const GOAL_MIB = 30;
/** The higher-rate take: one 20 s piece, looped; a small picture, as the bytes are what is measured. */
const RATE_TAKE: Omit<FilmShape, "videoKbps"> = { seconds: 20, width: 640, height: 360 };
const AUDIO_KBPS = 128;

/**
 * A live take looped without end at its own pace, its packets copied:
 * ffmpeg offsets each loop's timestamps by the take's length, so the player
 * sees one stream whose clock keeps rising (checked: DTS rise across every
 * loop, with no gap over two frames). One ffmpeg per request, ended when
 * the request closes.
 */
function liveRoute(take: string, encoders: Set<ChildProcess>): Route {
  return {
    method: "GET",
    path: LIVE_PATH,
    handler: async (_req, res) => {
      const ffmpeg = spawn("ffmpeg", ["-hide_banner", "-loglevel", "error", "-re", "-stream_loop", "-1", "-i", take, "-c", "copy", "-f", "mpegts", "pipe:1"], {
        stdio: ["ignore", "pipe", "inherit"],
      });
      encoders.add(ffmpeg);
      const ended = new Promise<void>((resolve) => ffmpeg.once("exit", () => resolve()));
      res.writeHead(200, { "content-type": "video/mp2t", "cache-control": "no-store" });
      ffmpeg.stdout!.pipe(res);
      res.once("close", () => {
        if (ffmpeg.exitCode === null && ffmpeg.signalCode === null) ffmpeg.kill("SIGTERM");
      });
      await ended;
      encoders.delete(ffmpeg);
      if (!res.writableEnded) res.end();
    },
  };
}

/** What is watched: where, and how the bench says it. */
interface Watched {
  path: string;
  live: boolean;
  text: string;
}

async function prepareWatched(encoders: Set<ChildProcess>): Promise<{ routes: Route[]; watched: Watched }> {
  if (FILM) {
    // A whole number of the film fixture's 20 s pieces near the size asked for.
    const shape: FilmShape = { seconds: 20, width: 1280, height: 720, videoKbps: 6000 };
    const piece = await prepareFilm(shape);
    const seconds = Math.max(20, Math.round((FILM_MB * 1e6) / piece.bytesPerSecond / 20) * 20);
    const film = await prepareFilm({ ...shape, seconds });
    const file = FILM === "ts" ? film.ts : film.mp4;
    const bytes = FILM === "ts" ? film.tsBytes : film.mp4Bytes;
    const pace = PACE * film.bytesPerSecond;
    const sent = PACE === 0 ? "as fast as loopback takes it" : `at ${PACE} times its rate (${(pace / 1e6).toFixed(1)} MB/s)`;
    const ranges = { bytes: "with byte ranges", quiet: "with byte ranges it does not announce", ignored: "by a server that ignores byte ranges", none: "by a server that ignores byte ranges and says so" }[SERVER];
    return {
      routes: filmRoutes([{ path: filmPath(FILM), file, bytesPerSecond: PACE === 0 ? undefined : pace, ranges: SERVER }]),
      watched: {
        path: filmPath(FILM),
        live: false,
        text: `a film in ${FILM.toUpperCase()} of ${(bytes / 1e6).toFixed(0)} MB (${seconds} s of 720p at ${((film.bytesPerSecond * 8) / 1e6).toFixed(1)} Mbit/s), sent ${ranges} ${sent}`,
      },
    };
  }
  let take = (await prepareMedia()).liveTs;
  let text = "the media fixture's one-minute live take";
  if (MBPS > 0) {
    take = (await prepareFilm({ ...RATE_TAKE, videoKbps: Math.max(100, Math.round(MBPS * 1000 - AUDIO_KBPS)) })).ts;
    text = `a 20 s take of 640x360 at about ${MBPS} Mbit/s`;
  }
  return {
    routes: [liveRoute(take, encoders)],
    watched: { path: LIVE_PATH, live: true, text: `${text}, looped by ffmpeg (-re -stream_loop -1 -c copy)` },
  };
}

/** Bytes a tree takes on disk (allocated blocks, as du counts), links not followed. */
function treeBytes(path: string): number {
  let info;
  try {
    info = lstatSync(path);
  } catch {
    return 0;
  }
  if (!info.isDirectory()) return info.blocks * 512;
  let total = info.blocks * 512;
  let names: string[] = [];
  try {
    names = readdirSync(path);
  } catch {
    return total;
  }
  for (const name of names) total += treeBytes(join(path, name));
  return total;
}

interface OpenFile {
  name: string;
  /** Allocated on disk. */
  bytes: number;
  /** Its length; a sparse file takes less. */
  size: number;
}

/**
 * The regular files the processes hold open that are WebKit's media
 * buffer (by name, deleted or not) or deleted ones of any other name, each
 * once however many descriptors hold it. Memory files (memfd, /dev/shm)
 * are memory, counted in the resident figures, not disk.
 */
function heldFiles(pids: number[]): { mediaBuffer: OpenFile[]; deleted: OpenFile[] } {
  const seen = new Set<string>();
  const mediaBuffer: OpenFile[] = [];
  const deleted: OpenFile[] = [];
  for (const pid of pids) {
    let fds: string[] = [];
    try {
      fds = readdirSync(`/proc/${pid}/fd`);
    } catch {
      continue;
    }
    for (const fd of fds) {
      try {
        const target = readlinkSync(`/proc/${pid}/fd/${fd}`);
        const isBuffer = target.includes(`/${MEDIA_BUFFER_PREFIX}`);
        const isDeleted = target.endsWith(" (deleted)");
        if (!target.startsWith("/") || target.startsWith("/memfd:") || target.startsWith("/dev/shm/") || !(isBuffer || isDeleted)) continue;
        // Through the descriptor: a deleted file has no other path.
        const info = statSync(`/proc/${pid}/fd/${fd}`);
        const key = `${info.dev}:${info.ino}`;
        if (!info.isFile() || seen.has(key)) continue;
        seen.add(key);
        (isBuffer ? mediaBuffer : deleted).push({ name: target, bytes: info.blocks * 512, size: info.size });
      } catch {
        // closed meanwhile
      }
    }
  }
  return { mediaBuffer, deleted };
}

/** The media buffer files in MEDIA_BUFFER_DIR by name, with their bytes on disk (of every program on the machine). */
function bufferFilesOnDisk(): Map<string, number> {
  const found = new Map<string, number>();
  try {
    for (const name of readdirSync(MEDIA_BUFFER_DIR)) {
      if (!name.startsWith(MEDIA_BUFFER_PREFIX)) continue;
      try {
        found.set(name, lstatSync(join(MEDIA_BUFFER_DIR, name)).blocks * 512);
      } catch {
        // removed meanwhile
      }
    }
  } catch {
    // no such directory
  }
  return found;
}

/** What a page reports of its video. */
interface VideoState {
  frames: number;
  dropped: number;
  time: number;
  error: string;
}

const videoState = (video: string) => `(() => {
  const v = ${video};
  if (!v) return undefined;
  const q = v.getVideoPlaybackQuality();
  return {
    frames: q.totalVideoFrames,
    dropped: q.droppedVideoFrames,
    time: v.currentTime,
    error: (document.querySelector('[data-player-error]')?.textContent?.trim() ?? '') || (v.error ? 'MediaError ' + v.error.code : ''),
  };
})()`;

/** One side of the comparison: the program (current or baseline build) or the bare page. */
interface Side {
  label: string;
  bare: boolean;
  program: Program;
  page: Inspector;
  video: string;
  samples: Sample[];
  /** The program's stored page data when the watch started. */
  stored?: StoredData;
}

/** One minute's figures; undefined where a process or the page did not answer. */
interface Sample {
  minute: number;
  at: number;
  webKiB?: number;
  webProcesses: number;
  networkKiB?: number;
  hostKiB?: number;
  video?: VideoState;
  /** Frames decoded per second since the previous sample. */
  fps?: number;
  mediaBufferBytes: number;
  mediaBufferFiles: number;
  deletedBytes: number;
  cacheBytes: number;
  dataBytes: number;
  homeBytes: number;
}

/** The figures the table and the summary show: label, unit, value, digits shown. */
const COLUMNS: { label: string; unit: string; value(s: Sample): number | undefined; digits: number; memory?: boolean }[] = [
  { label: "web", unit: "MiB", value: (s) => kib(s.webKiB), digits: 0, memory: true },
  { label: "network", unit: "MiB", value: (s) => kib(s.networkKiB), digits: 0, memory: true },
  { label: "host", unit: "MiB", value: (s) => kib(s.hostKiB), digits: 0, memory: true },
  { label: "frames", unit: "", value: (s) => s.video?.frames, digits: 0 },
  { label: "fps", unit: "", value: (s) => s.fps, digits: 1 },
  { label: "dropped", unit: "", value: (s) => s.video?.dropped, digits: 0 },
  { label: "buffer", unit: "MiB", value: (s) => s.mediaBufferBytes / MIB, digits: 1 },
  { label: "deleted", unit: "MiB", value: (s) => s.deletedBytes / MIB, digits: 1 },
  { label: "cache", unit: "MiB", value: (s) => s.cacheBytes / MIB, digits: 1 },
  { label: "data", unit: "MiB", value: (s) => s.dataBytes / MIB, digits: 1 },
  { label: "home", unit: "MiB", value: (s) => s.homeBytes / MIB, digits: 1 },
];
const WIDTH = 10;
const LABEL = 10;

function kib(v: number | undefined): number | undefined {
  return v === undefined ? undefined : v / 1024;
}

const cell = (v: number | undefined, digits: number, width = WIDTH) => (v === undefined || !Number.isFinite(v) ? "-" : v.toFixed(digits)).padStart(width);

function header(): string {
  return `${"min".padStart(5)}  ${"side".padEnd(LABEL)}${COLUMNS.map((c) => c.label.padStart(WIDTH)).join("")}`;
}

function row(side: Side, s: Sample): string {
  return `${String(s.minute).padStart(5)}  ${side.label.padEnd(LABEL)}${COLUMNS.map((c) => cell(c.value(s), c.digits)).join("")}`;
}

function sum(values: (number | undefined)[]): number | undefined {
  const known = values.filter((v): v is number => v !== undefined);
  return known.length === 0 ? undefined : known.reduce((a, b) => a + b, 0);
}

async function sample(side: Side, minute: number, before: Sample | undefined): Promise<Sample> {
  const { program } = side;
  const processes = program.processes();
  const of = (prefix: string) => processes.filter((p, i) => i > 0 && p.name.startsWith(prefix)).map((p) => p.pid);
  const web = of("WebKitWebProces");
  const network = of("WebKitNetworkPr");
  const video = await side.page.peek<VideoState>(videoState(side.video)).catch(() => undefined);
  const at = performance.now();
  const held = heldFiles(processes.map((p) => p.pid));
  const s: Sample = {
    minute,
    at,
    webKiB: sum(web.map(residentKiB)),
    webProcesses: web.length,
    networkKiB: sum(network.map(residentKiB)),
    hostKiB: residentKiB(processes[0].pid),
    video,
    mediaBufferBytes: held.mediaBuffer.reduce((a, f) => a + f.bytes, 0),
    mediaBufferFiles: held.mediaBuffer.length,
    deletedBytes: held.deleted.reduce((a, f) => a + f.bytes, 0),
    cacheBytes: treeBytes(program.env.XDG_CACHE_HOME),
    dataBytes: treeBytes(program.env.XDG_DATA_HOME),
    homeBytes: treeBytes(program.home),
  };
  if (before?.video && video) s.fps = (video.frames - before.video.frames) / ((at - before.at) / 1000);
  return s;
}

/**
 * Least-squares slope of the figure against time, per 10 minutes, over the
 * samples from minute 1 on: the first minute fills the player's buffers,
 * which is no growth. With fewer than three such samples, all of them.
 */
function growthPer10Minutes(samples: Sample[], value: (s: Sample) => number | undefined): number | undefined {
  const later = samples.filter((s) => s.minute >= 1);
  const points = (later.length >= 3 ? later : samples).map((s) => [s.at / 60_000, value(s)] as const).filter((p): p is readonly [number, number] => p[1] !== undefined);
  if (points.length < 2) return undefined;
  const mx = points.reduce((a, p) => a + p[0], 0) / points.length;
  const my = points.reduce((a, p) => a + p[1], 0) / points.length;
  const sxx = points.reduce((a, p) => a + (p[0] - mx) ** 2, 0);
  const sxy = points.reduce((a, p) => a + (p[0] - mx) * (p[1] - my), 0);
  return sxx === 0 ? undefined : (10 * sxy) / sxx;
}

/** The most the figure rose above its level at minute 1 (the level once the player's buffers are full). */
function riseAfterMinuteOne(samples: Sample[], value: (s: Sample) => number | undefined): number | undefined {
  const level = value(samples.find((s) => s.minute === 1) ?? samples[0]);
  const later = samples.filter((s) => s.minute >= 1).map(value).filter((v): v is number => v !== undefined);
  if (level === undefined || later.length === 0) return undefined;
  return Math.max(...later) - level;
}

function summary(side: Side, stream: FixtureServer, watched: Watched): void {
  const log = (line: string) => console.log(line);
  const { samples } = side;
  log("");
  log(`${side.label}: summary over ${samples[samples.length - 1].minute} minutes`);
  log(`  ${"".padEnd(14)}${"first".padStart(WIDTH)}${"last".padStart(WIDTH)}${"max".padStart(WIDTH)}${"per 10 min".padStart(12)}${"max − min 1".padStart(13)}`);
  for (const c of COLUMNS) {
    if (c.label === "frames" || c.label === "fps") continue;
    const values = samples.map(c.value).filter((v): v is number => v !== undefined);
    const growth = growthPer10Minutes(samples, c.value);
    const rise = riseAfterMinuteOne(samples, c.value);
    const name = `${c.label}${c.unit ? ` (${c.unit})` : ""}`;
    const signed = (v: number | undefined) => (v === undefined ? "-" : `${v >= 0 ? "+" : ""}${v.toFixed(c.digits === 0 ? 1 : 2)}`);
    const goal = c.memory && !side.bare && rise !== undefined ? `   goal ≤ ${GOAL_MIB} ${rise <= GOAL_MIB ? "ok" : "MISSED"}` : "";
    log(`  ${name.padEnd(14)}${cell(values[0], c.digits)}${cell(values[values.length - 1], c.digits)}${cell(values.length ? Math.max(...values) : undefined, c.digits)}${signed(growth).padStart(12)}${signed(rise).padStart(13)}${goal}`);
  }
  const first = samples[0];
  const last = samples[samples.length - 1];
  if (first.video && last.video) {
    const seconds = (last.at - first.at) / 1000;
    const fps = (last.video.frames - first.video.frames) / seconds;
    log(`  frames: ${first.video.frames} → ${last.video.frames}, ${fps.toFixed(1)} a second over the whole watch (the stream has ${FRAME_RATE})`);
  }
  const slow = samples.filter((s) => s.fps !== undefined && s.fps < ADVANCING_SHARE * FRAME_RATE);
  log(
    slow.length === 0
      ? `  the video advanced every minute (at least ${(ADVANCING_SHARE * FRAME_RATE).toFixed(1)} frames a second)`
      : `  the video fell under ${(ADVANCING_SHARE * FRAME_RATE).toFixed(1)} frames a second in minute${slow.length > 1 ? "s" : ""} ${slow.map((s) => `${s.minute} (${cell(s.fps, 1, 0)})`).join(", ")}`,
  );
  const errors = [...new Set(samples.map((s) => s.video?.error).filter(Boolean))];
  if (errors.length) log(`  the player showed: ${errors.join("; ")}`);
  const webCounts = [...new Set(samples.map((s) => s.webProcesses))];
  if (webCounts.length > 1 || webCounts[0] !== 1) log(`  web processes seen: ${webCounts.join(", ")} (figures are their sum)`);
  const requests = stream.requests.filter((r) => r.path === watched.path && r.query.get("side") === side.label);
  log(`  the stream was asked for ${requests.length} time${requests.length === 1 ? "" : "s"}${watched.live && requests.length > 1 ? " (the player connected again)" : ""}`);
  const held = heldFiles(side.program.processes().map((p) => p.pid));
  const files = [...held.mediaBuffer, ...held.deleted].sort((a, b) => b.bytes - a.bytes).slice(0, 5);
  for (const f of files) log(`  held open at the end: ${f.name}, ${(f.bytes / MIB).toFixed(1)} MiB on disk, ${(f.size / MIB).toFixed(1)} MiB long`);
}

/** What the page keeps of its own: local storage and its IndexedDB databases. */
interface StoredData {
  localStorage: Record<string, string>;
  databases: string[];
}

const STORED_DATA = `(async () => {
  const local = {};
  for (let i = 0; i < localStorage.length; i++) { const k = localStorage.key(i); local[k] = localStorage.getItem(k); }
  const databases = indexedDB.databases ? (await indexedDB.databases()).map((d) => d.name).sort() : [];
  return { localStorage: local, databases };
})()`;

// A mark in each store the page has, so that their loss shows even where
// the page itself keeps nothing there yet.
const MARK = `(async () => {
  localStorage.setItem("velora_bench_mark", "long watch");
  await new Promise((done, fail) => {
    const open = indexedDB.open("velora-bench-mark", 1);
    open.onupgradeneeded = () => open.result.createObjectStore("marks");
    open.onerror = () => fail(open.error);
    open.onsuccess = () => {
      const tx = open.result.transaction("marks", "readwrite");
      tx.objectStore("marks").put("long watch", "mark");
      tx.oncomplete = () => { open.result.close(); done(true); };
      tx.onerror = () => fail(tx.error);
    };
  });
  return true;
})()`;

/** How long WebKit may take to write a loaded resource into its HTTP cache. */
const CACHE_WRITE_MS = 10_000;

/** How many resource records the program's HTTP cache holds (WebKit's disk cache under its cache directory). */
function cachedResources(program: Program): number {
  let count = 0;
  const walk = (dir: string) => {
    let entries: Dirent[] = [];
    try {
      entries = readdirSync(dir, { withFileTypes: true });
    } catch {
      return;
    }
    for (const entry of entries) {
      const path = join(dir, entry.name);
      if (entry.isDirectory()) walk(path);
      else if (path.includes(`${sep}Resource${sep}`)) count++;
    }
  };
  walk(join(program.env.XDG_CACHE_HOME, "com.velora.player", "webview", "WebKitCache"));
  return count;
}

/** A poster of the sample panel, which it serves with a max-age: the HTTP cache may answer it. */
function posterUrl(services: SampleServices): string {
  const film = services.panel.data.vodStreams[0];
  return `http://${SAMPLE_HOSTS.panel.address}/posters/movie-${film.stream_id}.svg`;
}

const loadImage = (url: string) => `new Promise((done) => { const i = new Image(); i.onload = () => done(true); i.onerror = () => done(false); i.src = ${JSON.stringify(url)}; })`;

/**
 * After the watch: the program's stored page data is all there, and it
 * survives a restart of the program on the same profile, where a poster
 * loaded after the watch comes from the HTTP cache (the panel is not asked
 * for it again).
 */
async function checkStoredData(side: Side, display: string, services: SampleServices): Promise<string[]> {
  const lines: string[] = [];
  const now = await side.page.evaluate<StoredData>(STORED_DATA);
  const lost = (before: StoredData | undefined, after: StoredData) => {
    if (!before) return ["no figures from before the watch"];
    const keys = Object.keys(before.localStorage).filter((k) => after.localStorage[k] === undefined);
    const dbs = before.databases.filter((d) => !after.databases.includes(d));
    return [...keys.map((k) => `local storage "${k}"`), ...dbs.map((d) => `IndexedDB "${d}"`)];
  };
  const describe = (s: StoredData) => `${Object.keys(s.localStorage).length} local storage keys, ${s.databases.length} IndexedDB databases`;
  const afterWatch = lost(side.stored, now);
  lines.push(`  stored page data after the watch: ${describe(now)}; lost: ${afterWatch.length ? afterWatch.join(", ") : "nothing"}`);
  // A poster through the page's own loader, into the HTTP cache, after the
  // watch: one loaded before an hour's watch would be stale by its max-age.
  const url = posterUrl(services);
  const stored = cachedResources(side.program);
  await side.page.evaluate(loadImage(url));
  // WebKit writes the record a moment after the load; an exit before loses it.
  for (let waited = 0; cachedResources(side.program) <= stored && waited < CACHE_WRITE_MS; waited += 250) await sleep(250);
  // The program ends as the user ends it, so that its processes write what they keep; its profile stays.
  const first = side.program;
  side.page.evaluate("appNative.exit()").catch(() => undefined);
  await first.exited;
  const again = new Program(display, side.program.extraEnv, `long-watch-bench-${side.label}-again`, side.program.binary);
  Object.assign(again, { home: first.home, configDir: first.configDir, tmpDir: first.tmpDir });
  side.program = again;
  await again.start();
  side.page = await again.page();
  await side.page.waitFor("!!document.querySelector('[data-route=home]')", STEP_MS);
  const restarted = await side.page.evaluate<StoredData>(STORED_DATA);
  const afterRestart = lost(side.stored, restarted);
  lines.push(`  after a restart on the same profile: ${describe(restarted)}; lost: ${afterRestart.length ? afterRestart.join(", ") : "nothing"}`);
  const path = new URL(url).pathname;
  const asked = services.panel.requests.filter((r) => r.path === path).length;
  const loaded = await side.page.evaluate<boolean>(loadImage(url));
  const askedAgain = services.panel.requests.filter((r) => r.path === path).length - asked;
  lines.push(`  a poster loaded after the watch, after the restart: ${loaded ? "shown" : "NOT shown"}, ${askedAgain === 0 ? "from the HTTP cache (the panel was not asked)" : `asked of the panel again (${askedAgain}×): NOT from the cache`}`);
  return lines;
}

async function main(): Promise<void> {
  if (!programAndMiniBrowserThere()) {
    process.exitCode = 1;
    return;
  }
  const encoders = new Set<ChildProcess>();
  let stream: FixtureServer | undefined;
  let services: SampleServices | undefined;
  let tree: BaselineTree | undefined;
  const displays: VirtualDisplay[] = [];
  const sides: Side[] = [];
  try {
    const { routes, watched } = await prepareWatched(encoders);
    try {
      stream = await startServer([...routes, barePageRoute()], { host: STREAM_HOST });
    } catch (err) {
      throw new Error(`${STREAM_HOST} is not here: run through scripts/lib/netns-run.sh`, { cause: err });
    }
    // The baseline's program only when asked for: it is built first.
    const compared: Awaited<ReturnType<typeof programSides>> = option("baseline") ? await programSides() : { sides: [{ label: "current", binary: programPath }] };
    tree = compared.tree;
    // The home screen needs an attached line; the stream itself is not the line's.
    services = await startSampleServices();
    services.attach([DEMO_PLAYLIST]);
    const screen = async () => {
      const display = await startDisplay("1920x1080");
      displays.push(display);
      // The pointer rests outside the window: a pointer over the player keeps its display up.
      await run("xdotool", ["mousemove", "0", "0"], { env: { DISPLAY: display.display } });
      return display.display;
    };
    const url = (label: string) => `${stream!.origin}${watched.path}?side=${label}`;
    const onDiskAtStart = new Set(bufferFilesOnDisk().keys());
    for (const { label, binary } of compared.sides) {
      const program = new Program(await screen(), services.env, `long-watch-bench-${label}`, binary);
      await program.start();
      const page = await program.page();
      await page.waitFor("!!document.querySelector('[data-route=home]')", STEP_MS);
      if (!(await page.peek<boolean>("typeof window.__veloraTest === 'object'"))) throw new Error(`${label}: the program's bundle has no test hooks (an end-to-end build is needed)`);
      await page.waitForFocus(en.tile_live);
      const side: Side = { label, bare: false, program, page, video: "window.__veloraTest.surfaceVideo()", samples: [] };
      // What the page keeps.
      await page.evaluate(MARK);
      side.stored = await page.evaluate<StoredData>(STORED_DATA);
      await openPlayerFromKey(program, page, { url: url(label), title: "Long watch", live: watched.live });
      await page.waitFor("!!document.querySelector('[data-player]')", STEP_MS);
      await page.waitFor("window.__veloraTest.surfaceVideo().currentTime > 1", STEP_MS);
      sides.push(side);
    }
    if (!flag("no-bare")) {
      const env = { ...services.env, ...webEnvironment(sides[sides.length - 1].program, { plugin: false }), MINIBROWSER, BARE_PAGE: `${stream.origin}/bare.html?${new URLSearchParams({ src: url("bare") })}` };
      const program = new Program(await screen(), env, "long-watch-bench-bare", MINIBROWSER_SCRIPT);
      await program.start();
      const page = await Inspector.connect(await program.inspectorPort);
      await page.waitFor("document.querySelector('video') && document.querySelector('video').currentTime > 1", STEP_MS);
      sides.push({ label: "bare", bare: true, program, page, video: "document.querySelector('video')", samples: [] });
    }

    console.log(`Long watch: ${watched.text}, full window for ${MINUTES} minutes, from ${STREAM_HOST} without CORS headers,`);
    console.log(`in the real program (WebKitGTK under Xvfb, software GL, a new profile each${compared.tree ? `; "baseline" is ${compared.tree.ref} at ${compared.tree.commit.slice(0, 12)}` : ""})${flag("no-bare") ? "" : ` and a bare MiniBrowser page (<video src>, the program's WebKit settings without its GStreamer plugin)`},`);
    console.log(`each on a display of its own. A row a minute a side from the first frame on: resident memory (VmRSS) of the web, network and host`);
    console.log(`(the program's own, or MiniBrowser's) processes; frames = getVideoPlaybackQuality().totalVideoFrames, fps over the last minute;`);
    console.log(`buffer = WebKit's media buffer files (${MEDIA_BUFFER_DIR}/${MEDIA_BUFFER_PREFIX}*) held open, deleted = other deleted files held open (on disk, allocated blocks);`);
    console.log(`cache, data = the profile's XDG cache and data directories, home = its whole HOME (config and TMPDIR in it)`);
    console.log("");
    console.log(header());
    const started = performance.now();
    for (let minute = 0; minute <= MINUTES; minute++) {
      const due = started + minute * SAMPLE_EVERY_MS;
      await sleep(Math.max(0, due - performance.now()));
      for (const side of sides) {
        const s = await sample(side, minute, side.samples[side.samples.length - 1]);
        side.samples.push(s);
        console.log(row(side, s));
      }
    }
    for (const side of sides) summary(side, stream, watched);

    // What the media engine keeps on disk goes with the player.
    console.log("");
    for (const side of sides) {
      if (side.bare) await side.page.evaluate("(() => { const v = document.querySelector('video'); v.removeAttribute('src'); v.load(); return true; })()");
      else await side.program.pressKeys(["BackSpace"]);
    }
    await sleep(5_000);
    for (const side of sides) {
      const held = heldFiles(side.program.processes().map((p) => p.pid));
      const bytes = [...held.mediaBuffer, ...held.deleted].reduce((a, f) => a + f.bytes, 0);
      console.log(`${side.label}: 5 s after the player closed, ${(bytes / MIB).toFixed(1)} MiB of media buffer and deleted files held open`);
    }
    const fresh = [...bufferFilesOnDisk()].filter(([name]) => !onDiskAtStart.has(name));
    console.log(`${MEDIA_BUFFER_DIR}/${MEDIA_BUFFER_PREFIX}* files new since the start, by name: ${fresh.length} (${(fresh.reduce((a, [, b]) => a + b, 0) / MIB).toFixed(1)} MiB)`);
    for (const side of sides.filter((s) => !s.bare)) {
      console.log(`${side.label}:`);
      for (const line of await checkStoredData(side, side.program.display, services)) console.log(line);
    }
  } finally {
    for (const side of sides) await side.program.dispose();
    for (const display of displays) await display.stop();
    await stream?.close();
    for (const ffmpeg of encoders) ffmpeg.kill("SIGTERM");
    await services?.close();
    tree?.remove();
  }
}

await main();
