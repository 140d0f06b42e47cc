/// <reference types="node" />
// Live TV on a line of 200,000 channels in 2,000 groups, in Chromium with the
// CPU slowed four times (a TV's speed): the time from the catalogue's answer
// to the first channel rows on screen, arrow key to focus drawn at the top,
// middle and end of the group column and of the all-channels list, without
// and with a live MPEG-TS preview playing, and the heap. See bench/README.md.
import type { CDPSession, Page } from "playwright-core";
import { generateCatalogue } from "../tests/fixtures/m3u/generate";
import { startMediaPanel } from "../tests/fixtures/sample/mediaPanel";
import { startApp } from "../tests/support/appSession";
import { testHostUrl } from "../tests/support/browser";
import { numberOption, quantile, sleep, type TraceEvent } from "./support";

const CHANNELS = numberOption("channels", 200_000);
const GROUPS = numberOption("groups", 2_000);
const RATE = numberOption("rate", 4);
const PRESSES = numberOption("presses", 40);
/**
 * Frames on the display's clock unless asked: then each key-to-frame time
 * holds the wait for the next vsync (up to 16.7 ms, whatever the page does),
 * which the main-thread time leaves out.
 */
const FREE_FRAMES = process.argv.includes("--free-frames");
/**
 * The focus ring's colour animation repaints the focused element on every
 * frame; `--still-ring` stops it during the key runs, to see the keys alone.
 * Its cost per frame is printed either way.
 */
const ANIMATED_RING = !process.argv.includes("--still-ring");
const GOAL_KEY_MS = 16;
const GOAL_ROWS_MS = 1000;
/** Gap between presses, so each key's frame is its own. */
const PRESS_GAP_MS = 60;

const APP_KEY = "vlr_bench_live_0a1b2c3d";
const USER = "bench";

// Installed in the page as text. The key listener is added after the
// navigation's own (both capture on the window), so it runs once the focus
// has moved; the latency is from the key event to the next animation frame.
// A first listener, added before the page's own scripts, notes when the
// key's handling began, to split the latency into its parts.
const EARLY = () => {
  window.addEventListener(
    "keydown",
    (e) => {
      (window as unknown as { __keyStart: number }).__keyStart = e.keyCode >= 37 && e.keyCode <= 40 ? performance.now() : 0;
    },
    true,
  );
};

const IN_PAGE = `(() => {
  window.__lat = [];
  let last = document.activeElement;
  window.addEventListener("keydown", (e) => {
    if (e.keyCode < 37 || e.keyCode > 40) return;
    const t0 = e.timeStamp;
    const start = window.__keyStart;
    const navDone = performance.now();
    let reactDone = navDone;
    // queued after the updates the focus change scheduled, so it runs once they are committed
    queueMicrotask(() => { reactDone = performance.now(); });
    requestAnimationFrame(() => {
      const now = document.activeElement;
      const frame = performance.now();
      window.__lat.push({ ms: frame - t0, moved: now !== last, parts: [start - t0, navDone - start, reactDone - navDone, frame - reactDone] });
      last = now;
    });
  }, true);
  window.__bench = {
    box: (name) => document.querySelector('[data-list="' + name + '"]'),
    rows(name) {
      const box = this.box(name);
      return box ? box.querySelectorAll("[data-index]").length : 0;
    },
    offered(name) {
      const box = this.box(name);
      const inner = box && box.firstElementChild;
      return inner ? Math.floor(inner.getBoundingClientRect().height / this.rowHeight(name)) : 0;
    },
    rowHeight(name) {
      const rows = [...this.box(name).querySelectorAll("[data-index]")].sort((a, b) => a.dataset.index - b.dataset.index);
      return rows[1].offsetTop - rows[0].offsetTop;
    },
    // Scrolls the list so that row i is drawn, then focuses it, as a pointer would.
    async focusRow(name, i) {
      const box = this.box(name);
      const h = this.rowHeight(name);
      box.scrollTop = Math.max(0, i * h - box.clientHeight / 2);
      await new Promise((r) => setTimeout(r, 0));
      await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
      const row = box.querySelector('[data-index="' + i + '"]');
      if (!row) throw new Error(name + ": row " + i + " is not drawn");
      row.focus();
      await new Promise((r) => setTimeout(r, 0));
      return document.activeElement === row;
    },
    // Grows the channel page as focusing row after row would, until row i is offered.
    async offerRow(i, total) {
      for (;;) {
        const n = this.offered("channels");
        if (n >= Math.min(total, i + 13)) return n;
        if (!(await this.focusRow("channels", n - 12))) throw new Error("cannot focus row " + (n - 12));
        // the page grows in a transition, a frame or so later
        for (let tries = 0; this.offered("channels") <= n; tries++) {
          if (tries > 100) throw new Error("the page did not grow past " + n);
          await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
        }
      }
    },
    heap: () => (performance.memory ? performance.memory.usedJSHeapSize : 0),
    elements: () => document.getElementsByTagName("*").length,
  };
})()`;

