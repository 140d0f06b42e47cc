/// <reference types="node" />
// The Movies browser on a 30,000-film line with 1,000 categories, in
// Chromium slowed down 4× (a TV's CPU), the current tree beside a baseline
// build: how soon "all" shows posters once its list is ready, arrow keys
// against a control key in the grid at the top and after 3,000 posters, how
// many poster images were fetched, and how often the titles' parental
// filter ran. See bench/README.md.
import { cpSync } from "node:fs";
import type { ServerResponse } from "node:http";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import type { CDPSession, Page } from "playwright-core";
import { generateCatalogue } from "../tests/fixtures/m3u/generate";
import type { RecordedRequest } from "../tests/fixtures/lib/server";
import { startPanel } from "../tests/fixtures/xtream/server";
import { launchBrowser, startPageServer, testHostUrl, type PageServer } from "../tests/support/browser";
import { baselineName, baselineRef, exportTree, startCorsFront, type BaselineTree, type CorsFront } from "./baseline";
import { ARROWS, chromiumBlock, cycle, gapOption, measureCell, sendKey, type Arrow, type CellResult, type Key, type PageBuild } from "./keyTiming";
import { comparedWith, PAGE_GOALS, printCells } from "./sideBySide";
import { numberOption } from "./support";

const here = dirname(fileURLToPath(import.meta.url));

const FILMS = numberOption("films", 30_000);
const CATEGORIES = numberOption("categories", 1_000);
const THROTTLE = numberOption("throttle", 4);
/** Posters to scroll past before the second cell. */
const SCROLL_POSTERS = numberOption("scroll", 3_000);
const GAP_MS = gapOption(250);
const PAINT_GOAL_MS = 1_000;
/** Down, right, up, left about the poster the block starts on, and back to it. */
const GRID_KEYS: Arrow[] = ["ArrowDown", "ArrowRight", "ArrowDown", "ArrowRight", "ArrowUp", "ArrowLeft", "ArrowUp", "ArrowLeft"];

// A 20 × 30 poster in one colour, as a panel's JPEG or PNG would arrive.
const POSTER_PNG = Buffer.from("iVBORw0KGgoAAAANSUhEUgAAABQAAAAeCAIAAACjcKk8AAAAHklEQVR4nGNwCU0jGzGMah7VPKp5VPOo5lHNw1kzAFwWVccVToK1AAAAAElFTkSuQmCC", "base64");

const fmt = (ms: number | null) => (ms === null ? "-" : ms.toFixed(1));

async function until<T>(read: () => Promise<T>, ok: (v: T) => boolean, what: string, timeoutMs = 120_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const v = await read();
    if (ok(v)) return v;
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}; last seen ${JSON.stringify(v)}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

const ENTER: Key = { key: "Enter", code: 13, x: "Return" };

// A trusted key through the protocol, as the remote's keys arrive; the next
// step waits for the frame after this one.
async function step(cdp: CDPSession, page: Page, key: Key): Promise<void> {
  await sendKey(cdp, key);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
}

const focusedIndex = (page: Page) => page.evaluate(() => window.vodBench.focusedIndex());

interface VodBuild extends PageBuild {
  paintMs: number | null;
  imagesAtTop: number;
  imagesScrolled: number;
  scrolledTo: number;
  rendered: number;
  selector: { lookups: number; filters: number };
}

/** The cell's start: the given poster focused, as the block before it left the grid around it. */
const gridCell = (name: string, poster: (b: VodBuild) => number) => ({
  name,
  arrows: cycle(GRID_KEYS),
  prepare: async (b: VodBuild) => {
    if (!(await b.page.evaluate((i) => window.vodBench.focusPoster(i), poster(b)))) throw new Error(`${b.label}: poster ${poster(b)} is not drawn`);
  },
});

