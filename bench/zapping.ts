/// <reference types="node" />
// Zapping: time from the play call to the first rendered frame when the
// user switches channels for a long while, through the shared surface
// (playStream) and through a bare player on the same stream, in Chromium and
// in the real program; in the real program also through mpegts.js, the way
// it played TS before, so what the element's own TS costs or saves shows.
// The real program's web process is watched for crashes and for memory
// growth. See bench/README.md.
import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { startMediaServer, type MediaServer } from "../tests/fixtures/media/server";
import { launchBrowser, startPageServer, testHostUrl } from "../tests/support/browser";
import { startDisplay } from "../tests/support/display";
import { InspectorClosed } from "../tests/support/inspector";
import { Program, programPath, residentKiB } from "../tests/support/program";
import { numberOption, option, quantile, sleep } from "./support";

const here = dirname(fileURLToPath(import.meta.url));

/** Switches through the shared surface per series. */
const SWITCHES = numberOption("switches", 300);
/** Only one webview: "chromium" or "webkitgtk". */
const ONLY = option("only");
// Timed switches through the surface per block; one timed bare-player
// switch follows each block: enough bare samples for a steady median
// without doubling the run. Comparing p95s wants 150 or more samples on
// every side: --block=2 gives that in a series of 300.
const BLOCK = numberOption("block", 5);
/** Only some series, by name: "hls", "ts", "alternating". */
const ONLY_SERIES = option("series")?.split(",").map((s) => s.trim());
// How long a channel stays on after its first frame before the next switch.
const SETTLE_MS = 500;
// Resident memory of the web process is read before the first switch and
// then every RSS_EVERY timed switches.
const RSS_EVERY = 100;
// The page gives up on a frame after 20 s; a reply later than this is a
// webview that stopped answering.
const ANSWER_MS = 40_000;
/** The real program's media servers: a documentation address, as the page's guard refuses loopback. */
const MEDIA_HOST = "203.0.113.10";
const PAGE_ORIGIN = "velora://localhost";

// The series: live HLS, live MPEG-TS, and the two in turns (each switch
// then also changes engine).
const SERIES = [
  { name: "hls", exts: ["m3u8"] },
  { name: "ts", exts: ["ts"] },
  { name: "alternating", exts: ["m3u8", "ts"] },
] as const;

/** How a player plays an MPEG-TS address: the element itself (src), or mpegts.js over Media Source. */
type TsBy = "src" | "mpegts";

/** The players timed: the product's surface, the bare player, and mpegts.js beside them where the product left it. */
type Player = "velora" | "bare" | "mse";