interface Series extends KeyRun {
  scenario: string;
  preview: string;
}

const MB = (bytes: number) => (bytes / 1024 / 1024).toFixed(1) + " MB";

async function key(cdp: CDPSession, name: "ArrowUp" | "ArrowDown" | "ArrowLeft" | "ArrowRight"): Promise<void> {
  const code = { ArrowLeft: 37, ArrowUp: 38, ArrowRight: 39, ArrowDown: 40 }[name];
  await cdp.send("Input.dispatchKeyEvent", { type: "rawKeyDown", key: name, code: name, windowsVirtualKeyCode: code, nativeVirtualKeyCode: code });
  await cdp.send("Input.dispatchKeyEvent", { type: "keyUp", key: name, code: name, windowsVirtualKeyCode: code, nativeVirtualKeyCode: code });
}

/** A task of a thread's loop, as Chromium's trace names it (category "toplevel"). */
const MAIN_TASK = "ThreadControllerImpl::RunTask";

interface KeyRun {
  /** Key event to the next animation frame, per key that moved the focus. */
  ms: number[];
  notMoved: number;
  /** Medians of: waiting to be handled, navigation and focus, the screen's updates, waiting for the frame. */
  parts: number[];
  /** Per key: its keydown dispatch and the rendering of the next frame, as the trace times them. */
  main: number[];
  /** Per key: the same and every other task the thread ran in between (timers, demuxing, deferred updates). */
  busy: number[];
}

/**
 * Presses `first` for the first half and `then` for the second (or the two
 * in turns), a few frames apart, while the renderer is traced. A key's
 * main-thread time is its keydown dispatch (navigation, focus, the screen's
 * handlers), every task the thread ran after it until the next frame
 * (updates the key scheduled, timers, the preview's demuxing) and that
 * frame's rendering (style, layout, paint, layerize); idle waits are left out.
 */
