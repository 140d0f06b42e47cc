/// <reference types="node" />
// TV guide at TV speed: the whole page in Chromium at 1920×1080 on a line of
// 200,000 channels with a guide for every one, the CPU throttled 4×. The
// focus goes down 1,000 rows through the programme blocks, then arrow keys
// are timed from the key event to the next animation frame after the focus
// moved. Also printed: how many elements navigation measures per key, how
// many rows are drawn, the programme tables asked for while scrolling (rows
// not drawn ask for nothing), the rows each table answer changed, and the
// order in which tables are asked for once the scrolling stops (the rows on
// screen first). See bench/README.md.
import type { CDPSession, Page } from "playwright-core";
import { generateCatalogue } from "../tests/fixtures/m3u/generate";
import { lazyGuide } from "../tests/fixtures/xtream/guideData";
import { startPanel, type RecordedRequest } from "../tests/fixtures/xtream/server";
import { startApp } from "../tests/support/appSession";
import { testHostUrl } from "../tests/support/browser";
import { numberOption, quantile, type TraceEvent } from "./support";

const CHANNELS = numberOption("channels", 200_000);
const SCROLL_ROWS = numberOption("scroll", 1000);
const KEYS = numberOption("keys", 200);
const THROTTLE = numberOption("throttle", 4);
/** The goal for the p95 of arrow keys in the grid. */
const GOAL_P95_MS = 16;
const APP_KEY = "vlr_bench_guide_0a1b2c3d4e";
const USER = "bench";
/** Stream ids of the generated catalogue count up from here, one per row under "all". */
const FIRST_ID = 100_000;
// The keys timed after the scroll: down and up through rows, right and left through blocks.
const PATTERN = ["ArrowDown", "ArrowDown", "ArrowRight", "ArrowDown", "ArrowRight", "ArrowUp", "ArrowLeft", "ArrowDown", "ArrowUp", "ArrowLeft"];
const CODES: Record<string, number> = { ArrowLeft: 37, ArrowUp: 38, ArrowRight: 39, ArrowDown: 40 };

const log = (line: string) => console.log(line);
const ms = (v: number) => v.toFixed(1).padStart(7);

async function press(cdp: CDPSession, key: string): Promise<void> {
  const code = CODES[key];
  await cdp.send("Input.dispatchKeyEvent", { type: "keyDown", key, code: key, windowsVirtualKeyCode: code, nativeVirtualKeyCode: code });
  await cdp.send("Input.dispatchKeyEvent", { type: "keyUp", key, code: key, windowsVirtualKeyCode: code, nativeVirtualKeyCode: code });
}

/** Per key, in ms: the main thread's time for its handlers and for the frame that shows it, and the time to that frame. */
interface Keys {
  handlers: number[];
  frames: number[];
  toFrame: number[];
}

/**
 * Presses `keys` while the renderer is traced. A key's main-thread time is
 * its keydown dispatch (navigation, focus, the screen's handlers) plus the
 * rendering of the next frame (style, layout, paint, compositing), both as
 * the trace times them; the idle wait for that frame is left out.
 */
async function timeKeys(page: Page, cdp: CDPSession, keys: readonly string[]): Promise<Keys> {
  const events: TraceEvent[] = [];
  const collect = (d: { value: object[] }) => void events.push(...(d.value as TraceEvent[]));
  cdp.on("Tracing.dataCollected", collect);
  const complete = new Promise<void>((done) => cdp.once("Tracing.tracingComplete", () => done()));
  await page.evaluate(() => ((window as unknown as { __bench: { toFrame: number[] } }).__bench.toFrame = []));
  await cdp.send("Tracing.start", { categories: "devtools.timeline,blink", transferMode: "ReportEvents" });
  for (const key of keys) await press(cdp, key);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await cdp.send("Tracing.end");
  await complete;
  cdp.off("Tracing.dataCollected", collect);
  const spans = events.filter((e) => e.ph === "X" && typeof e.dur === "number");
  const downs = spans.filter((e) => e.name === "EventDispatch" && e.args?.data?.type === "keydown").sort((a, b) => a.ts - b.ts);
  const frames = spans.filter((e) => e.name === "WebFrameWidgetImpl::UpdateLifecycle" && e.tid === downs[0]?.tid).sort((a, b) => a.ts - b.ts);
  const out: Keys = { handlers: [], frames: [], toFrame: await page.evaluate(() => (window as unknown as { __bench: { toFrame: number[] } }).__bench.toFrame.splice(0)) };
  for (const down of downs) {
    const end = down.ts + (down.dur ?? 0);
    const frame = frames.find((f) => f.ts >= end);
    out.handlers.push((down.dur ?? 0) / 1000);
    out.frames.push((frame?.dur ?? 0) / 1000);
  }
  return out;
}

