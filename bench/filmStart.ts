/// <reference types="node" />
// Film start: time from OK to the picture of a film of a real size, in
// MPEG-TS and in MP4, from a film server that sends it at a home line's pace
// (1.5, 3 and 20 times the film's bitrate, or as fast as loopback takes it,
// no CORS headers) with byte ranges, ignoring them or answering them without
// saying so, in the real program beside a bare MiniBrowser page on the same
// server. See bench/README.md.
import { startServer, type FixtureServer } from "../tests/fixtures/lib/server";
import { BENCH_FILM, prepareFilm, type Film } from "../tests/fixtures/media/film";
import { filmRoutes, type FilmRoute, type RangeAnswer } from "../tests/fixtures/media/server";
import { DEMO_PLAYLIST, startSampleServices, type SampleServices } from "../tests/fixtures/sample/services";
import { startDisplay, type VirtualDisplay } from "../tests/support/display";
import { Inspector } from "../tests/support/inspector";
import { openPlayerFromKey } from "../tests/support/player";
import { Program, programPath } from "../tests/support/program";
import { run } from "../tests/support/process";
import { programSides, type BaselineTree } from "./baseline";
import { barePageRoute, MINIBROWSER, MINIBROWSER_SCRIPT, programAndMiniBrowserThere, webEnvironment } from "./minibrowser";
import { flag, numberOption, option, quantile, sleep } from "./support";

const TRIES = numberOption("tries", 10);
/** The server's pace in multiples of the film's own rate; "loopback" (0 here) sends as fast as the socket takes it. */
const FACTORS = (option("rates") ?? "1.5,3,20").split(",").map((f) => (f.trim() === "loopback" ? 0 : Number(f)));
/** How the film's servers take byte ranges (tests/fixtures/media/server.ts); each row's goal compares it with "bytes". */
const SERVERS = (option("servers") ?? "bytes").split(",").map((k) => k.trim()) as RangeAnswer[];
const FORMATS = (option("formats") ?? "ts,mp4").split(",").map((f) => f.trim()) as Format[];
/** With --baseline=REF, that revision's program is a side too, before the current one. */
const SIDES = ((option("sides") ?? "program,bare").split(",").map((s) => s.trim()) as SideName[]).flatMap((s) =>
  s === "program" && option("baseline") ? (["baseline", "program"] as SideName[]) : [s],
);
/** Seconds of film; the bench film's own unless given (a whole number of 20 s pieces). */
const FILM_SECONDS = numberOption("seconds", BENCH_FILM.seconds);
/** With --seek, each try that started then seeks to three quarters of the film, far past its download, and is timed again. */
const SEEK = flag("seek");
/** Where the seek goes, as a share of the film (--seek-at=). */
const SEEK_AT = numberOption("seek-at", 0.75);

/** The films' server: a documentation address, as the page's guard refuses loopback. */
const FILM_HOST = "198.51.100.20";
/** The goal: the picture within this of OK. */
const GOAL_MS = 3_000;
/** A try whose picture has not started by then has failed (the player gives up at 20 s). */
const DEADLINE_MS = 15_000;
/** The picture counts as playing once its frames have come with no gap over GAP_MS for PLAY_ON_MS. */
const PLAY_ON_MS = 3_000;
const GAP_MS = 500;
const STEP_MS = 60_000;

type Format = "ts" | "mp4";
type SideName = "program" | "baseline" | "bare";

interface Try {
  /** From OK (the key, or the bare page's src) to the first frame; undefined when none came. */
  firstFrameMs?: number;
  /** From OK to the first frame of a run of frames that went on for PLAY_ON_MS; undefined when none did. */
  playingMs?: number;
  /** With --seek: from the seek to the picture playing on at the new place. */
  seekMs?: number;
  error?: string;
  requests: string[];
}

// Installed in the page as text, on the one video either page plays on:
// every presented frame from now on, with the page's clock and the frame's
// place in the film.
const FRAME_LOG = (video: string) => `(() => {
  const v = ${video};
  const log = window.__filmLog = { t0: NaN, frames: [], places: [] };
  const tick = (_now, meta) => { log.frames.push(performance.now()); log.places.push(meta.mediaTime); v.requestVideoFrameCallback(tick); };
  v.requestVideoFrameCallback(tick);
  return true;
})()`;