async function presses(page: Page, cdp: CDPSession, first: Parameters<typeof key>[1], then: Parameters<typeof key>[1], turns = false): Promise<KeyRun> {
  await page.evaluate("window.__lat = []");
  const events: TraceEvent[] = [];
  const collect = (d: { value: object[] }) => void events.push(...(d.value as TraceEvent[]));
  cdp.on("Tracing.dataCollected", collect);
  const complete = new Promise<void>((done) => cdp.once("Tracing.tracingComplete", () => done()));
  await cdp.send("Tracing.start", { categories: "devtools.timeline,blink,toplevel", transferMode: "ReportEvents" });
  for (let i = 0; i < PRESSES; i++) {
    await key(cdp, (turns ? i % 2 === 0 : i < PRESSES / 2) ? first : then);
    await sleep(PRESS_GAP_MS);
  }
  await page.waitForFunction((n) => (window as unknown as { __lat: unknown[] }).__lat.length >= n, PRESSES, { timeout: 30_000 });
  await cdp.send("Tracing.end");
  await complete;
  cdp.off("Tracing.dataCollected", collect);
  const lat = await page.evaluate<{ ms: number; moved: boolean; parts: number[] }[]>("window.__lat");
  const parts = [0, 1, 2, 3].map((i) => quantile(lat.map((l) => l.parts[i]), 0.5));

  const spans = events.filter((e) => e.ph === "X" && typeof e.dur === "number");
  const downs = spans.filter((e) => e.name === "EventDispatch" && e.args?.data?.type === "keydown").sort((a, b) => a.ts - b.ts);
  const tid = downs[0]?.tid;
  const frames = spans.filter((e) => e.tid === tid && e.name === "WebFrameWidgetImpl::UpdateLifecycle").sort((a, b) => a.ts - b.ts);
  const tasks = spans.filter((e) => e.tid === tid && e.name === MAIN_TASK).sort((a, b) => a.ts - b.ts);
  const main: number[] = [];
  const busy: number[] = [];
  for (const down of downs) {
    const end = down.ts + (down.dur ?? 0);
    const frame = frames.find((f) => f.ts >= end);
    if (!frame) continue;
    const frameEnd = frame.ts + (frame.dur ?? 0);
    // The keydown's own task began before its end; the frame's task is counted whole.
    const between = tasks.filter((t) => t.ts >= end && t.ts <= frameEnd).reduce((a, t) => a + (t.dur ?? 0), 0);
    main.push(((down.dur ?? 0) + (frame.dur ?? 0)) / 1000);
    busy.push(((down.dur ?? 0) + Math.max(between, frame.dur ?? 0)) / 1000);
  }
  return { ms: lat.map((l) => l.ms), notMoved: lat.filter((l) => !l.moved).length, parts, main, busy };
}

async function previewPlaying(page: Page): Promise<void> {
  await page.waitForFunction(
    () => {
      const v = document.querySelector("video");
      const t = (window as unknown as { __veloraTest: { currentStreamUrl(): string } }).__veloraTest.currentStreamUrl();
      return !!v && t.endsWith(".ts") && v.currentTime > 0.5;
    },
    undefined,
    { timeout: 60_000 },
  );
}

/**
 * While nothing is pressed, from a 2 s trace of the renderer's main thread:
 * frames a second, the rendering time of one, and the share of the thread's
 * time spent on anything at all (rendering, timers, the preview's demuxing).
 */
async function frameCost(cdp: CDPSession): Promise<{ fps: number; ms: number; busy: number }> {
  const events: TraceEvent[] = [];
  const onData = (d: { value: object[] }) => void events.push(...(d.value as TraceEvent[]));
  cdp.on("Tracing.dataCollected", onData);
  const done = new Promise<void>((r) => cdp.once("Tracing.tracingComplete", () => r()));
  await cdp.send("Tracing.start", { categories: "devtools.timeline,toplevel", transferMode: "ReportEvents" });
  await sleep(2000);
  await cdp.send("Tracing.end");
  await done;
  cdp.off("Tracing.dataCollected", onData);
  // The renderer's main thread is the one that paints.
  const paints = new Map<number, number>();
  for (const e of events) if (e.name === "PrePaint") paints.set(e.tid, (paints.get(e.tid) ?? 0) + 1);
  const [tid, frames] = [...paints.entries()].sort((a, b) => b[1] - a[1])[0] ?? [-1, 0];
  const STAGES = new Set(["UpdateLayoutTree", "Layout", "PrePaint", "Paint", "Layerize"]);
  const us = events.filter((e) => e.tid === tid && e.ph === "X" && STAGES.has(e.name)).reduce((a, e) => a + (e.dur ?? 0), 0);
  // Paints name the thread; with nothing painted, the thread that ran the most tasks.
  const taskTid = frames > 0 ? tid : [...events.filter((e) => e.name === MAIN_TASK).reduce((m, e) => m.set(e.tid, (m.get(e.tid) ?? 0) + (e.dur ?? 0)), new Map<number, number>()).entries()].sort((a, b) => b[1] - a[1])[0]?.[0];
  const busyUs = events.filter((e) => e.tid === taskTid && e.ph === "X" && e.name === MAIN_TASK).reduce((a, e) => a + (e.dur ?? 0), 0);
  return { fps: frames / 2, ms: frames ? us / 1000 / frames : 0, busy: busyUs / 1000 / 2000 };
}

