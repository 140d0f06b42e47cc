/// <reference types="node" />
// Search and the hidden-groups section on a line of 200,000 channels in 2,000
// groups and 30,000 films, in Chromium with the CPU slowed four times (a TV's
// speed): the time from the debounce letting a query through to its results
// on screen, and the main thread's time per arrow key in the groups section.
// See bench/README.md.
import type { CDPSession, Page } from "playwright-core";
import { generateCatalogue } from "../tests/fixtures/m3u/generate";
import { startPanel } from "../tests/fixtures/xtream/server";
import { startApp } from "../tests/support/appSession";
import { testHostUrl } from "../tests/support/browser";
import { numberOption, quantile, sleep, type TraceEvent } from "./support";

const CHANNELS = numberOption("channels", 200_000);
const FILMS = numberOption("films", 30_000);
const GROUPS = numberOption("groups", 2_000);
const RATE = numberOption("rate", 4);
const REPEATS = numberOption("repeats", 5);
const PRESSES = numberOption("presses", 60);
const GOAL_QUERY_MS = 100;
const GOAL_KEY_MS = 16;
/** Longer than the search's debounce: the cleared field is let through before typing starts. */
const SETTLE_MS = 600;
/** Gap between presses, so each key's frame is its own. */
const PRESS_GAP_MS = 60;

// The marks the search screen leaves: the debounce letting a query through,
// and the first frame after its results (or its empty view) were drawn.
const QUERY_MARK = "velora:search-query";
const PAINTED_MARK = "velora:search-results-painted";

// Typed on the on-screen keyboard. Between them: a word thousands of channels
// hold (the walk stops at 75), one the films hold, a number a few of both
// hold, one only one channel holds and one no name holds (the walk then goes
// through both whole lists).
const QUERIES: readonly [string, string][] = [
  ["SPORT", "thousands of channels"],
  ["NOAPTEA", "thousands of films"],
  ["12345", "a few of both"],
  ["150001", "one channel"],
  ["QQQ", "nothing"],
];

const APP_KEY = "vlr_bench_search_0a1b2c";
const USER = "bench";

// Installed in the page as text (the bundler's helpers do not exist there):
// the time from the key event to the next animation frame after it.
const IN_PAGE = `(() => {
  window.__lat = [];
  let last = document.activeElement;
  window.addEventListener("keydown", (e) => {
    if (e.keyCode < 37 || e.keyCode > 40) return;
    const t0 = e.timeStamp;
    requestAnimationFrame(() => {
      const now = document.activeElement;
      window.__lat.push({ ms: performance.now() - t0, moved: now !== last });
      last = now;
    });
  }, true);
})()`;

type Arrow = "ArrowUp" | "ArrowDown" | "ArrowLeft" | "ArrowRight";

async function key(cdp: CDPSession, name: Arrow): Promise<void> {
  const code = { ArrowLeft: 37, ArrowUp: 38, ArrowRight: 39, ArrowDown: 40 }[name];
  await cdp.send("Input.dispatchKeyEvent", { type: "rawKeyDown", key: name, code: name, windowsVirtualKeyCode: code, nativeVirtualKeyCode: code });
  await cdp.send("Input.dispatchKeyEvent", { type: "keyUp", key: name, code: name, windowsVirtualKeyCode: code, nativeVirtualKeyCode: code });
}

/** Runs `work` while the renderer is traced and answers what the trace holds. */
async function traced(cdp: CDPSession, work: () => Promise<void>): Promise<TraceEvent[]> {
  const events: TraceEvent[] = [];
  const collect = (d: { value: object[] }) => void events.push(...(d.value as TraceEvent[]));
  cdp.on("Tracing.dataCollected", collect);
  const complete = new Promise<void>((done) => cdp.once("Tracing.tracingComplete", () => done()));
  await cdp.send("Tracing.start", { categories: "devtools.timeline,blink,toplevel,blink.user_timing", transferMode: "ReportEvents" });
  try {
    await work();
  } finally {
    await cdp.send("Tracing.end");
    await complete;
    cdp.off("Tracing.dataCollected", collect);
  }
  return events;
}