/** Seeks the video to SEEK_AT of its duration and answers the seek's time and target on the page's clock. */
const SEEK_SCRIPT = (video: string) => `(() => {
  const v = ${video};
  const target = ${SEEK_AT} * v.duration;
  const at = performance.now();
  v.currentTime = target;
  return { at, target };
})()`;

/** The first frame at or after which frames kept coming, gaps under GAP_MS, for PLAY_ON_MS. */
export function playingFrom(frames: readonly number[]): number | undefined {
  for (let i = 0; i < frames.length; i++) {
    let j = i;
    while (j + 1 < frames.length && frames[j + 1] - frames[j] <= GAP_MS) j++;
    if (frames[j] - frames[i] >= PLAY_ON_MS) return frames[i];
    i = j;
  }
  return undefined;
}

interface FrameLog {
  t0: number;
  frames: number[];
  places: number[];
}

/** Waits until the picture plays on after `from` (at `place` in the film or later), or the deadline passes. */
async function waitForPlaying(page: Inspector, from?: number, place = 0): Promise<FrameLog> {
  const started = Date.now();
  let log: FrameLog | undefined;
  for (;;) {
    log = await page.peek<FrameLog>("window.__filmLog");
    const t0 = from ?? log?.t0;
    if (log && t0 !== undefined && Number.isFinite(t0)) {
      const playing = playingFrom(framesAfter(log, t0, place));
      const now = await page.peek<number>("performance.now()");
      if (playing !== undefined || (now !== undefined && now - t0 > DEADLINE_MS + PLAY_ON_MS)) return log;
    }
    if (Date.now() - started > DEADLINE_MS + PLAY_ON_MS + 10_000) return log ?? { t0: NaN, frames: [], places: [] };
    await sleep(250);
  }
}

/** The frames shown after `t0` at `place` in the film or later (a second's slack for the seek's key frame). */
function framesAfter(log: FrameLog, t0: number, place: number): number[] {
  return log.frames.filter((f, i) => f >= t0 && log.places[i] >= place - 1);
}

/** With --seek: the seek to SEEK_AT of the film, timed to its picture playing on. */
async function seekTry(page: Inspector, video: string): Promise<number | undefined> {
  const { at, target } = await page.evaluate<{ at: number; target: number }>(SEEK_SCRIPT(video));
  const log = await waitForPlaying(page, at, target);
  const playing = playingFrom(framesAfter(log, at, target));
  return playing !== undefined && playing - at <= DEADLINE_MS ? playing - at : undefined;
}

function judge(log: FrameLog, requests: string[], error?: string): Try {
  const frames = log.frames.filter((f) => f >= log.t0);
  const playing = playingFrom(frames);
  const within = (t: number | undefined) => (t !== undefined && t - log.t0 <= DEADLINE_MS ? t - log.t0 : undefined);
  return { firstFrameMs: within(frames[0]), playingMs: within(playing), error, requests };
}

interface Block {
  side: SideName;
  server: RangeAnswer;
  format: Format;
  factor: number;
  tries: Try[];
}

const paceText = (factor: number) => (factor === 0 ? "loop" : `${factor}×`);

const SAMPLE_HOME = "!!document.querySelector('[data-route=home]')";

async function programTry(display: string, services: SampleServices, binary: string, url: string, server: FixtureServer, path: string): Promise<Try> {
  const program = new Program(display, services.env, "film-start-bench", binary);
  try {
    await program.start();
    const page = await program.page();
    await page.waitFor(SAMPLE_HOME, STEP_MS);
    if (!(await page.peek<boolean>("typeof window.__veloraTest === 'object'"))) throw new Error("the program's bundle has no test hooks (an end-to-end build is needed)");
    await page.evaluate(FRAME_LOG("window.__veloraTest.surfaceVideo()"));
    // OK is the key press: the time is taken as the page sees it.
    await page.evaluate(`(() => { window.addEventListener("keydown", (e) => { if (e.key === "F9") window.__filmLog.t0 = performance.now(); }, { capture: true, once: true }); return true; })()`);
    const before = server.requests.length;
    await openPlayerFromKey(program, page, { url, title: "Film", live: false });
    const log = await waitForPlaying(page);
    const t = judge(log, [], undefined);
    if (SEEK && t.playingMs !== undefined) t.seekMs = await seekTry(page, "window.__veloraTest.surfaceVideo()");
    t.error = (await page.peek<string>("document.querySelector('[data-player-error]')?.textContent ?? ''")) || undefined;
    t.requests = requestsSince(server, before, path);
    return t;
  } finally {
    await program.dispose();
  }
}