// Installed in the page as text: the same code runs in both webviews.
// `product` zaps through playStream on the shared surface; `open` starts the
// same address on an element of the reference player's own: src + play()
// for HLS, and for TS the same or a new mpegts.js player with the engine's
// settings. Each player has its own element, so none inherits another's
// Media Source or pipeline.
const IN_PAGE = `(() => {
  const t = window.__veloraTest;
  const box = (id, left) => {
    let el = document.getElementById(id);
    if (!el) {
      el = document.createElement("div");
      el.id = id;
      el.style.cssText = "position:fixed;top:20px;width:480px;height:270px;z-index:1000;left:" + left + "px";
      document.body.appendChild(el);
    }
    return el;
  };
  const slot = box("zap-slot", 20);
  const element = (id, left) => {
    const host = box(id, left);
    host.replaceChildren();
    const v = document.createElement("video");
    v.muted = true;
    v.autoplay = true;
    v.setAttribute("playsinline", "");
    v.style.cssText = "width:100%;height:100%;background:#000";
    host.appendChild(v);
    return { video: v, lib: null };
  };
  const players = { bare: element("zap-bare", 520), mse: element("zap-mse", 1020) };
  const method = typeof players.bare.video.requestVideoFrameCallback === "function" ? "requestVideoFrameCallback" : "timeupdate/playing";
  const firstFrame = (v, t0) => new Promise((resolve, reject) => {
    let done = false;
    const onTime = (e) => { if (e.type === "playing" || v.currentTime > 0) finish(); };
    const cleanup = () => {
      clearTimeout(timer);
      v.removeEventListener("timeupdate", onTime);
      v.removeEventListener("playing", onTime);
    };
    const finish = () => { if (done) return; done = true; const ms = performance.now() - t0; cleanup(); resolve(ms); };
    const timer = setTimeout(() => { done = true; cleanup(); reject(new Error("no frame within 20 s")); }, 20000);
    if (method === "requestVideoFrameCallback") v.requestVideoFrameCallback(() => finish());
    else { v.addEventListener("timeupdate", onTime); v.addEventListener("playing", onTime); }
  });
  const dropLib = (p) => {
    if (p.lib) {
      try { p.lib.unload(); p.lib.detachMediaElement(); p.lib.destroy(); } catch (e) {}
      p.lib = null;
    }
  };
  const stop = (name) => {
    const p = players[name];
    dropLib(p);
    p.video.pause();
    p.video.removeAttribute("src");
    p.video.load();
  };
  window.__zap = {
    method,
    product(url) {
      const video = t.claimSurface("bench", slot, { muted: true });
      const t0 = performance.now();
      t.playStream(url, (m) => console.error("zap error", m));
      return firstFrame(video, t0);
    },
    open(name, url, tsBy) {
      const p = players[name];
      const t0 = performance.now();
      dropLib(p);
      if (/\\.ts$/.test(url) && tsBy === "mpegts") {
        p.lib = t.mpegts.createPlayer({ type: "mse", isLive: true, url }, t.mpegtsConfig());
        p.lib.attachMediaElement(p.video);
        p.lib.load();
        Promise.resolve(p.lib.play()).catch(() => {});
      } else {
        p.video.src = url;
        p.video.play().catch(() => {});
      }
      return firstFrame(p.video, t0);
    },
    stopProduct() { t.stopStream(); },
    stop,
    stopAll() { t.stopStream(); stop("bare"); stop("mse"); },
  };
  return method;
})()`;

type Evaluate = <T>(expression: string) => Promise<T>;

// One webview under test, with what the driver needs to tell a crash from
// a slow answer, and where each player gets its streams.
interface Webview {
  name: string;
  evaluate: Evaluate;
  /** The media server the surface and the bare player play from, without a final slash. */
  origin: string;
  /** How the bare player plays TS: the way the product does in this webview. */
  bareTs: TsBy;
  /**
   * The media server mpegts.js plays from beside the bare player, answering
   * CORS for the page as mpegts.js needs; none where the product itself
   * plays TS through mpegts.js (the bare player is that already).
   */
  mseOrigin?: string;
  /** Resident memory of the page's web process in KiB, when it can be read. */
  rssKiB(): number | undefined;
  /** Why the last failed call failed, when the web process is gone; undefined for a live, slow one. */
  lost(err: Error): string | undefined;
  /** Brings the page back after a loss; false when it does not come. */
  recover(): Promise<boolean>;
}

interface Result {
  env: string;
  series: string;
  velora: number[];
  bare: number[];
  /** mpegts.js from the server with CORS; empty where it is not timed. */
  mse: number[];
  noFrame: Record<Player, number>;
  /** Web processes that ended during the series, with what was seen. */
  losses: string[];
  /** [switches done, KiB] */
  rss: [number, number | undefined][];
  /** Set when the series could not go on. */
  stopped?: string;
}

