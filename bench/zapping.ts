/// <reference types="node" />
// Zapping: time from the play call to the first rendered frame when the
// user switches channels for a long while, through the shared surface
// (playStream) and through a bare player on the same stream, in Chromium and
// in the real program; the real program's web process is watched for
// crashes and for memory growth. See bench/README.md.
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
// without doubling the run.
const BLOCK = 5;
// How long a channel stays on after its first frame before the next switch.
const SETTLE_MS = 500;
// Resident memory of the web process is read before the first switch and
// then every RSS_EVERY timed switches.
const RSS_EVERY = 100;
// The page gives up on a frame after 20 s; a reply later than this is a
// webview that stopped answering.
const ANSWER_MS = 40_000;

// The series: live HLS, live MPEG-TS, and the two in turns (each switch
// then also changes engine).
const SERIES = [
  { name: "hls", exts: ["m3u8"] },
  { name: "ts", exts: ["ts"] },
  { name: "alternating", exts: ["m3u8", "ts"] },
] as const;

// Installed in the page as text: the same code runs in both webviews.
// `product` zaps through playStream on the shared surface; `bare` opens the
// same address on a second element of its own: src + play() for HLS, a new
// mpegts.js player with the engine's settings for TS.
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
  const bareVideo = document.createElement("video");
  bareVideo.muted = true;
  bareVideo.autoplay = true;
  bareVideo.setAttribute("playsinline", "");
  bareVideo.style.cssText = "width:100%;height:100%;background:#000";
  box("zap-bare", 520).appendChild(bareVideo);
  let barePlayer = null;
  const method = typeof bareVideo.requestVideoFrameCallback === "function" ? "requestVideoFrameCallback" : "timeupdate/playing";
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
  const stopBare = () => {
    if (barePlayer) {
      try { barePlayer.unload(); barePlayer.detachMediaElement(); barePlayer.destroy(); } catch (e) {}
      barePlayer = null;
    }
    bareVideo.pause();
    bareVideo.removeAttribute("src");
    bareVideo.load();
  };
  window.__zap = {
    method,
    product(url) {
      const video = t.claimSurface("bench", slot, { muted: true });
      const t0 = performance.now();
      t.playStream(url, (m) => console.error("zap error", m));
      return firstFrame(video, t0);
    },
    bare(url) {
      const t0 = performance.now();
      if (/\\.ts$/.test(url)) {
        if (barePlayer) { try { barePlayer.unload(); barePlayer.detachMediaElement(); barePlayer.destroy(); } catch (e) {} }
        barePlayer = t.mpegts.createPlayer({ type: "mse", isLive: true, url }, t.mpegtsConfig());
        barePlayer.attachMediaElement(bareVideo);
        barePlayer.load();
        Promise.resolve(barePlayer.play()).catch(() => {});
      } else {
        bareVideo.src = url;
        bareVideo.play().catch(() => {});
      }
      return firstFrame(bareVideo, t0);
    },
    stopProduct() { t.stopStream(); },
    stopBare,
  };
  return method;
})()`;

type Evaluate = <T>(expression: string) => Promise<T>;

// One webview under test, with what the driver needs to tell a crash from
// a slow answer.
interface Webview {
  name: string;
  evaluate: Evaluate;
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
  noFrame: { velora: number; bare: number };
  /** Web processes that ended during the series, with what was seen. */
  losses: string[];
  /** [switches done, KiB] */
  rss: [number, number | undefined][];
  /** Set when the series could not go on. */
  stopped?: string;
}

// Zaps in blocks that take turns: the surface for BLOCK timed switches, then
// the bare player for one, the other stopped meanwhile. Each block opens
// with a switch from a stopped element, which has nothing to tear down: it
// is made (a frame is still required) but not timed, so both players are
// timed only switching away from a playing channel. The channel id changes
// every time so nothing is served from a cache. Results fill as they come,
// so a webview that stops answering still leaves what was measured before.
async function measure(view: Webview, series: (typeof SERIES)[number], result: Result, origin: string): Promise<void> {
  let channel = 0;
  // The kind of stream changes at every switch within a block and the
  // first kind flips from block to block, so the alternating series times
  // both players on as many HLS as TS starts.
  let block = 0;
  const nextUrl = (i: number) => `${origin}/live/z/z/${1000 + channel++}.${series.exts[(block + i) % series.exts.length]}`;
  // After a failed call: a lost web process is counted and the page brought
  // back (throws when it does not come back); a live one that showed no
  // picture is counted, not timed.
  const failed = async (player: "velora" | "bare", target: string, err: Error): Promise<void> => {
    const gone = view.lost(err);
    if (gone === undefined) {
      result.noFrame[player] += 1;
      process.stderr.write(`\n${view.name} ${series.name} ${player} ${target}: ${err.message}\n`);
      await view.evaluate("(window.__zap.stopProduct(), window.__zap.stopBare())").catch(() => undefined);
      return;
    }
    result.losses.push(`${player} ${target}: ${gone}`);
    process.stderr.write(`\n${view.name} ${series.name}: web process lost at ${target}: ${gone}\n`);
    if (!(await view.recover())) throw new Error("the page did not come back");
  };
  // One switch: its time, or undefined when it failed.
  const zap = async (player: "velora" | "bare", i: number): Promise<number | undefined> => {
    const target = nextUrl(i);
    try {
      const ms = await view.evaluate<number>(`window.__zap.${player === "velora" ? "product" : "bare"}(${JSON.stringify(target)})`);
      process.stderr.write(player === "velora" ? "." : "b");
      await sleep(SETTLE_MS);
      return ms;
    } catch (err) {
      await failed(player, target, err as Error);
      return undefined;
    }
  };
  const stop = async (player: "velora" | "bare") => {
    await view
      .evaluate(player === "velora" ? "window.__zap.stopProduct()" : "window.__zap.stopBare()")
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
      await zap("bare", 0);
      const ms = await zap("bare", 1);
      if (ms !== undefined) result.bare.push(ms);
      await stop("bare");
    }
  } catch (err) {
    result.stopped = (err as Error).message;
  }
}

async function measureAll(view: Webview, origin: string, out: Result[]): Promise<void> {
  const method = await view.evaluate<string>(IN_PAGE);
  console.error(`${view.name}: first frame by ${method}`);
  for (const series of SERIES) {
    const result: Result = { env: view.name, series: series.name, velora: [], bare: [], noFrame: { velora: 0, bare: 0 }, losses: [], rss: [] };
    out.push(result);
    await measure(view, series, result, origin);
    process.stderr.write(` ${view.name} ${series.name} done\n`);
    if (result.stopped) return;
  }
}

function print(all: Result[]): void {
  const num = (v: number, w = 9) => (Number.isFinite(v) ? v.toFixed(0) : "-").padStart(w);
  const ratio = (v: number) => (Number.isFinite(v) ? v.toFixed(2) : "-").padStart(9);
  console.log(
    `${"webview".padEnd(10)}${"series".padEnd(12)}${"n".padStart(4)}${"median".padStart(8)}${"p95".padStart(7)}` +
      `${"bare n".padStart(8)}${"median".padStart(8)}${"p95".padStart(7)}${"med/bare".padStart(10)}${"p95/med".padStart(9)}${"no frame".padStart(10)}${"lost".padStart(6)}`,
  );
  for (const r of all) {
    const median = quantile(r.velora, 0.5);
    const bareMedian = quantile(r.bare, 0.5);
    console.log(
      `${r.env.padEnd(10)}${r.series.padEnd(12)}${String(r.velora.length).padStart(4)}${num(median, 8)}${num(quantile(r.velora, 0.95), 7)}` +
        `${String(r.bare.length).padStart(8)}${num(bareMedian, 8)}${num(quantile(r.bare, 0.95), 7)} ${ratio(median / bareMedian)}${ratio(quantile(r.velora, 0.95) / median)}` +
        `${`${r.noFrame.velora}+${r.noFrame.bare}`.padStart(10)}${String(r.losses.length).padStart(6)}`,
    );
  }
  console.log("\ntimes in ms; goals: med/bare within 1.10, p95/med within 1.50, no frame 0 (surface+bare), lost 0");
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
    const view: Webview = {
      name: "chromium",
      evaluate: (e) => page.evaluate(e),
      rssKiB: () => undefined,
      lost: () => (page.isClosed() ? "the page closed" : undefined),
      recover: async () => false,
    };
    await measureAll(view, origin, out);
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
  let media: MediaServer;
  try {
    media = await startMediaServer({ host: "203.0.113.10", corsOrigin: "velora://localhost" });
  } catch {
    console.error("real program: skipped, 203.0.113.10 is not here (run through scripts/lib/netns-run.sh)");
    return;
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
    await measureAll(view, media.origin, out).catch((err) => console.error(`\nwebkitgtk: stopped early, ${(err as Error).message}`));
  } finally {
    await program.dispose();
    await screen.stop();
    await media.close();
  }
}

const results: Result[] = [];
if (ONLY !== "webkitgtk") await chromium(results);
if (ONLY !== "chromium") await realProgram(results);
print(results);
