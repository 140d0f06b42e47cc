/// <reference types="node" />
// Zapping: time from the play call to the first rendered frame, through the
// shared surface (playStream) and through a bare player on the same stream,
// in Chromium and in the real program. See bench/README.md.
import { existsSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { startMediaServer, type MediaServer } from "../tests/fixtures/media/server";
import { launchBrowser, startPageServer, testHostUrl } from "../tests/support/browser";
import { startDisplay } from "../tests/support/display";

const here = dirname(fileURLToPath(import.meta.url));
// The program's test support finds the binary from __dirname, which vitest
// provides and plain ES modules do not.
(globalThis as { __dirname?: string }).__dirname = resolve(here, "../tests/support");
const { Program, programPath } = await import("../tests/support/program");

const arg = (name: string, fallback: number) => {
  const hit = process.argv.find((a) => a.startsWith(`--${name}=`));
  return hit ? Number(hit.slice(name.length + 3)) : fallback;
};
const SWITCHES = arg("switches", 20);
const BLOCK = 5;
const SETTLE_MS = 500;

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
    stop() { t.stopStream(); stopBare(); },
  };
  return method;
})()`;

type Evaluate = <T>(expression: string) => Promise<T>;
type Series = { env: string; stream: string; player: string; ms: number[]; missed: number };

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

// Blocks of switches, product and bare in turns (the order flips every
// block), two channels alternating so every switch is a real change.
// Series go into `out` as they fill, so a webview that stops answering
// still leaves what was measured before it.
async function measure(env: string, evaluate: Evaluate, origin: string, out: Series[]): Promise<Series[]> {
  const method = await evaluate<string>(IN_PAGE);
  console.error(`${env}: first frame by ${method}`);
  for (const [stream, ext] of [["hls", "m3u8"], ["ts", "ts"]] as const) {
    const runs = { velora: [] as number[], bare: [] as number[] };
    const missed = { velora: 0, bare: 0 };
    out.push({ env, stream, player: "velora", ms: runs.velora, missed: 0 }, { env, stream, player: "bare", ms: runs.bare, missed: 0 });
    const [mine, theirs] = out.slice(-2);
    let channel = 0;
    for (let block = 0; runs.velora.length + missed.velora < SWITCHES || runs.bare.length + missed.bare < SWITCHES; block++) {
      const order = block % 2 === 0 ? (["velora", "bare"] as const) : (["bare", "velora"] as const);
      for (const player of order) {
        for (let i = 0; i < BLOCK && runs[player].length + missed[player] < SWITCHES; i++) {
          // A new pair of channel ids per block keeps caches from carrying over.
          const url = `${origin}/live/z/z/${1000 + channel++}.${ext}`;
          const call = player === "velora" ? "product" : "bare";
          try {
            runs[player].push(await evaluate<number>(`window.__zap.${call}(${JSON.stringify(url)})`));
            process.stderr.write(".");
          } catch (err) {
            // A switch that shows no picture is counted, not timed.
            missed[player] += 1;
            mine.missed = missed.velora;
            theirs.missed = missed.bare;
            if ((err as Error).message.startsWith("the program did not answer")) throw err;
            process.stderr.write(`\n${env} ${stream} ${player} ${url}: ${(err as Error).message}\n`);
            await evaluate("window.__zap.stop()");
          }
          await sleep(SETTLE_MS);
        }
        await evaluate("window.__zap.stop()");
      }
    }
    process.stderr.write(` ${env} ${stream} done\n`);
  }
  return out;
}

function quantile(values: number[], q: number): number {
  if (values.length === 0) return NaN;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1))];
}

function print(all: Series[]): void {
  const pad = (s: string, n: number) => s.padEnd(n);
  const num = (v: number) => v.toFixed(1).padStart(9);
  console.log(`${pad("webview", 10)}${pad("stream", 8)}${pad("player", 8)}${"n".padStart(4)}${"median ms".padStart(11)}${"p95 ms".padStart(9)}${"no frame".padStart(10)}`);
  for (const s of all) {
    console.log(`${pad(s.env, 10)}${pad(s.stream, 8)}${pad(s.player, 8)}${String(s.ms.length).padStart(4)}  ${num(quantile(s.ms, 0.5))}${num(quantile(s.ms, 0.95))}${String(s.missed).padStart(10)}`);
  }
  console.log("\nvelora / bare (goal: within 1.10)");
  for (const s of all.filter((x) => x.player === "velora")) {
    const bare = all.find((x) => x.env === s.env && x.stream === s.stream && x.player === "bare")!;
    const r = (q: number) => (quantile(s.ms, q) / quantile(bare.ms, q)).toFixed(2);
    console.log(`${pad(s.env, 10)}${pad(s.stream, 8)}median ${r(0.5)}   p95 ${r(0.95)}`);
  }
}

async function chromium(): Promise<Series[]> {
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
    return await measure("chromium", (e) => page.evaluate(e), origin, []);
  } finally {
    await browser.close();
    await media?.close();
    await pages.close();
  }
}

async function realProgram(): Promise<Series[]> {
  if (!existsSync(programPath)) {
    console.error("real program: skipped, build/host-e2e/velora-player is missing");
    return [];
  }
  let media: MediaServer;
  try {
    media = await startMediaServer({ host: "203.0.113.10", corsOrigin: "velora://localhost" });
  } catch {
    console.error("real program: skipped, 203.0.113.10 is not here (run through scripts/lib/netns-run.sh)");
    return [];
  }
  const screen = await startDisplay("1920x1080");
  const program = new Program(screen.display);
  try {
    await program.start();
    const page = await program.page();
    if (!(await page.evaluate<boolean>("typeof window.__veloraTest === 'object'"))) {
      console.error("real program: skipped, its bundle has no test hook (npm run build:e2e, then cmake --preset e2e -S host && cmake --build build/host-e2e)");
      return [];
    }
    // The page gives up on a frame after 20 s; this covers a reply that never comes.
    const evaluate = async <T>(e: string): Promise<T> => {
      let timer: ReturnType<typeof setTimeout> | undefined;
      const silent = new Promise<never>((_, fail) => {
        timer = setTimeout(() => fail(new Error(`the program did not answer: ${e}`)), 40_000);
      });
      try {
        return await Promise.race([page.evaluate<T>(e, 30_000), silent]);
      } finally {
        clearTimeout(timer);
      }
    };
    const out: Series[] = [];
    try {
      await measure("webkitgtk", evaluate, media.origin, out);
    } catch (err) {
      console.error(`\nwebkitgtk: stopped early, ${(err as Error).message}`);
    }
    return out;
  } finally {
    await program.dispose();
    await screen.stop();
    await media.close();
  }
}

const results = [...(await chromium()), ...(await realProgram())];
print(results);