// Zaps in blocks that take turns: the surface for BLOCK timed switches, then
// the bare player for one, then (where it is timed) mpegts.js for one, the
// others stopped meanwhile. Each block opens with a switch from a stopped
// element, which has nothing to tear down: it is made (a frame is still
// required) but not timed, so every player is timed only switching away
// from a playing channel. The channel id changes every time so nothing is
// served from a cache. Results fill as they come, so a webview that stops
// answering still leaves what was measured before.
async function measure(view: Webview, series: (typeof SERIES)[number], result: Result): Promise<void> {
  let channel = 0;
  // The kind of stream changes at every switch within a block and the
  // first kind flips from block to block, so the alternating series times
  // every player on as many HLS as TS starts.
  let block = 0;
  const nextUrl = (origin: string, i: number) => `${origin}/live/z/z/${1000 + channel++}.${series.exts[(block + i) % series.exts.length]}`;
  // mpegts.js only where the series has TS: on HLS it would be the bare player again.
  const references: Player[] = view.mseOrigin !== undefined && series.exts.some((e) => e === "ts") ? ["bare", "mse"] : ["bare"];
  const call = (player: Player, target: string) =>
    player === "velora"
      ? `window.__zap.product(${JSON.stringify(target)})`
      : `window.__zap.open(${JSON.stringify(player)}, ${JSON.stringify(target)}, ${JSON.stringify(player === "bare" ? view.bareTs : "mpegts")})`;
  // After a failed call: a lost web process is counted and the page brought
  // back (throws when it does not come back); a live one that showed no
  // picture is counted, not timed.
  const failed = async (player: Player, target: string, err: Error): Promise<void> => {
    const gone = view.lost(err);
    if (gone === undefined) {
      result.noFrame[player] += 1;
      process.stderr.write(`\n${view.name} ${series.name} ${player} ${target}: ${err.message}\n`);
      await view.evaluate("window.__zap.stopAll()").catch(() => undefined);
      return;
    }
    result.losses.push(`${player} ${target}: ${gone}`);
    process.stderr.write(`\n${view.name} ${series.name}: web process lost at ${target}: ${gone}\n`);
    if (!(await view.recover())) throw new Error("the page did not come back");
  };
  // One switch: its time, or undefined when it failed.
  const zap = async (player: Player, i: number): Promise<number | undefined> => {
    const target = nextUrl(player === "mse" ? view.mseOrigin! : view.origin, i);
    try {
      const ms = await view.evaluate<number>(call(player, target));
      process.stderr.write({ velora: ".", bare: "b", mse: "m" }[player]);
      await sleep(SETTLE_MS);
      return ms;
    } catch (err) {
      await failed(player, target, err as Error);
      return undefined;
    }
  };
  const stop = async (player: Player) => {
    await view
      .evaluate(player === "velora" ? "window.__zap.stopProduct()" : `window.__zap.stop(${JSON.stringify(player)})`)
      .catch((err) => failed(player, "stop", err as Error));
  };
  try {
    result.rss.push([0, view.rssKiB()]);
    for (; result.velora.length < SWITCHES; block++) {
      await zap("velora", 0);
      for (let i = 1; i <= BLOCK && result.velora.length < SWITCHES; i++) {
        const ms = await zap("velora", i);
        if (ms === undefined) continue;
        result.velora.push(ms);
        const n = result.velora.length;
        if (n % RSS_EVERY === 0 || n === SWITCHES) result.rss.push([n, view.rssKiB()]);
      }
      await stop("velora");
      for (const player of references) {
        await zap(player, 0);
        const ms = await zap(player, 1);
        if (ms !== undefined) result[player === "bare" ? "bare" : "mse"].push(ms);
        await stop(player);
      }
    }
  } catch (err) {
    result.stopped = (err as Error).message;
  }
}

async function measureAll(view: Webview, out: Result[]): Promise<void> {
  const method = await view.evaluate<string>(IN_PAGE);
  console.error(`${view.name}: first frame by ${method}`);
  for (const series of SERIES.filter((s) => !ONLY_SERIES || ONLY_SERIES.includes(s.name))) {
    const result: Result = { env: view.name, series: series.name, velora: [], bare: [], mse: [], noFrame: { velora: 0, bare: 0, mse: 0 }, losses: [], rss: [] };
    out.push(result);
    await measure(view, series, result);
    process.stderr.write(` ${view.name} ${series.name} done\n`);
    if (result.stopped) return;
  }
}

/** Goals on the surface against the bare player, printed and never asserted. */
const GOALS = {
  median: 1.1,
  p95: 1.5,
} as const;