const spansOf = (events: TraceEvent[]) => events.filter((e) => e.ph === "X" && typeof e.dur === "number");

/** A task of the renderer's scheduler: newer Chromium names it after the thread controller. */
const isTask = (e: TraceEvent) => e.name === "ThreadControllerImpl::RunTask" || e.name === "RunTask";

/** The main thread's task time inside [from, to] (trace microseconds), in ms; tasks cut at the edges. */
function busyBetween(tasks: TraceEvent[], from: number, to: number): number {
  let us = 0;
  for (const t of tasks) {
    const start = Math.max(from, t.ts);
    const end = Math.min(to, t.ts + (t.dur ?? 0));
    if (end > start) us += end - start;
  }
  return us / 1000;
}

interface QueryRun {
  /** The query's mark to the mark of the frame after its results were drawn. */
  ms: number;
  /** The main thread's busy time in between. */
  busy: number;
  results: number;
}

/**
 * Clears the field, types `text` on the on-screen keyboard and times the
 * last query the debounce lets through, from its mark to the frame after
 * its results (or its empty view) were drawn.
 */
async function timedQuery(page: Page, cdp: CDPSession, text: string): Promise<QueryRun> {
  await page.locator('[data-kb-key="clear"]').click();
  // The empty field settles first: the same query again would change nothing.
  await sleep(SETTLE_MS);
  for (const ch of text.slice(0, -1)) await page.locator(`[data-kb-key="${ch}"]`).click();
  const painted = `performance.getEntriesByName(${JSON.stringify(PAINTED_MARK)})`;
  const queried = `performance.getEntriesByName(${JSON.stringify(QUERY_MARK)})`;
  const events = await traced(cdp, async () => {
    await page.evaluate(`window.__painted = ${painted}.length`);
    await page.locator(`[data-kb-key="${text.slice(-1)}"]`).click();
    // Typing this slowly may let shorter queries through first: wait for the frame after the last one.
    await page.waitForFunction(`${painted}.length > window.__painted && ${queried}.slice(-1)[0].startTime < ${painted}.slice(-1)[0].startTime && document.querySelector("[data-search-field]").textContent === ${JSON.stringify(text)}`, undefined, {
      timeout: 60_000,
      polling: 50,
    });
    // and for its own query
    await sleep(SETTLE_MS);
  });
  const marks = events.filter((e) => e.name === QUERY_MARK || e.name === PAINTED_MARK).sort((a, b) => a.ts - b.ts);
  const query = marks.filter((m) => m.name === QUERY_MARK).at(-1);
  const shown = query ? marks.find((m) => m.name === PAINTED_MARK && m.ts >= query.ts) : undefined;
  if (!query || !shown) throw new Error(`the trace lacks the marks of ${text}`);
  const tasks = spansOf(events).filter((e) => e.tid === query.tid && isTask(e));
  const results = await page.locator("[data-result]").count();
  return { ms: (shown.ts - query.ts) / 1000, busy: busyBetween(tasks, query.ts, shown.ts), results };
}

interface KeyRun {
  /** Key event to the next animation frame, per key. */
  ms: number[];
  notMoved: number;
  /** Per key: the main thread's time from the key to the end of the frame that shows it. */
  busy: number[];
}

/**
 * Presses `first` for the first half and `then` for the second, a few frames
 * apart, while the renderer is traced. A key's main-thread time is its
 * keydown dispatch (navigation, focus, the screen's handlers), every task
 * the thread ran after it until the next frame and that frame's rendering;
 * idle waits are left out. The same measure as the Live TV benchmark's.
 */