/** Row index of the focused element in the grid, or -1. */
const focusedRow = (page: Page) => page.evaluate(() => Number(document.activeElement?.closest("[data-row]")?.getAttribute("data-row") ?? -1));

// Installed before the page's own scripts: per key that moved the focus,
// the time from the key to the next animation frame; and the rows whose
// lanes change as programme tables arrive.
const IN_PAGE = () => {
  const w = window as unknown as { __bench: { toFrame: number[]; answersRows: number[][]; last: Element | null } };
  w.__bench = { toFrame: [], answersRows: [], last: null };
  // Bubbling: every capture listener, the page's navigation among them, has run.
  window.addEventListener("keydown", (e) => {
    if (!document.activeElement || document.activeElement === w.__bench.last) return;
    w.__bench.last = document.activeElement;
    const t0 = e.timeStamp;
    requestAnimationFrame(() => w.__bench.toFrame.push(performance.now() - t0));
  });
  new MutationObserver((records) => {
    const rows = new Set<number>();
    for (const r of records) {
      if (r.type !== "childList") continue;
      const added = [...r.addedNodes].some((n) => n instanceof HTMLElement && n.hasAttribute("data-prog-start"));
      const lane = r.target instanceof HTMLElement && !r.target.hasAttribute("data-row") ? r.target.closest("[data-row]") : null;
      if (added && lane) rows.add(Number(lane.getAttribute("data-row")));
    }
    if (rows.size > 0) w.__bench.answersRows.push([...rows]);
  }).observe(document, { childList: true, subtree: true });
};