function print(all: Result[]): void {
  const num = (v: number, w: number) => (Number.isFinite(v) ? v.toFixed(0) : "-").padStart(w);
  const ratio = (v: number, w: number) => (Number.isFinite(v) ? v.toFixed(2) : "-").padStart(w);
  const timed = (label: string) => `${label.padStart(8)}${"median".padStart(8)}${"p95".padStart(7)}`;
  console.log(
    `${"webview".padEnd(10)}${"series".padEnd(12)}${timed("n")}${timed("bare n")}${"med/bare".padStart(10)}${"p95/bare".padStart(10)}` +
      `${timed("mts n")}${"med/mts".padStart(9)}${"no frame".padStart(10)}${"lost".padStart(6)}   goals: median, p95, lost`,
  );
  const verdict = (met: boolean | undefined) => (met === undefined ? "-" : met ? "ok" : "OVER");
  for (const r of all) {
    const [median, p95] = [quantile(r.velora, 0.5), quantile(r.velora, 0.95)];
    const [bareMedian, bareP95] = [quantile(r.bare, 0.5), quantile(r.bare, 0.95)];
    const mseMedian = quantile(r.mse, 0.5);
    const comparable = Number.isFinite(median) && Number.isFinite(bareMedian);
    const goals = [
      comparable ? median <= GOALS.median * bareMedian : undefined,
      comparable ? p95 <= GOALS.p95 * bareP95 : undefined,
      r.losses.length === 0,
    ];
    const row = (values: number[], m: number, p: number) => `${String(values.length).padStart(8)}${num(m, 8)}${num(p, 7)}`;
    console.log(
      `${r.env.padEnd(10)}${r.series.padEnd(12)}${row(r.velora, median, p95)}${row(r.bare, bareMedian, bareP95)}` +
        `${ratio(median / bareMedian, 10)}${ratio(p95 / bareP95, 10)}` +
        `${r.mse.length > 0 || r.noFrame.mse > 0 ? `${row(r.mse, mseMedian, quantile(r.mse, 0.95))}${ratio(median / mseMedian, 9)}` : `${"-".padStart(8)}${"".padStart(15)}${"".padStart(9)}`}` +
        `${`${r.noFrame.velora}+${r.noFrame.bare}${r.mse.length > 0 || r.noFrame.mse > 0 ? `+${r.noFrame.mse}` : ""}`.padStart(10)}${String(r.losses.length).padStart(6)}` +
        `   ${goals.map(verdict).join(", ")}`,
    );
  }
  console.log(
    [
      "",
      "times in ms from the play call to the first frame; n = timed switches; the first columns are the surface (playStream)",
      "bare = a second <video> on the same stream: src + play() for HLS; for TS src + play() in the real program (as its surface),",
      "  a new mpegts.js player with the engine's settings in Chromium; both from a media server that sends no CORS headers in the real program",
      "mts = mpegts.js with the engine's settings on a third <video>, the same streams from a media server that answers CORS for the page",
      "  (the real program's TS before it played TS on the element; HLS switches of the alternating series play through src); med/mts = surface median / mts median",
      "no frame = switches that showed no picture within 20 s (surface+bare[+mts]); lost = web processes lost",
      `goals: median ≤ ${GOALS.median.toFixed(2)} × bare median, p95 ≤ ${GOALS.p95.toFixed(2)} × bare p95, 0 lost; each row says whether it meets them (ok) or not (OVER)`,
    ].join("\n"),
  );
  const withRss = all.filter((r) => r.rss.some(([, kib]) => kib !== undefined));
  if (withRss.length > 0) {
    console.log("\nweb process resident memory (MiB) after N timed switches");
    for (const r of withRss) {
      const points = r.rss.map(([n, kib]) => `${n}: ${kib === undefined ? "-" : (kib / 1024).toFixed(0)}`).join("   ");
      console.log(`${r.env.padEnd(10)}${r.series.padEnd(12)}${points}`);
    }
  }
  for (const r of all) {
    for (const loss of r.losses) console.log(`lost: ${r.env} ${r.series} ${loss}`);
    if (r.stopped) console.log(`stopped: ${r.env} ${r.series}: ${r.stopped}`);
  }
}

async function chromium(out: Result[]): Promise<void> {
  const pages = await startPageServer();
  let media: MediaServer | undefined;
  const browser = await launchBrowser();
  try {
    media = await startMediaServer({ corsOrigin: pages.origin });
    await pages.build({ root: resolve(here, "zapping"), pages: ["zapping.html"], env: { VITE_E2E_HOOKS: "1" } });
    const page = await browser.newPage();
    await page.goto(pages.url("zapping.html"));
    await page.waitForSelector("html[data-ready='1']", { state: "attached" });
    const origin = testHostUrl("media", media.port).replace(/\/$/, "");
    // The surface plays TS through mpegts.js here, as the bare player does.
    const view: Webview = {
      name: "chromium",
      evaluate: (e) => page.evaluate(e),
      origin,
      bareTs: "mpegts",
      rssKiB: () => undefined,
      lost: () => (page.isClosed() ? "the page closed" : undefined),
      recover: async () => false,
    };
    await measureAll(view, out);
  } finally {
    await browser.close();
    await media?.close();
    await pages.close();
  }
}

