/// <reference types="node" />
// Live TV on a line of 200,000 channels in 2,000 groups, in Chromium with the
// CPU slowed four times (a TV's speed), the current tree beside a baseline
// build: the time from the catalogue's answer to the first channel rows on
// screen, arrow keys against a control key at the top, middle and end of the
// group column and of the all-channels list, without and with a live MPEG-TS
// preview playing, what a frame costs with nothing pressed, and the heap. See
// bench/README.md.
import type { CDPSession, Page } from "playwright-core";
import { generateCatalogue } from "../tests/fixtures/m3u/generate";
import { startMediaPanel } from "../tests/fixtures/sample/mediaPanel";
import { startAppBuilds } from "./baseline";
import { isTask, sameThread, spansOf, traced } from "./chromeTrace";
import { chromiumBlock, gapOption, measureCell, PROBE, type CellResult, type PageBuild } from "./keyTiming";
import { LIVE_PAGE, liveCells, prepareScript, STOP_PREVIEW, type LiveCell } from "./liveTv";
import { comparedWith, PAGE_GOALS, printCells } from "./sideBySide";
import { flag, numberOption, sleep } from "./support";

const CHANNELS = numberOption("channels", 200_000);
const GROUPS = numberOption("groups", 2_000);
const RATE = numberOption("rate", 4);
const GAP_MS = gapOption(250);
/**
 * Frames on the display's clock unless asked: then each key-to-frame time
 * holds the wait for the next vsync (up to 16.7 ms, whatever the page does),
 * which the main-thread time leaves out.
 */
const FREE_FRAMES = flag("free-frames");
/**
 * The focus ring's colour animation repaints the focused element on every
 * frame; `--still-ring` stops it during the key runs, to see the keys alone.
 * Its cost per frame is printed either way.
 */
const ANIMATED_RING = !flag("still-ring");
const GOAL_ROWS_MS = 1000;

const APP_KEY = "vlr_bench_live_0a1b2c3d";
const USER = "bench";

interface LiveBuild extends PageBuild {
  /** The preview's stream as this build's page reaches the panel. */
  stream: string;
}

interface Extras {
  rows: [string, number][];
  heapOpen: number;
  heapEnd: number;
  groupRows: number;
  groupsTotal: number;
  allCount: number;
  drawn: number;
  elements: number;
  frames: [string, string, FrameCost][];
}

const MB = (bytes: number) => (bytes / 1024 / 1024).toFixed(1) + " MB";

function ring(page: Page, animated: boolean): Promise<void> {
  return page.evaluate((on) => {
    let still = document.getElementById("bench-still-ring");
    if (on) return void still?.remove();
    still ??= Object.assign(document.createElement("style"), { id: "bench-still-ring", textContent: "[data-sn]:focus { animation: none !important; }" });
    document.head.appendChild(still);
  }, animated);
}

interface FrameCost {
  fps: number;
  ms: number;
  busy: number;
}

const IDLE_MARK = "velora-bench:idle";

/**
 * While nothing is pressed, from a 2 s trace of the page's main thread
 * (named by a mark the page leaves): frames a second, the rendering time of
 * one, and the share of the thread's time spent on anything at all
 * (rendering, timers, the preview's demuxing).
 */
async function frameCost(page: Page, cdp: CDPSession): Promise<FrameCost> {
  const events = await traced(cdp, async () => {
    await page.evaluate((mark) => performance.mark(mark), IDLE_MARK);
    await sleep(2000);
  });
  const mark = events.find((e) => e.name === IDLE_MARK);
  if (!mark) throw new Error("the trace lacks the page's mark");
  const spans = spansOf(events).filter((e) => sameThread(e, mark));
  const frames = spans.filter((e) => e.name === "PrePaint").length;
  const STAGES = new Set(["UpdateLayoutTree", "Layout", "PrePaint", "Paint", "Layerize"]);
  const us = spans.filter((e) => STAGES.has(e.name)).reduce((a, e) => a + (e.dur ?? 0), 0);
  const busyUs = spans.filter(isTask).reduce((a, e) => a + (e.dur ?? 0), 0);
  return { fps: frames / 2, ms: frames ? us / 1000 / frames : 0, busy: busyUs / 1000 / 2000 };
}

/** Catalogue answer to the first rows on screen: cold (the channels fetched and parsed first), then warm. */
async function rowsTimes({ page, cdp }: PageBuild): Promise<[string, number][]> {
  const times: [string, number][] = [];
  for (const run of ["cold", "warm"]) {
    await page.evaluate(() => performance.clearMarks());
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: RATE });
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => performance.getEntriesByName("velora:live-rows-painted").length > 0, undefined, { timeout: 300_000 });
    const ms = await page.evaluate(() => {
      const ready = performance.getEntriesByName("velora:live-lists-ready")[0];
      const painted = performance.getEntriesByName("velora:live-rows-painted")[0];
      return painted.startTime - ready.startTime;
    });
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });
    times.push([run, ms]);
    if (run === "cold") {
      await page.keyboard.press("Backspace");
      await page.locator("[data-route=home]").waitFor();
      await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Live TV");
    }
  }
  await page.waitForFunction(() => !!document.querySelector('[data-list="groups"] [data-sn-autofocus]') && document.activeElement?.hasAttribute("data-group"));
  return times;
}