async function bareTry(display: string, env: Record<string, string>, url: string, server: FixtureServer, path: string): Promise<Try> {
  const program = new Program(display, env, "film-start-bench-bare", MINIBROWSER_SCRIPT);
  try {
    await program.start();
    const page = await Inspector.connect(await program.inspectorPort);
    await page.waitFor("document.readyState === 'complete' && !!document.querySelector('video')", STEP_MS);
    await page.evaluate(FRAME_LOG("document.querySelector('video')"));
    const before = server.requests.length;
    await page.evaluate(`(() => { const v = document.querySelector('video'); window.__filmLog.t0 = performance.now(); v.src = ${JSON.stringify(url)}; v.play().catch(() => {}); return true; })()`);
    const log = await waitForPlaying(page);
    const t = judge(log, [], undefined);
    if (SEEK && t.playingMs !== undefined) t.seekMs = await seekTry(page, "document.querySelector('video')");
    t.error = (await page.peek<string>("(() => { const e = document.querySelector('video').error; return e ? 'MediaError ' + e.code + ' ' + e.message : ''; })()")) || undefined;
    t.requests = requestsSince(server, before, path);
    page.close();
    return t;
  } finally {
    await program.dispose();
  }
}

function requestsSince(server: FixtureServer, from: number, path: string): string[] {
  return server.requests.slice(from).filter((r) => r.path === path).map((r) => (typeof r.headers.range === "string" ? r.headers.range : "whole"));
}

const ms = (v: number | undefined) => (v === undefined || !Number.isFinite(v) ? "-" : (v / 1000).toFixed(2));

function startedMedian(b: Block): number {
  return quantile(b.tries.filter((t) => t.playingMs !== undefined).map((t) => t.playingMs!), 0.5);
}

function seekMedian(b: Block): number {
  return quantile(b.tries.filter((t) => t.seekMs !== undefined).map((t) => t.seekMs!), 0.5);
}

