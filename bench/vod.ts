/// <reference types="node" />
// The Movies browser on a 30,000-film line with 1,000 categories, in
// Chromium slowed down 4× (a TV's CPU): how soon "all" shows posters once its
// list is ready, key-to-frame times of the arrow keys in the grid at the top
// and after 3,000 posters, how many poster images were fetched, and how often
// the titles' parental filter ran. See bench/README.md.
import type { ServerResponse } from "node:http";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import type { CDPSession, Page } from "playwright-core";
import { generateCatalogue } from "../tests/fixtures/m3u/generate";
import type { RecordedRequest } from "../tests/fixtures/lib/server";
import { startPanel } from "../tests/fixtures/xtream/server";
import { launchBrowser, startPageServer, testHostUrl } from "../tests/support/browser";
import { numberOption, quantile } from "./support";

const here = dirname(fileURLToPath(import.meta.url));

const FILMS = numberOption("films", 30_000);
const CATEGORIES = numberOption("categories", 1_000);
const THROTTLE = numberOption("throttle", 4);
/** Posters to scroll past before the second round of keys. */
const SCROLL_POSTERS = numberOption("scroll", 3_000);
/** Keys timed in each round. */
const KEYS = numberOption("keys", 60);
// Goals the run is judged against.
const PAINT_GOAL_MS = 1_000;
const KEY_P95_GOAL_MS = 16;

// A 20 × 30 poster in one colour, as a panel's JPEG or PNG would arrive.
const POSTER_PNG = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAABQAAAAeCAIAAACjcKk8AAAAHklEQVR4nGNwCU0jGzGMah7VPKp5VPOo5lHNw1kzAFwWVccVToK1AAAAAElFTkSuQmCC", "base64");

const fmt = (ms: number) => ms.toFixed(1);

