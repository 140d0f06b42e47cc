/// <reference types="node" />
// One live MPEG-TS channel watched full window for a long while in the real
// program (WebKitGTK under Xvfb, the end-to-end build), from a server that
// sends no CORS headers: every minute the resident memory of the web, network
// and host processes, the frames the video decoded, and what the media engine
// keeps on disk; a summary with the growth per 10 minutes at the end. See
// bench/README.md.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, lstatSync, readdirSync, readlinkSync, statSync } from "node:fs";
import { join } from "node:path";
import { en } from "../src/core/i18n/en";
import { startServer, type FixtureServer } from "../tests/fixtures/lib/server";
import { FRAME_RATE } from "../tests/fixtures/media/generate";
import { prepareMedia } from "../tests/fixtures/media/server";
import { DEMO_PLAYLIST, startSampleServices, type SampleServices } from "../tests/fixtures/sample/services";
import { startDisplay, type VirtualDisplay } from "../tests/support/display";
import type { Inspector } from "../tests/support/inspector";
import { run } from "../tests/support/process";
import { openPlayerFromKey } from "../tests/support/player";
import { Program, programPath, residentKiB } from "../tests/support/program";
import { numberOption, sleep } from "./support";

const MINUTES = numberOption("minutes", 20);
const SAMPLE_EVERY_MS = 60_000;
/** The stream's server: a documentation address, as the page's guard refuses loopback. */
const STREAM_HOST = "198.51.100.20";
/** An Xtream live path, so the page takes it for a live TS channel as it takes a line's. */
const STREAM_PATH = "/live/watch/long/1.ts";
/** The first visit of a screen may load its lists from the panel; a live TS may take a while to show. */
const STEP_MS = 60_000;
/**
 * A minute in which the video decoded less than this share of the stream's
 * frame rate stalled for part of it, and is named in the summary.
 */
const ADVANCING_SHARE = 0.9;
/** Where WebKit's media player keeps its download buffer (GStreamer's queue2 temp-template). */
const MEDIA_BUFFER_DIR = "/var/tmp";
const MEDIA_BUFFER_PREFIX = "WebKit-Media-";
const MIB = 1024 * 1024;

/**
 * The fixture's live take (LIVE_SECONDS long) looped without end at its own
 * pace, its packets copied: ffmpeg offsets each loop's timestamps by the
 * take's length, so the player sees one stream whose clock keeps rising
 * (checked: DTS rise across every loop, with no gap over two frames).
 * One ffmpeg per request, ended when the request closes.
 */