function report(blocks: Block[], film: Film): void {
  const log = (line: string) => console.log(line);
  log("");
  log(`Film start: ${film.shape.seconds} s of ${film.shape.width}x${film.shape.height} H.264 + AAC, TS ${(film.tsBytes / 1e6).toFixed(0)} MB (${((film.bytesPerSecond * 8) / 1e6).toFixed(2)} Mbit/s), MP4 ${(film.mp4Bytes / 1e6).toFixed(0)} MB;`);
  log(`servers with no CORS headers at a multiple of the TS's rate ("loop": as fast as loopback takes it): "bytes" answers byte ranges and says so,`);
  log(`"quiet" answers them without saying so, "ignored" answers every request 200 with the whole film, "none" likewise saying "Accept-Ranges: none";`);
  log(`${TRIES} tries a row, each in a new profile.`);
  log(`started = the picture played on (frames with no gap over ${GAP_MS} ms for ${PLAY_ON_MS / 1000} s) within ${DEADLINE_MS / 1000} s of OK; ≤${GOAL_MS / 1000} s = of them, within the goal;`);
  log(`seconds from OK to that picture (first frame = to the first frame at all), over the tries that started.`);
  log(`goal, the program's rows: "bytes" TS: every try within 3 s, median ≤ 3 s and ≤ 1.5 × its MP4; any other server: every try started and the median`);
  log(`start (and seek, with --seek) ≤ 1.5 × the same film from the "bytes" server at the same pace.`);
  if (SEEK) log(`seek = with --seek, from the seek to ${SEEK_AT * 100} % of the film (once it played) to its picture playing on there: seeks that played, median, worst.`);
  log("");
  const seekHead = SEEK ? `${"seeks".padStart(8)}${"median".padStart(9)}${"worst".padStart(8)}` : "";
  log(`  ${"side".padEnd(9)}${"server".padEnd(9)}${"format".padEnd(8)}${"pace".padStart(6)}${"started".padStart(10)}${"≤3 s".padStart(7)}${"median".padStart(9)}${"worst".padStart(8)}${"1st frame".padStart(11)}${seekHead}   goal`);
  for (const b of blocks) {
    const started = b.tries.filter((t) => t.playingMs !== undefined).map((t) => t.playingMs!);
    const inGoal = started.filter((t) => t <= GOAL_MS).length;
    const median = quantile(started, 0.5);
    const worst = started.length === b.tries.length ? Math.max(...started) : Infinity;
    const first = quantile(b.tries.filter((t) => t.firstFrameMs !== undefined).map((t) => t.firstFrameMs!), 0.5);
    let goal = "";
    if (b.side === "program" && b.server !== "bytes") {
      const bytes = blocks.find((o) => o.side === "program" && o.server === "bytes" && o.format === b.format && o.factor === b.factor);
      const ratio = bytes ? median / startedMedian(bytes) : NaN;
      const seekRatio = SEEK && bytes ? seekMedian(b) / seekMedian(bytes) : NaN;
      const allStarted = started.length === b.tries.length;
      const met = allStarted && Number.isFinite(ratio) && ratio <= 1.5 && (!SEEK || (Number.isFinite(seekRatio) && seekRatio <= 1.5));
      goal = `${Number.isFinite(ratio) ? `÷ bytes ${ratio.toFixed(2)}  ` : "no bytes row  "}${SEEK ? `seek ÷ bytes ${Number.isFinite(seekRatio) ? seekRatio.toFixed(2) : "-"}  ` : ""}${met ? "ok" : "MISSED"}`;
    } else if (b.side === "program" && b.format === "ts") {
      const mp4 = blocks.find((o) => o.side === "program" && o.server === b.server && o.format === "mp4" && o.factor === b.factor);
      const mp4Median = mp4 ? quantile(mp4.tries.filter((t) => t.playingMs !== undefined).map((t) => t.playingMs!), 0.5) : NaN;
      const ratio = median / mp4Median;
      const met = inGoal === b.tries.length && median <= GOAL_MS && (!Number.isFinite(ratio) || ratio <= 1.5);
      goal = `${Number.isFinite(ratio) ? `÷ MP4 ${ratio.toFixed(2)}  ` : ""}${met ? "ok" : "MISSED"}`;
    }
    const worstText = worst === Infinity ? "never" : ms(worst);
    let seekCells = "";
    if (SEEK) {
      const tried = b.tries.filter((t) => t.playingMs !== undefined);
      const seeks = tried.filter((t) => t.seekMs !== undefined).map((t) => t.seekMs!);
      const seekWorst = seeks.length === tried.length && seeks.length > 0 ? ms(Math.max(...seeks)) : "never";
      seekCells = `${`${seeks.length}/${tried.length}`.padStart(8)}${ms(quantile(seeks, 0.5)).padStart(9)}${seekWorst.padStart(8)}`;
    }
    log(`  ${b.side.padEnd(9)}${b.server.padEnd(9)}${b.format.padEnd(8)}${paceText(b.factor).padStart(6)}${`${started.length}/${b.tries.length}`.padStart(10)}${String(inGoal).padStart(7)}${ms(median).padStart(9)}${worstText.padStart(8)}${ms(first).padStart(11)}${seekCells}   ${goal}`);
  }
  const failed = blocks.flatMap((b) => b.tries.filter((t) => t.playingMs === undefined).map((t) => ({ b, t })));
  if (failed.length) log("");
  for (const { b, t } of failed) {
    log(`  not started: ${b.side} ${b.server} ${b.format} ${paceText(b.factor)}: first frame ${ms(t.firstFrameMs)} s, requests ${t.requests.join(" | ") || "none"}${t.error ? `, showed "${t.error.trim()}"` : ""}`);
  }
}