async function main(): Promise<void> {
  const perCategory = Math.ceil(CHANNELS / GROUPS);
  console.error(`generating ${CHANNELS} channels in ${Math.ceil(CHANNELS / perCategory)} groups…`);
  const generated = generateCatalogue({ live: CHANNELS, perCategory });
  const started = await startAppBuilds({
    appKey: APP_KEY,
    env: { VITE_E2E_HOOKS: "1" },
    panel: (origin) => startMediaPanel({ corsOrigin: origin, data: { liveCategories: generated.liveCategories, liveStreams: generated.liveStreams } }),
    browserArgs: FREE_FRAMES ? ["--disable-frame-rate-limit", "--disable-gpu-vsync"] : [],
  });
  const password = started.panel.panel.password;
  try {
    const builds: LiveBuild[] = [];
    const extras = new Map<string, Extras>();
    for (const { label, app, panelUrl } of started.builds) {
      const { page, cdp } = await app.newPage({
        playlists: [{ id: 1, name: "Bench", url: `${panelUrl}get.php?username=${USER}&password=${password}`, type: "xc" }],
        seed: { local: { playback_prefs: JSON.stringify({ streamFormat: "ts" }) } },
      });
      await app.home(page, 30_000);
      await ring(page, ANIMATED_RING);
      await page.evaluate(LIVE_PAGE);
      await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Live TV");
      const build = { label, page, cdp, stream: `${panelUrl}live/u/p/2.ts` };
      const rows = await rowsTimes(build);
      process.stderr.write(`${label}: rows on screen ${rows.map(([run, ms]) => `${run} ${ms.toFixed(0)} ms`).join(", ")}\n`);
      await cdp.send("HeapProfiler.collectGarbage");
      extras.set(label, {
        rows,
        heapOpen: await page.evaluate<number>("window.__bench.heap()"),
        groupRows: await page.evaluate<number>("window.__bench.rows('groups')"),
        groupsTotal: await page.evaluate<number>("window.__bench.offered('groups')"),
        allCount: 0,
        heapEnd: 0,
        drawn: 0,
        elements: 0,
        frames: [],
      });
      await page.evaluate(PROBE);
      builds.push(build);
    }

    const results: CellResult[] = [];
    const measure = async (cell: LiveCell) =>
      results.push(
        await measureCell(builds, { ...cell, prepare: (b) => b.page.evaluate(prepareScript(cell, b.stream)).then(() => undefined), finish: (b) => b.page.evaluate(STOP_PREVIEW).then(() => undefined) }, (b, keys) =>
          chromiumBlock(b, keys, RATE, GAP_MS),
        ),
      );
    for (const cell of liveCells("groups")) await measure(cell);
    for (const b of builds) {
      await b.page.evaluate("window.__bench.openAll()");
      extras.get(b.label)!.allCount = await b.page.evaluate<number>("window.__bench.allCount()");
    }
    for (const cell of liveCells("channels")) await measure(cell);

    for (const { label, page, cdp, stream } of builds) {
      const e = extras.get(label)!;
      // What a frame costs the page's thread while nothing is pressed, with
      // the focus on a channel row: the ring's animation and the preview.
      for (const preview of ["none", "live TS"]) {
        await page.evaluate(`window.__bench.preview(${preview === "none" ? "null" : JSON.stringify(stream)})`);
        for (const animated of [true, false]) {
          await ring(page, animated);
          await cdp.send("Emulation.setCPUThrottlingRate", { rate: RATE });
          e.frames.push([animated ? "animated" : "still", preview, await frameCost(page, cdp)]);
          await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });
        }
      }
      await ring(page, ANIMATED_RING);
      await page.evaluate(STOP_PREVIEW);
      await cdp.send("HeapProfiler.collectGarbage");
      e.heapEnd = await page.evaluate<number>("window.__bench.heap()");
      e.drawn = await page.evaluate<number>("window.__bench.rows('channels')");
      e.elements = await page.evaluate<number>("window.__bench.elements()");
    }

    const first = extras.get("current")!;
    console.log(
      `Live TV: ${CHANNELS} channels in ${first.groupsTotal - 2} groups (${first.allCount} under all channels), CPU ${RATE}x slower, ${FREE_FRAMES ? "frames as soon as the page is free" : "frames on the display clock (60 Hz)"}, focus ring ${ANIMATED_RING ? "animated" : "still"} during key runs`,
    );
    console.log(comparedWith(started.baseline));
    console.log(`\ncatalogue answer to first channel rows on screen (goal: under ${GOAL_ROWS_MS} ms)`);
    for (const [label, e] of extras) {
      for (const [run, ms] of e.rows) console.log(`  ${label.padEnd(10)}${run.padEnd(6)}${ms.toFixed(0).padStart(7)} ms ${ms < GOAL_ROWS_MS ? "ok" : "OVER"}`);
    }
    printCells(`arrow keys, ${GAP_MS} ms apart, in blocks that take turns between builds`, results, [...extras.keys()], PAGE_GOALS);
    console.log(`\nthe page's thread with nothing pressed, focus on a channel row: frames, rendering a frame (style, layout, paint, layerize), share of the thread busy`);
    for (const [label, e] of extras) {
      for (const [ringState, preview, f] of e.frames) {
        console.log(`  ${label.padEnd(10)}ring ${ringState.padEnd(9)} preview ${preview.padEnd(8)}${f.fps.toFixed(0).padStart(5)} frames/s  ${f.ms.toFixed(2).padStart(6)} ms a frame  ${(f.busy * 100).toFixed(0).padStart(4)} % busy`);
      }
    }
    console.log(`\nheap after collection, with the screen open and after scrolling to the end of all channels; what is drawn`);
    for (const [label, e] of extras) {
      console.log(`  ${label.padEnd(10)}${MB(e.heapOpen)}, ${MB(e.heapEnd)}; ${e.groupRows} group rows of ${e.groupsTotal}, ${e.drawn} channel rows of ${e.allCount}, ${e.elements} elements in the page`);
    }
  } finally {
    await started.close();
  }
}

await main();