async function main(): Promise<void> {
  const perCategory = Math.ceil(CHANNELS / GROUPS);
  console.error(`generating ${CHANNELS} channels in ${Math.ceil(CHANNELS / perCategory)} groups…`);
  const generated = generateCatalogue({ live: CHANNELS, perCategory });
  const app = await startApp({
    appKey: APP_KEY,
    env: { VITE_E2E_HOOKS: "1" },
    panel: (origin) => startMediaPanel({ corsOrigin: origin, data: { liveCategories: generated.liveCategories, liveStreams: generated.liveStreams } }),
    browserArgs: FREE_FRAMES ? ["--disable-frame-rate-limit", "--disable-gpu-vsync"] : [],
  });
  const series: Series[] = [];
  try {
    const { page, cdp } = await app.newPage({
      playlists: [{ id: 1, name: "Bench", url: `${testHostUrl("panel", app.panel.port)}get.php?username=${USER}&password=${app.panel.panel.password}`, type: "xc" }],
      seed: { local: { playback_prefs: JSON.stringify({ streamFormat: "ts" }) } },
    });
    await page.addInitScript(EARLY);
    await app.home(page, 30_000);
    const ring = (animated: boolean) =>
      page.evaluate((on) => {
        let still = document.getElementById("bench-still-ring");
        if (on) return still?.remove();
        still ??= Object.assign(document.createElement("style"), { id: "bench-still-ring", textContent: "[data-sn]:focus { animation: none !important; }" });
        document.head.appendChild(still);
      }, animated);
    await ring(ANIMATED_RING);
    await page.evaluate(IN_PAGE);
    await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Live TV");
    const throttle = (rate: number) => cdp.send("Emulation.setCPUThrottlingRate", { rate });
    const measure = async (scenario: string, preview: string, first: Parameters<typeof key>[1], then: Parameters<typeof key>[1], turns = false) => {
      await throttle(RATE);
      const r = await presses(page, cdp, first, then, turns);
      await throttle(1);
      series.push({ scenario, preview, ...r });
      process.stderr.write(`${scenario} (${preview}) done\n`);
    };

    // The floor: the home screen's few tiles, idle and with a live TS stream
    // playing on the page's thread (mpegts.js, no workers under the page policy).
    await measure("home screen (floor)", "none", "ArrowRight", "ArrowLeft", true);
    await page.evaluate(`(() => {
      const slot = document.createElement("div");
      slot.style.cssText = "position:fixed;right:0;bottom:0;width:320px;height:180px";
      document.body.appendChild(slot);
      window.__veloraTest.claimSurface("bench", slot, { muted: true });
      window.__veloraTest.playStream(${JSON.stringify(`${testHostUrl("panel", app.panel.port)}live/u/p/1.ts`)});
    })()`);
    await previewPlaying(page);
    await measure("home screen (floor)", "live TS", "ArrowRight", "ArrowLeft", true);
    await page.evaluate("window.__veloraTest.dropSurface()");
    await page.locator('[role=button][aria-label="Live TV"]').focus();

    // Catalogue answer to the first rows on screen: cold (the panel's 200,000
    // channels fetched and parsed first) and warm (the catalogue in memory).
    const rowsTimes: [string, number][] = [];
    for (const run of ["cold", "warm"]) {
      await page.evaluate(() => performance.clearMarks());
      await throttle(RATE);
      await page.keyboard.press("Enter");
      await page.waitForFunction(() => performance.getEntriesByName("velora:live-rows-painted").length > 0, undefined, { timeout: 300_000 });
      const ms = await page.evaluate(() => {
        const ready = performance.getEntriesByName("velora:live-lists-ready")[0];
        const painted = performance.getEntriesByName("velora:live-rows-painted")[0];
        return painted.startTime - ready.startTime;
      });
      await throttle(1);
      rowsTimes.push([run, ms]);
      process.stderr.write(`rows on screen, ${run}: ${ms.toFixed(0)} ms\n`);
      if (run === "cold") {
        await page.keyboard.press("Backspace");
        await page.locator("[data-route=home]").waitFor();
        await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Live TV");
      }
    }
    await page.waitForFunction(() => !!document.querySelector('[data-list="groups"] [data-sn-autofocus]') && document.activeElement?.hasAttribute("data-group"));
    await cdp.send("HeapProfiler.collectGarbage");
    const heapOpen = await page.evaluate<number>("window.__bench.heap()");
    const groupRows = await page.evaluate<number>("window.__bench.rows('groups')");
    const groupsTotal = await page.evaluate<number>("window.__bench.offered('groups')");

    const stopPreview = () => page.evaluate("window.__veloraTest.stopStream()");
    // What the preview does once the selection rests: the shared surface plays the channel's live TS.
    const startPreview = () => page.evaluate(`window.__veloraTest.playStream(${JSON.stringify(`${testHostUrl("panel", app.panel.port)}live/u/p/2.ts`)})`);
    const both = async (scenario: string, at: () => Promise<void>, first: Parameters<typeof key>[1], then: Parameters<typeof key>[1]) => {
      await at();
      await sleep(1000);
      await stopPreview();
      await measure(scenario, "none", first, then);
      await at();
      await sleep(1000);
      await startPreview();
      await previewPlaying(page);
      await measure(scenario, "live TS", first, then);
    };

    // The group column.
    const lastGroup = groupsTotal - 1;
    await both("groups: top", () => page.evaluate("window.__bench.focusRow('groups', 2)").then(() => undefined), "ArrowDown", "ArrowUp");
    await both("groups: middle", () => page.evaluate(`window.__bench.focusRow('groups', ${Math.floor(lastGroup / 2)})`).then(() => undefined), "ArrowDown", "ArrowUp");
    await both("groups: end", () => page.evaluate(`window.__bench.focusRow('groups', ${lastGroup})`).then(() => undefined), "ArrowUp", "ArrowDown");

    // All channels: choose the group, then rows at the top, middle and end.
    await page.evaluate("window.__bench.focusRow('groups', 1)");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => document.activeElement?.getAttribute("data-index") === "0", undefined, { timeout: 60_000 });
    const allCount = await page.evaluate(() => {
      const label = document.querySelector('[data-list="groups"] [data-group="__all__"]')?.getAttribute("aria-label") ?? "";
      return Number(/, (\d+) channels/.exec(label)?.[1] ?? 0);
    });
    const middle = Math.floor(allCount / 2);
    await both("all channels: top", () => page.evaluate("window.__bench.focusRow('channels', 1)").then(() => undefined), "ArrowDown", "ArrowUp");
    process.stderr.write(`offering rows down to ${middle}…\n`);
    await page.evaluate(`window.__bench.offerRow(${middle}, ${allCount})`);
    await both("all channels: middle", () => page.evaluate(`window.__bench.focusRow('channels', ${middle})`).then(() => undefined), "ArrowDown", "ArrowUp");
    process.stderr.write(`offering rows down to ${allCount - 1}…\n`);
    await page.evaluate(`window.__bench.offerRow(${allCount - 1}, ${allCount})`);
    await both("all channels: end", () => page.evaluate(`window.__bench.focusRow('channels', ${allCount - 1})`).then(() => undefined), "ArrowUp", "ArrowDown");

    // What a frame costs the page's thread while nothing is pressed, with
    // the focus on a channel row: the ring's animation and the preview.
    const frames: [string, string, { fps: number; ms: number; busy: number }][] = [];
    for (const [preview, start] of [["none", stopPreview], ["live TS", async () => (await startPreview(), await previewPlaying(page))]] as const) {
      await start();
      for (const animated of [true, false]) {
        await ring(animated);
        await throttle(RATE);
        frames.push([animated ? "animated" : "still", preview, await frameCost(cdp)]);
        await throttle(1);
      }
    }
    await ring(ANIMATED_RING);

    await stopPreview();
    await cdp.send("HeapProfiler.collectGarbage");
    const heapEnd = await page.evaluate<number>("window.__bench.heap()");
    const drawn = await page.evaluate<number>("window.__bench.rows('channels')");
    const elements = await page.evaluate<number>("window.__bench.elements()");

    console.log(`Live TV: ${CHANNELS} channels in ${groupsTotal - 2} groups (${allCount} under all channels), CPU ${RATE}x slower, ${FREE_FRAMES ? "frames as soon as the page is free" : "frames on the display clock (60 Hz)"}, focus ring ${ANIMATED_RING ? "animated" : "still"} during key runs\n`);
    console.log(`catalogue answer to first channel rows on screen (goal: under ${GOAL_ROWS_MS} ms)`);
    for (const [run, ms] of rowsTimes) console.log(`  ${run.padEnd(6)}${ms.toFixed(0).padStart(7)} ms ${ms < GOAL_ROWS_MS ? "ok" : "OVER"}`);
    console.log(`\narrow keys, ${PRESSES} each: the main thread's time per key, its keydown dispatch and the next frame's rendering (goal: p95 under ${GOAL_KEY_MS} ms);`);
    console.log(`with every other task the thread ran before that frame; and the key event to the next animation frame, with its median parts`);
    console.log(`  ${"where".padEnd(24)}${"preview".padEnd(9)}${"main p50".padStart(9)}${"p95".padStart(7)}${"max".padStart(7)}      ${"+tasks p95".padStart(10)}${"frame p50".padStart(11)}${"p95".padStart(7)}  queued / keys+focus / screen / to frame`);
    for (const s of series) {
      const p95 = quantile(s.main, 0.95);
      const verdict = s.scenario.includes("floor") ? "" : p95 < GOAL_KEY_MS ? "ok" : "OVER";
      console.log(
        `  ${s.scenario.padEnd(24)}${s.preview.padEnd(9)}${quantile(s.main, 0.5).toFixed(1).padStart(9)}${p95.toFixed(1).padStart(7)}${Math.max(...s.main).toFixed(1).padStart(7)} ${verdict.padEnd(5)}${quantile(s.busy, 0.95).toFixed(1).padStart(10)}${quantile(s.ms, 0.5).toFixed(1).padStart(11)}${quantile(s.ms, 0.95).toFixed(1).padStart(7)}  ${s.parts.map((x) => x.toFixed(1)).join(" / ")}${s.notMoved ? `  (${s.notMoved} keys did not move the focus)` : ""}`,
      );
    }
    console.log(`\nthe page's thread with nothing pressed, focus on a channel row: frames, rendering a frame (style, layout, paint, layerize), share of the thread busy`);
    for (const [ringState, preview, f] of frames) {
      console.log(`  ring ${ringState.padEnd(9)} preview ${preview.padEnd(8)}${f.fps.toFixed(0).padStart(5)} frames/s  ${f.ms.toFixed(2).padStart(6)} ms a frame  ${(f.busy * 100).toFixed(0).padStart(4)} % busy`);
    }
    console.log(`\nheap after collection: ${MB(heapOpen)} with the screen open, ${MB(heapEnd)} after scrolling to the end of all channels`);
    console.log(`drawn: ${groupRows} group rows of ${groupsTotal}, ${drawn} channel rows of ${allCount}, ${elements} elements in the page`);
  } finally {
    await app.close();
  }
}

await main();