function kernelLines(): string[] {
  try {
    return execFileSync("dmesg", [], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] }).split("\n");
  } catch {
    return [];
  }
}

// The newest kernel line about a crashed process since line `from`, for the report.
function kernelCrashLine(from: number): string {
  return kernelLines()
    .slice(from)
    .filter((l) => /segfault|general protection|trap/.test(l))
    .slice(-1)
    .join("")
    .trim();
}

async function realProgram(out: Result[]): Promise<void> {
  if (!existsSync(programPath)) {
    console.error(`real program: skipped, ${programPath} is missing`);
    return;
  }
  // The surface and the bare player get no CORS headers, as from IPTV
  // servers; mpegts.js, which fetches from the page, gets them from a
  // second server on the same media.
  let media: MediaServer;
  let corsMedia: MediaServer;
  try {
    media = await startMediaServer({ host: MEDIA_HOST });
  } catch {
    console.error(`real program: skipped, ${MEDIA_HOST} is not here (run through scripts/lib/netns-run.sh)`);
    return;
  }
  try {
    corsMedia = await startMediaServer({ host: MEDIA_HOST, corsOrigin: PAGE_ORIGIN });
  } catch (err) {
    await media.close();
    throw err;
  }
  const kernelFrom = kernelLines().length;
  const screen = await startDisplay("1920x1080");
  const program = new Program(screen.display, {}, "zapping-bench");
  try {
    await program.start();
    let page = await program.page();
    if (!(await page.evaluate<boolean>("typeof window.__veloraTest === 'object'"))) {
      console.error("real program: skipped, its bundle has no test hook (npm run build:e2e, then cmake --preset e2e -S host && cmake --build build/host-e2e)");
      return;
    }
    let webProcess = program.webProcesses()[0];
    const alive = (pid: number | undefined) => pid !== undefined && residentKiB(pid) !== undefined;
    const view: Webview = {
      name: "webkitgtk",
      origin: media.origin,
      bareTs: "src",
      mseOrigin: corsMedia.origin,
      async evaluate<T>(e: string): Promise<T> {
        let timer: ReturnType<typeof setTimeout> | undefined;
        const silent = new Promise<never>((_, fail) => {
          timer = setTimeout(() => fail(new Error(`the program did not answer within ${ANSWER_MS / 1000} s: ${e}`)), ANSWER_MS);
        });
        try {
          return await Promise.race([page.evaluate<T>(e, ANSWER_MS - 5_000), silent]);
        } finally {
          clearTimeout(timer);
        }
      },
      rssKiB: () => (webProcess === undefined ? undefined : residentKiB(webProcess)),
      // Slow and crashed look alike from the page's side (no answer); the
      // process itself, the inspector and the program's log tell them apart.
      lost(err) {
        const signs: string[] = [];
        if (!alive(webProcess)) signs.push(`web process ${webProcess} gone`);
        if (err instanceof InspectorClosed || page.closed) signs.push("inspector closed");
        const logged = program.log().split("\n").filter((l) => l.includes("[webview] web process ended")).pop();
        if (signs.length === 0) return undefined;
        if (logged) signs.push(`log: ${logged}`);
        const kernel = kernelCrashLine(kernelFrom);
        if (kernel) signs.push(`kernel: ${kernel}`);
        return signs.join("; ");
      },
      async recover() {
        try {
          page = await program.reconnect();
          await page.evaluate(IN_PAGE);
          webProcess = program.webProcesses()[0];
          return true;
        } catch {
          return false;
        }
      },
    };
    await measureAll(view, out).catch((err) => console.error(`\nwebkitgtk: stopped early, ${(err as Error).message}`));
  } finally {
    await program.dispose();
    await screen.stop();
    await media.close();
    await corsMedia.close();
  }
}

const results: Result[] = [];
if (ONLY !== "webkitgtk") await chromium(results);
if (ONLY !== "chromium") await realProgram(results);
print(results);