async function main(): Promise<void> {
  const perCategory = Math.ceil(FILMS / CATEGORIES);
  const catalogue = generateCatalogue({ films: FILMS, perCategory });
  const posterRequests: string[] = [];
  const ref = await baselineRef();
  const servers: PageServer[] = [];
  const fronts: CorsFront[] = [];
  let tree: BaselineTree | undefined;
  const current = await startPageServer();
  servers.push(current);
  // Posters come from the panel itself, so that every image request is counted.
  const vodStreams = catalogue.vodStreams.map((r) => ({ ...r, stream_icon: `/poster/${String(r.stream_id)}.png` }));
  const panel = await startPanel({
    corsOrigin: current.origin,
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
    // Each build serves its own copy of the page; the baseline's is built against its own screens.
    const sides: { label: string; pages: PageServer; root: string; panelPort: number }[] = [];
    if (ref !== undefined) {
      tree = await exportTree(ref);
      cpSync(resolve(here, "vod"), join(tree.dir, "bench", "vod"), { recursive: true });
      const pages = await startPageServer();
      servers.push(pages);
      const front = await startCorsFront(panel.port, pages.origin);
      fronts.push(front);
      sides.push({ label: "baseline", pages, root: join(tree.dir, "bench", "vod"), panelPort: front.port });
    }
    sides.push({ label: "current", pages: current, root: resolve(here, "vod"), panelPort: panel.port });

    const builds: VodBuild[] = [];
    for (const side of sides) {
      await side.pages.build({ root: side.root, pages: ["vod.html"] });
      const line = `${testHostUrl("panel", side.panelPort)}get.php?username=bench&password=${panel.password}`;
      const page = await browser.newPage();
      await page.setViewportSize({ width: 1920, height: 1080 });
      const cdp = await browser.context.newCDPSession(page);
      const posters = posterRequests.length;
      await cdp.send("Emulation.setCPUThrottlingRate", { rate: THROTTLE });
      await page.goto(`${side.pages.url("vod.html")}?url=${encodeURIComponent(line)}`);
      await page.waitForSelector("html[data-ready='1']", { state: "attached" });
      // The browser opens on its first category; the focus rests on it. Up to "all".
      await until(() => page.evaluate(() => document.activeElement?.getAttribute("data-cat") ?? ""), (v) => v !== "", "the first focus");
      await page.evaluate(() => window.vodBench.watchAll());
      await step(cdp, page, ARROWS.ArrowUp);
      await step(cdp, page, ENTER);
      const paintMs = await until(() => page.evaluate(() => window.vodBench.allPaintedMs()), (v) => v !== null, '"all" painted');
      await step(cdp, page, ARROWS.ArrowRight);
      await until(() => focusedIndex(page), (i) => i === 0, "the first poster focused");
      await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });
      await page.waitForTimeout(1_000);
      builds.push({ label: side.label, page, cdp, paintMs, imagesAtTop: posterRequests.length - posters, imagesScrolled: 0, scrolledTo: 0, rendered: 0, selector: { lookups: 0, filters: 0 } });
    }

    const block = (b: VodBuild, keys: Key[]) => chromiumBlock(b, keys, THROTTLE, GAP_MS);
    const results: CellResult[] = [await measureCell(builds, gridCell("grid: top", () => 0), block)];

    // Down the grid until the focus is past SCROLL_POSTERS posters.
    for (const b of builds) {
      await b.page.evaluate(() => window.vodBench.focusPoster(0));
      const posters = posterRequests.length;
      await b.cdp.send("Emulation.setCPUThrottlingRate", { rate: THROTTLE });
      for (let i = 0; (await focusedIndex(b.page)) < SCROLL_POSTERS; i++) {
        if (i > SCROLL_POSTERS) throw new Error("the focus stopped moving down the grid");
        await step(b.cdp, b.page, ARROWS.ArrowDown);
      }
      await b.cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });
      b.scrolledTo = await focusedIndex(b.page);
      await b.page.waitForTimeout(1_000);
      b.imagesScrolled = posterRequests.length - posters + b.imagesAtTop;
    }
    results.push(await measureCell(builds, gridCell(`grid: poster ${builds[builds.length - 1].scrolledTo}`, (b) => b.scrolledTo), block));
    for (const b of builds) {
      b.selector = await b.page.evaluate(() => window.vodBench.selector());
      b.rendered = await b.page.evaluate(() => document.querySelectorAll("[data-poster]").length);
    }

    console.log(`Movies browser: ${FILMS} films in ${catalogue.vodCategories.length} categories, Chromium at ${THROTTLE}× CPU throttling, frames on the display clock (60 Hz)`);
    console.log(comparedWith(tree && baselineName(tree)));
    for (const b of builds) {
      console.log(`\n  ${b.label}: "all" painted ${fmt(b.paintMs)} ms after its list was ready (goal ${PAINT_GOAL_MS} ms): ${b.paintMs !== null && b.paintMs <= PAINT_GOAL_MS ? "ok" : "OVER"}`);
      console.log(`  poster images fetched: ${b.imagesAtTop} with the top of the grid shown, ${b.imagesScrolled} after scrolling to poster ${b.scrolledTo} (of ${FILMS}); ${b.rendered} posters rendered now`);
      console.log(`  titles' parental filter: ran ${b.selector.filters} times (once per list loaded) over ${b.selector.lookups} renders of the grid`);
    }
    printCells(`arrow keys in the grid, ${GAP_MS} ms apart, in blocks that take turns between builds`, results, builds.map((b) => b.label), PAGE_GOALS);
  } finally {
    await browser.close();
    for (const s of servers) await s.close();
    for (const f of fronts) await f.close();
    await panel.close();
    tree?.remove();
  }
}

await main();