async function startStreamServer(liveTs: string, encoders: Set<ChildProcess>): Promise<FixtureServer> {
  try {
    return await startServer(
      [
        {
          method: "GET",
          path: STREAM_PATH,
          handler: async (_req, res) => {
            const ffmpeg = spawn("ffmpeg", ["-hide_banner", "-loglevel", "error", "-re", "-stream_loop", "-1", "-i", liveTs, "-c", "copy", "-f", "mpegts", "pipe:1"], {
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
        },
      ],
      { host: STREAM_HOST },
    );
  } catch (err) {
    throw new Error(`${STREAM_HOST} is not here: run through scripts/lib/netns-run.sh`, { cause: err });
  }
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

/** What the page reports of the shared video. */
interface VideoState {
  frames: number;
  dropped: number;
  time: number;
  stream: string;
  error: string;
}

const VIDEO_STATE = `(() => {
  const v = window.__veloraTest.surfaceVideo();
  const q = v.getVideoPlaybackQuality();
  return {
    frames: q.totalVideoFrames,
    dropped: q.droppedVideoFrames,
    time: v.currentTime,
    stream: window.__veloraTest.currentStreamUrl(),
    error: document.querySelector('[data-player-error]')?.textContent?.trim() ?? '',
  };
})()`;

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
  /** MEDIA_BUFFER_DIR's media buffer files that were not there when the bench started (any program's). */
  newOnDiskBytes: number;
  cacheBytes: number;
  dataBytes: number;
  homeBytes: number;
}

/** The figures the table and the summary show: label, unit, value, digits shown. */
const COLUMNS: { label: string; unit: string; value(s: Sample): number | undefined; digits: number }[] = [
  { label: "web", unit: "MiB", value: (s) => kib(s.webKiB), digits: 0 },
  { label: "network", unit: "MiB", value: (s) => kib(s.networkKiB), digits: 0 },
  { label: "host", unit: "MiB", value: (s) => kib(s.hostKiB), digits: 0 },
  { label: "frames", unit: "", value: (s) => s.video?.frames, digits: 0 },
  { label: "fps", unit: "", value: (s) => s.fps, digits: 1 },
  { label: "dropped", unit: "", value: (s) => s.video?.dropped, digits: 0 },
  { label: "buffer", unit: "MiB", value: (s) => s.mediaBufferBytes / MIB, digits: 1 },
  { label: "deleted", unit: "MiB", value: (s) => s.deletedBytes / MIB, digits: 1 },
  { label: "var/tmp", unit: "MiB", value: (s) => s.newOnDiskBytes / MIB, digits: 1 },
  { label: "cache", unit: "MiB", value: (s) => s.cacheBytes / MIB, digits: 1 },
  { label: "data", unit: "MiB", value: (s) => s.dataBytes / MIB, digits: 1 },
  { label: "home", unit: "MiB", value: (s) => s.homeBytes / MIB, digits: 1 },
];
const WIDTH = 10;

function kib(v: number | undefined): number | undefined {
  return v === undefined ? undefined : v / 1024;
}

const cell = (v: number | undefined, digits: number, width = WIDTH) => (v === undefined || !Number.isFinite(v) ? "-" : v.toFixed(digits)).padStart(width);

function header(): string {
  return `${"min".padStart(5)}${COLUMNS.map((c) => c.label.padStart(WIDTH)).join("")}`;
}

function row(s: Sample): string {
  return `${String(s.minute).padStart(5)}${COLUMNS.map((c) => cell(c.value(s), c.digits)).join("")}`;
}

function sum(values: (number | undefined)[]): number | undefined {
  const known = values.filter((v): v is number => v !== undefined);
  return known.length === 0 ? undefined : known.reduce((a, b) => a + b, 0);
}

async function sample(program: Program, page: Inspector, minute: number, before: Sample | undefined, onDiskAtStart: Set<string>): Promise<Sample> {
  const processes = program.processes();
  const of = (prefix: string) => processes.filter((p, i) => i > 0 && p.name.startsWith(prefix)).map((p) => p.pid);
  const web = of("WebKitWebProces");
  const network = of("WebKitNetworkPr");
  const video = await page.peek<VideoState>(VIDEO_STATE).catch(() => undefined);
  const at = performance.now();
  const held = heldFiles(processes.map((p) => p.pid));
  const onDisk = bufferFilesOnDisk();
  const fresh = [...onDisk].filter(([name]) => !onDiskAtStart.has(name));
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
    newOnDiskBytes: fresh.reduce((a, [, bytes]) => a + bytes, 0),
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

function summary(samples: Sample[], stream: FixtureServer, held: ReturnType<typeof heldFiles>): void {
  const log = (line: string) => console.log(line);
  log("");
  log(`summary over ${samples[samples.length - 1].minute} minutes`);
  log(`  ${"".padEnd(14)}${"first".padStart(WIDTH)}${"last".padStart(WIDTH)}${"max".padStart(WIDTH)}${"per 10 min".padStart(12)}`);
  for (const c of COLUMNS) {
    if (c.label === "frames" || c.label === "fps") continue;
    const values = samples.map(c.value).filter((v): v is number => v !== undefined);
    const growth = growthPer10Minutes(samples, c.value);
    const name = `${c.label}${c.unit ? ` (${c.unit})` : ""}`;
    const signed = growth === undefined ? "-" : `${growth >= 0 ? "+" : ""}${growth.toFixed(c.digits === 0 ? 1 : 2)}`;
    log(`  ${name.padEnd(14)}${cell(values[0], c.digits)}${cell(values[values.length - 1], c.digits)}${cell(values.length ? Math.max(...values) : undefined, c.digits)}${signed.padStart(12)}`);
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
  const requests = stream.requests.filter((r) => r.path === STREAM_PATH).length;
  log(`  the stream was asked for ${requests} time${requests === 1 ? "" : "s"}${requests > 1 ? " (the player connected again)" : ""}`);
  const files = [...held.mediaBuffer, ...held.deleted].sort((a, b) => b.bytes - a.bytes).slice(0, 5);
  for (const f of files) log(`  held open at the end: ${f.name}, ${(f.bytes / MIB).toFixed(1)} MiB on disk, ${(f.size / MIB).toFixed(1)} MiB long`);
}

async function main(): Promise<void> {
  if (!existsSync(programPath)) {
    console.error(`${programPath} is missing: npm run build:e2e, then cmake --preset e2e -S host && cmake --build build/host-e2e`);
    process.exitCode = 1;
    return;
  }
  const media = await prepareMedia();
  const encoders = new Set<ChildProcess>();
  let stream: FixtureServer | undefined;
  let services: SampleServices | undefined;
  let display: VirtualDisplay | undefined;
  let program: Program | undefined;
  try {
    stream = await startStreamServer(media.liveTs, encoders);
    // The home screen needs an attached line; the stream itself is not the line's.
    services = await startSampleServices();
    services.attach([DEMO_PLAYLIST]);
    display = await startDisplay("1920x1080");
    // The pointer rests outside the window: a pointer over the player keeps its display up.
    await run("xdotool", ["mousemove", "0", "0"], { env: { DISPLAY: display.display } });
    program = new Program(display.display, services.env, "long-watch-bench");
    await program.start();
    const page = await program.page();
    await page.waitFor("!!document.querySelector('[data-route=home]')", STEP_MS);
    if (!(await page.peek<boolean>("typeof window.__veloraTest === 'object'"))) throw new Error("the program's bundle has no test hooks (an end-to-end build is needed)");
    await page.waitForFocus(en.tile_live);

    const url = `${stream.origin}${STREAM_PATH}`;
    const onDiskAtStart = new Set(bufferFilesOnDisk().keys());
    await openPlayerFromKey(program, page, { url, title: "Long watch", live: true });
    await page.waitFor("!!document.querySelector('[data-player]')", STEP_MS);
    await page.waitFor("window.__veloraTest.surfaceVideo().currentTime > 1", STEP_MS);

    console.log(`Long watch: the real program (WebKitGTK under Xvfb, software GL) plays ${url} full window for ${MINUTES} minutes,`);
    console.log(`the fixture's live take looped by ffmpeg (-re -stream_loop -1 -c copy), no CORS headers; a row every minute from the first frame on:`);
    console.log(`resident memory (VmRSS) of the web, network and host processes; frames = getVideoPlaybackQuality().totalVideoFrames, fps over the last minute;`);
    console.log(`buffer = WebKit's media buffer files (${MEDIA_BUFFER_DIR}/${MEDIA_BUFFER_PREFIX}*) held open by the program, deleted = other deleted files it holds open,`);
    console.log(`var/tmp = ${MEDIA_BUFFER_PREFIX}* files in ${MEDIA_BUFFER_DIR} new since the start (any program's), on disk (allocated blocks);`);
    console.log(`cache, data = the program's XDG cache and data directories, home = its whole HOME (config and TMPDIR in it)`);
    console.log("");
    console.log(header());
    const samples: Sample[] = [];
    const started = performance.now();
    for (let minute = 0; minute <= MINUTES; minute++) {
      const due = started + minute * SAMPLE_EVERY_MS;
      await sleep(Math.max(0, due - performance.now()));
      const s = await sample(program, page, minute, samples[samples.length - 1], onDiskAtStart);
      samples.push(s);
      console.log(row(s));
    }
    summary(samples, stream, heldFiles(program.processes().map((p) => p.pid)));
  } finally {
    await program?.dispose();
    await display?.stop();
    await stream?.close();
    for (const ffmpeg of encoders) ffmpeg.kill("SIGTERM");
    await services?.close();
  }
}

await main();