async function main(): Promise<void> {
  if (!programAndMiniBrowserThere()) {
    process.exitCode = 1;
    return;
  }
  const film = await prepareFilm({ ...BENCH_FILM, seconds: FILM_SECONDS });
  const routes: FilmRoute[] = [];
  // ASCII only: the page sends the path percent-encoded, and routes match it as it comes.
  const pathOf = (server: RangeAnswer, format: Format, factor: number) => `/movie/bench/film/${server}-${format}-${factor === 0 ? "loopback" : `${factor}x`}.${format}`;
  for (const server of SERVERS) {
    for (const format of FORMATS) {
      for (const factor of FACTORS) {
        // The same pace in bytes for both: what the line gives, whatever the file.
        const bytesPerSecond = factor === 0 ? undefined : factor * film.bytesPerSecond;
        routes.push({ path: pathOf(server, format, factor), file: format === "ts" ? film.ts : film.mp4, bytesPerSecond, ranges: server });
      }
    }
  }
  let server: FixtureServer | undefined;
  let services: SampleServices | undefined;
  let display: VirtualDisplay | undefined;
  let tree: BaselineTree | undefined;
  const blocks: Block[] = [];
  const binaries: Record<string, string> = { program: programPath };
  try {
    if (option("baseline")) {
      const compared = await programSides();
      tree = compared.tree;
      for (const side of compared.sides) binaries[side.label === "current" ? "program" : side.label] = side.binary;
    }
    try {
      server = await startServer(filmRoutes(routes), { host: FILM_HOST });
    } catch (err) {
      throw new Error(`${FILM_HOST} is not here: run through scripts/lib/netns-run.sh`, { cause: err });
    }
    services = await startSampleServices();
    services.attach([DEMO_PLAYLIST]);
    display = await startDisplay("1920x1080");
    await run("xdotool", ["mousemove", "0", "0"], { env: { DISPLAY: display.display } });
    // The bare page takes the program's WebKit and GStreamer settings but
    // for its plugin path: it shows what WebKitGTK does on its own.
    const bareEnv = { ...services.env, ...(await bareEnvironment(display.display, services)), MINIBROWSER, BARE_PAGE: "" };
    const barePage = await startServer([barePageRoute()], { host: FILM_HOST });
    bareEnv.BARE_PAGE = `${barePage.origin}/bare.html`;
    try {
      for (const factor of FACTORS) {
        for (const format of FORMATS) {
          for (const kind of SERVERS) {
            for (const side of SIDES) {
              const block: Block = { side, server: kind, format, factor, tries: [] };
              blocks.push(block);
              for (let i = 1; i <= TRIES; i++) {
                const path = pathOf(kind, format, factor);
                const url = `${server.origin}${path}?try=${side}-${i}`;
                const t =
                  side === "bare" ? await bareTry(display.display, bareEnv, url, server, path) : await programTry(display.display, services, binaries[side], url, server, path);
                block.tries.push(t);
                process.stderr.write(`${side} ${kind} ${format} ${paceText(factor)} try ${i}: playing ${ms(t.playingMs)} s, first frame ${ms(t.firstFrameMs)} s${SEEK ? `, seek ${ms(t.seekMs)} s` : ""}${t.error ? ` (${t.error.trim()})` : ""}\n`);
              }
            }
          }
        }
      }
    } finally {
      await barePage.close();
    }
    report(blocks, film);
  } finally {
    await display?.stop();
    await services?.close();
    await server?.close();
    tree?.remove();
  }
}

/** The program's WebKit and GStreamer settings on this machine, less its plugin: read off a program started for it. */
async function bareEnvironment(display: string, services: SampleServices): Promise<Record<string, string>> {
  const program = new Program(display, services.env, "film-start-bench-environment");
  try {
    await program.start();
    await (await program.page()).waitFor(SAMPLE_HOME, STEP_MS);
    return webEnvironment(program, { plugin: false });
  } finally {
    await program.dispose();
  }
}

await main();