async function main(): Promise<void> {
  const now = Math.floor(Date.now() / 1000);
  process.stderr.write(`generating ${CHANNELS} channels… `);
  const catalogue = generateCatalogue({ live: CHANNELS });
  process.stderr.write("done\n");
  const app = await startApp({
    appKey: APP_KEY,
    panel: (origin) =>
      startPanel({
        corsOrigin: origin,
        now,
        data: { liveCategories: catalogue.liveCategories, liveStreams: catalogue.liveStreams, epg: lazyGuide(now, (id) => id >= FIRST_ID && id < FIRST_ID + CHANNELS) },
      }),
  });
  try {
    const { page, cdp } = await app.newPage({
      playlists: [{ id: 1, name: "Bench", url: `${testHostUrl("panel", app.panel.port)}get.php?username=${USER}&password=${app.panel.password}`, type: "xc" }],
      // Parental control off: every channel is under "all", so row i is stream FIRST_ID + i.
      seed: { local: { parental: JSON.stringify({ enabled: false }) } },
    });
    await page.addInitScript(IN_PAGE);
    await app.home(page, 60_000);
    await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Live TV");

    // For comparison: the same measure on the home screen's dozen tiles.
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: THROTTLE });
    const home = await timeKeys(page, cdp, Array.from({ length: 40 }, (_, i) => (i % 2 ? "ArrowLeft" : "ArrowRight")));
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });

    const opened = Date.now();
    await page.locator('[role=button][aria-label="TV Guide"]').focus();
    await page.keyboard.press("Enter");
    await page.locator('[data-row="0"] [data-prog-start]').first().waitFor({ timeout: 120_000 });
    log(`guide of ${CHANNELS} channels on screen with programmes after ${Date.now() - opened} ms (unthrottled, lists from the panel)`);
    await page.locator('[data-row="0"] [data-prog-start]').first().focus();

    await cdp.send("Emulation.setCPUThrottlingRate", { rate: THROTTLE });
    const tables = (from: number) => app.panel.requests.slice(from).filter((r: RecordedRequest) => r.query.get("action") === "get_simple_data_table");
    const beforeScroll = app.panel.requests.length;
    const scrollStart = Date.now();
    for (let i = 0; i < SCROLL_ROWS; i++) {
      await press(cdp, "ArrowDown");
      if ((i + 1) % 100 === 0) process.stderr.write(`${i + 1} `);
    }
    process.stderr.write("\n");
    const row = await focusedRow(page);
    const asked = tables(beforeScroll).length;
    const scrolled = await page.evaluate(() => (window as unknown as { __bench: { toFrame: number[] } }).__bench.toFrame.splice(0));
    log(`scrolled ${SCROLL_ROWS} rows by key in ${Date.now() - scrollStart} ms (${THROTTLE}× throttled); focus on row ${row}, ${await page.locator("[data-guide]").getAttribute("data-rows")} rows offered`);
    log(`tables asked while scrolling: ${asked} for ${SCROLL_ROWS} rows passed (only drawn rows ask)`);

    // Let the rows on screen get their tables, then time arrow keys.
    await page.waitForFunction(() => [...document.querySelectorAll("[data-row]")].every((r) => r.querySelector("[data-prog-start]")), undefined, { timeout: 60_000 });
    const grid = await timeKeys(page, cdp, Array.from({ length: KEYS }, (_, i) => PATTERN[i % PATTERN.length]));
    const measured = await page.evaluate(() => ({
      candidates: document.querySelectorAll("[data-sn]").length,
      gridCandidates: document.querySelectorAll("[data-guide] [data-sn]").length,
      rows: document.querySelectorAll("[data-row]").length,
      answersRows: (window as unknown as { __bench: { answersRows: number[][] } }).__bench.answersRows,
    }));
    const total = (k: Keys) => k.handlers.map((h, i) => h + (k.frames[i] ?? 0));
    const p95 = quantile(total(grid), 0.95);
    log("");
    log(`arrow keys, CPU ${THROTTLE}× throttled, in ms: the main thread's time per key (its keydown handlers, then the`);
    log(`rendering of the frame that shows it), and the time from the key to the next animation frame, which adds`);
    log(`the wait for that frame and for the thread`);
    log(`${"".padEnd(36)}${"n".padStart(5)}${"handlers".padStart(9)}${"frame".padStart(7)}${"median".padStart(8)}${"p95".padStart(7)}${"max".padStart(7)} |${"median".padStart(8)}${"p95".padStart(7)}`);
    const line = (name: string, k: Keys) => {
      const sum = total(k);
      log(
        `${name.padEnd(36)}${String(sum.length).padStart(5)}  ${ms(quantile(k.handlers, 0.5))}${ms(quantile(k.frames, 0.5))} ${ms(quantile(sum, 0.5))}${ms(quantile(sum, 0.95))}${ms(Math.max(...sum))} | ${ms(quantile(k.toFrame, 0.5))}${ms(quantile(k.toFrame, 0.95))}`,
      );
    };
    line("home screen, for comparison", home);
    log(`${`guide, going down ${SCROLL_ROWS} rows`.padEnd(36)}${String(scrolled.length).padStart(5)}${"".padEnd(45)} | ${ms(quantile(scrolled, 0.5))}${ms(quantile(scrolled, 0.95))}`);
    line(`guide after ${SCROLL_ROWS} rows, four arrows`, grid);
    log(`goal, main-thread time p95 < ${GOAL_P95_MS} ms in the grid after ${SCROLL_ROWS} rows: ${p95 < GOAL_P95_MS ? "met" : "MISSED"} (${p95.toFixed(1)})`);
    log(`elements measured per key: ${measured.candidates} (${measured.gridCandidates} in the grid), rows drawn: ${measured.rows}`);
    const perAnswer = measured.answersRows.map((rows) => rows.length);
    log(`rows changed per table answer: at most ${Math.max(0, ...perAnswer)} over ${perAnswer.length} answers`);

    // Order once the focus stops: 120 rows down at full speed, then the tables asked for from that moment on.
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });
    for (let i = 0; i < 120; i++) await press(cdp, "ArrowDown");
    const stopped = app.panel.requests.length;
    const stop = await focusedRow(page);
    await page.waitForFunction(() => [...document.querySelectorAll("[data-row]")].every((r) => r.querySelector("[data-prog-start]")), undefined, { timeout: 60_000 });
    const view = await page.evaluate(() => {
      const grid = document.querySelector<HTMLElement>("[data-guide]")!;
      const drawn = [...document.querySelectorAll("[data-row]")].map((r) => Number(r.getAttribute("data-row")));
      return { first: Math.floor(grid.scrollTop / 58), last: Math.floor((grid.scrollTop + grid.clientHeight - 26 - 1) / 58), drawn };
    });
    const order = tables(stopped).map((r) => Number(r.query.get("stream_id")) - FIRST_ID);
    const onScreen = (r: number) => r >= view.first && r <= view.last;
    const firstOff = order.findIndex((r) => !onScreen(r));
    const screenFirst = firstOff < 0 || order.slice(firstOff).every((r) => !onScreen(r));
    log(`after 120 fast rows the focus rests on row ${stop}, rows ${view.first}–${view.last} on screen; tables asked from then on, in order: ${order.join(", ")}`);
    log(`  rows on screen asked for before the rows drawn around them: ${screenFirst ? "yes" : "NO"}; asked for rows not drawn: ${order.filter((r) => !view.drawn.includes(r)).length}`);
  } finally {
    await app.close();
  }
}

await main();