async function until<T>(read: () => Promise<T>, ok: (v: T) => boolean, what: string, timeoutMs = 120_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const v = await read();
    if (ok(v)) return v;
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}; last seen ${JSON.stringify(v)}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// A trusted key through the protocol, as the remote's keys arrive; the next
// key waits for the frame after this one.
async function key(cdp: CDPSession, page: Page, name: "ArrowRight" | "ArrowLeft" | "ArrowUp" | "ArrowDown" | "Enter"): Promise<void> {
  const codes = { ArrowLeft: 37, ArrowUp: 38, ArrowRight: 39, ArrowDown: 40, Enter: 13 } as const;
  const base = { key: name, code: name, windowsVirtualKeyCode: codes[name], nativeVirtualKeyCode: codes[name] };
  await cdp.send("Input.dispatchKeyEvent", { type: "rawKeyDown", ...base });
  await cdp.send("Input.dispatchKeyEvent", { type: "keyUp", ...base });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

const keyTimes = (page: Page) => page.evaluate(() => window.vodBench.keyTimes.splice(0));
const focusedIndex = (page: Page) => page.evaluate(() => window.vodBench.focusedIndex());

/** A round of keys that moves about the grid around the focused poster: down, right, up, left. */
async function keyRound(cdp: CDPSession, page: Page): Promise<number[]> {
  await keyTimes(page);
  const pattern = ["ArrowDown", "ArrowRight", "ArrowDown", "ArrowRight", "ArrowUp", "ArrowLeft", "ArrowUp", "ArrowLeft"] as const;
  for (let i = 0; i < KEYS; i++) await key(cdp, page, pattern[i % pattern.length]);
  return keyTimes(page);
}

async function main(): Promise<void> {
  const perCategory = Math.ceil(FILMS / CATEGORIES);
  const catalogue = generateCatalogue({ films: FILMS, perCategory });
  const posterRequests: string[] = [];
  const pages = await startPageServer();
  // Posters come from the panel itself, so that every image request is counted.
  const vodStreams = catalogue.vodStreams.map((r) => ({ ...r, stream_icon: `/poster/${String(r.stream_id)}.png` }));
  const panel = await startPanel({
    corsOrigin: pages.origin,
    data: { vodCategories: catalogue.vodCategories, vodStreams },
    routes: [
      {
        method: "GET",
        path: /^\/poster\//,
        handler: (req: RecordedRequest, res: ServerResponse) => {
          posterRequests.push(req.path);
          res.writeHead(200, { "content-type": "image/png", "content-length": POSTER_PNG.length, "cache-control": "no-store" });
          res.end(POSTER_PNG);
        },
      },
    ],
  });
  const browser = await launchBrowser();
  try {
    await pages.build({ root: resolve(here, "vod"), pages: ["vod.html"] });
    const line = `${testHostUrl("panel", panel.port)}get.php?username=bench&password=${panel.password}`;
    const page = await browser.newPage();
    await page.setViewportSize({ width: 1920, height: 1080 });
    const cdp = await browser.context.newCDPSession(page);
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: THROTTLE });
    await page.goto(`${pages.url("vod.html")}?url=${encodeURIComponent(line)}`);
    await page.waitForSelector("html[data-ready='1']", { state: "attached" });

    // The browser opens on its first category; the focus rests on it. Up to "all".
    await until(() => page.evaluate(() => document.activeElement?.getAttribute("data-cat") ?? ""), (v) => v !== "", "the first focus");
    await page.evaluate(() => window.vodBench.watchAll());
    await key(cdp, page, "ArrowUp");
    await key(cdp, page, "Enter");
    const paintMs = await until(() => page.evaluate(() => window.vodBench.allPaintedMs()), (v) => v !== null, '"all" painted');
    await key(cdp, page, "ArrowRight");
    await until(() => focusedIndex(page), (i) => i === 0, "the first poster focused");
    await page.waitForTimeout(1_000);
    const imagesAtTop = posterRequests.length;
    const atTop = await keyRound(cdp, page);

    // Down the grid until the focus is past SCROLL_POSTERS posters.
    for (let i = 0; (await focusedIndex(page)) < SCROLL_POSTERS; i++) {
      if (i > SCROLL_POSTERS) throw new Error("the focus stopped moving down the grid");
      await key(cdp, page, "ArrowDown");
    }
    const scrolledTo = await focusedIndex(page);
    await page.waitForTimeout(1_000);
    const imagesScrolled = posterRequests.length;
    const afterScroll = await keyRound(cdp, page);
    const selector = await page.evaluate(() => window.vodBench.selector());
    const rendered = await page.evaluate(() => document.querySelectorAll("[data-poster]").length);

    const p95Top = quantile(atTop, 0.95);
    const p95Scrolled = quantile(afterScroll, 0.95);
    const verdict = (ok: boolean) => (ok ? "ok" : "OVER");
    console.log(`Movies browser: ${FILMS} films in ${catalogue.vodCategories.length} categories, Chromium at ${THROTTLE}× CPU throttling`);
    console.log(`  "all" painted ${fmt(paintMs)} ms after its list was ready (goal ${PAINT_GOAL_MS} ms): ${verdict(paintMs <= PAINT_GOAL_MS)}`);
    console.log(`  arrow keys at the top: median ${fmt(quantile(atTop, 0.5))} ms, p95 ${fmt(p95Top)} ms over ${atTop.length} keys (goal p95 < ${KEY_P95_GOAL_MS} ms): ${verdict(p95Top < KEY_P95_GOAL_MS)}`);
    console.log(`  arrow keys at poster ${scrolledTo}: median ${fmt(quantile(afterScroll, 0.5))} ms, p95 ${fmt(p95Scrolled)} ms over ${afterScroll.length} keys: ${verdict(p95Scrolled < KEY_P95_GOAL_MS)}`);
    console.log(`  poster images fetched: ${imagesAtTop} with the top of the grid shown, ${imagesScrolled} after scrolling to poster ${scrolledTo} (of ${FILMS}); ${rendered} posters rendered now`);
    console.log(`  titles' parental filter: ran ${selector.filters} times (once per list loaded) over ${selector.lookups} renders of the grid`);
  } finally {
    await browser.close();
    await pages.close();
    await panel.close();
  }
}

await main();