async function presses(page: Page, cdp: CDPSession, first: Arrow, then: Arrow): Promise<KeyRun> {
  await page.evaluate("window.__lat = []");
  const events = await traced(cdp, async () => {
    for (let i = 0; i < PRESSES; i++) {
      await key(cdp, i < PRESSES / 2 ? first : then);
      await sleep(PRESS_GAP_MS);
    }
    await page.waitForFunction(`window.__lat.length >= ${PRESSES}`, undefined, { timeout: 60_000 });
  });
  const lat = await page.evaluate<{ ms: number; moved: boolean }[]>("window.__lat");
  const spans = spansOf(events);
  const downs = spans.filter((e) => e.name === "EventDispatch" && e.args?.data?.type === "keydown").sort((a, b) => a.ts - b.ts);
  const tid = downs[0]?.tid;
  const frames = spans.filter((e) => e.tid === tid && e.name === "WebFrameWidgetImpl::UpdateLifecycle").sort((a, b) => a.ts - b.ts);
  const tasks = spans.filter((e) => e.tid === tid && isTask(e)).sort((a, b) => a.ts - b.ts);
  const busy = downs.map((down) => {
    const end = down.ts + (down.dur ?? 0);
    const frame = frames.find((f) => f.ts >= end);
    if (!frame) return NaN;
    const frameEnd = frame.ts + (frame.dur ?? 0);
    const between = tasks.filter((t) => t.ts >= end && t.ts <= frameEnd).reduce((a, t) => a + (t.dur ?? 0), 0);
    return ((down.dur ?? 0) + between) / 1000;
  });
  return { ms: lat.map((l) => l.ms), notMoved: lat.filter((l) => !l.moved).length, busy: busy.filter(Number.isFinite) };
}

async function main(): Promise<void> {
  const perCategory = Math.ceil(CHANNELS / GROUPS);
  console.error(`generating ${CHANNELS} channels in ${Math.ceil(CHANNELS / perCategory)} groups and ${FILMS} films…`);
  const generated = generateCatalogue({ live: CHANNELS, films: FILMS, perCategory });
  const app = await startApp({
    appKey: APP_KEY,
    panel: (origin) => startPanel({ corsOrigin: origin, data: generated }),
    // Frames as soon as the page is free: a key's time then has no vsync wait.
    browserArgs: ["--disable-frame-rate-limit", "--disable-gpu-vsync"],
  });
  try {
    const { page, cdp } = await app.newPage({
      playlists: [{ id: 1, name: "Bench", url: `${testHostUrl("panel", app.panel.port)}get.php?username=${USER}&password=${app.panel.password}`, type: "xc" }],
    });
    const throttle = (rate: number) => cdp.send("Emulation.setCPUThrottlingRate", { rate });
    await app.home(page, 30_000);
    await page.evaluate(IN_PAGE);

    // The floor: the same keys on the home screen's few tiles.
    await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Live TV");
    await throttle(RATE);
    const floor = await presses(page, cdp, "ArrowRight", "ArrowLeft");
    await throttle(1);

    // The search: its lists load, and their names are lower-cased, once.
    await page.getByRole("button", { name: "Search", exact: true }).click();
    // A pointer left over the page would take the focus to whatever is drawn under it.
    await page.mouse.move(1, 1);
    console.error("loading the lists…");
    const loadStart = Date.now();
    await page.waitForFunction(() => !!document.querySelector("[data-route=search]") && !document.querySelector("[data-route=search] .spinner"), undefined, { timeout: 600_000 });
    const loadMs = Date.now() - loadStart;

    const queries: { text: string; about: string; ms: number[]; busy: number[]; results: number }[] = [];
    for (const [text, about] of QUERIES) {
      const ms: number[] = [];
      const busy: number[] = [];
      let results = 0;
      for (let i = 0; i < REPEATS; i++) {
        await throttle(RATE);
        const r = await timedQuery(page, cdp, text);
        await throttle(1);
        ms.push(r.ms);
        busy.push(r.busy);
        results = r.results;
      }
      queries.push({ text, about, ms, busy, results });
      process.stderr.write(`query ${text} done\n`);
    }

    // The groups section: Settings, its groups tab, the focus on the first group.
    await page.keyboard.press("Backspace");
    await page.locator("[data-route=home]").waitFor();
    await page.getByRole("button", { name: "Settings", exact: true }).click();
    await page.mouse.move(1, 1);
    await page.getByRole("tab", { name: "Hide groups" }).click();
    await page.mouse.move(1, 1);
    await page.waitForFunction(() => document.activeElement?.getAttribute("data-settings-row")?.startsWith("group:"), undefined, { timeout: 300_000 });
    const groupCount = await page.evaluate<number>(`(() => {
      const inner = document.querySelector("[data-list=settings-groups] > div");
      const rows = [...document.querySelectorAll("[data-settings-row^='group:']")].sort((a, b) => a.dataset.index - b.dataset.index);
      return inner && rows.length > 1 ? Math.round(inner.getBoundingClientRect().height / (rows[1].offsetTop - rows[0].offsetTop)) : 0;
    })()`);
    const series: (KeyRun & { where: string; drawn: number })[] = [];
    const measure = async (where: string, first: Arrow, then: Arrow) => {
      await throttle(RATE);
      const r = await presses(page, cdp, first, then);
      await throttle(1);
      const drawn = await page.locator("[data-settings-row^='group:']").count();
      series.push({ where, ...r, drawn });
      process.stderr.write(`groups: ${where} done\n`);
    };
    await measure("top", "ArrowDown", "ArrowUp");
    // The middle of the list, reached as a pointer would: scrolled there, a row focused.
    await page.evaluate(`(async () => {
      const box = document.querySelector("[data-list=settings-groups]");
      box.scrollTop = box.scrollHeight / 2;
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 50)));
      const rows = [...box.querySelectorAll("[data-settings-row^='group:']")];
      const inView = rows.find((row) => row.getBoundingClientRect().top >= box.getBoundingClientRect().top + 60);
      inView?.focus();
    })()`);
    await measure("middle", "ArrowDown", "ArrowUp");

    console.log(`Search: ${CHANNELS} channels in ${GROUPS} groups and ${FILMS} films, CPU ${RATE}x slower, frames as soon as the page is free (no vsync wait)\n`);
    console.log(`lists loaded and indexed in ${(loadMs / 1000).toFixed(1)} s (unthrottled, fixture panel on this machine)\n`);
    console.log(`query let through to its results drawn, ${REPEATS} runs each: the time between the two marks, and the main thread's busy time in it (goal: under ${GOAL_QUERY_MS} ms)`);
    console.log(`  ${"query".padEnd(9)}${"finds".padEnd(24)}${"results".padStart(8)}${"p50".padStart(8)}${"max".padStart(8)}${"busy p50".padStart(10)}${"busy max".padStart(10)}`);
    for (const q of queries) {
      const busyMax = Math.max(...q.busy);
      console.log(
        `  ${q.text.padEnd(9)}${q.about.padEnd(24)}${String(q.results).padStart(8)}${quantile(q.ms, 0.5).toFixed(1).padStart(8)}${Math.max(...q.ms).toFixed(1).padStart(8)}${quantile(q.busy, 0.5).toFixed(1).padStart(10)}${busyMax.toFixed(1).padStart(10)}  ${busyMax < GOAL_QUERY_MS ? "ok" : "OVER"}`,
      );
    }
    console.log(`\nhidden-groups section, ${groupCount} groups: arrow keys, ${PRESSES} presses each (goal: main-thread time p95 under ${GOAL_KEY_MS} ms)`);
    console.log(`  ${"where".padEnd(16)}${"busy p50".padStart(9)}${"busy p95".padStart(9)}${"frame p50".padStart(10)}${"frame p95".padStart(10)}  not moved  rows drawn`);
    const line = (where: string, r: KeyRun, drawn: string, goal: boolean) => {
      const p95 = quantile(r.busy, 0.95);
      console.log(
        `  ${where.padEnd(16)}${quantile(r.busy, 0.5).toFixed(1).padStart(9)}${p95.toFixed(1).padStart(9)}${quantile(r.ms, 0.5).toFixed(1).padStart(10)}${quantile(r.ms, 0.95).toFixed(1).padStart(10)}  ${String(r.notMoved).padStart(9)}  ${drawn.padStart(10)}  ${goal ? (p95 < GOAL_KEY_MS ? "ok" : "OVER") : ""}`,
      );
    };
    line("home (floor)", floor, "", false);
    for (const s of series) line(s.where, s, String(s.drawn), true);
  } finally {
    await app.close();
  }
}

await main();
