/// <reference types="node" />
// Search and the hidden-groups section on a line of 200,000 channels in 2,000
// groups and 30,000 films, in Chromium with the CPU slowed four times (a TV's
// speed), the current tree beside a baseline build: the time from the
// debounce letting a query through to its results on screen, and arrow keys
// against a control key in the results of a query with thousands of them and
// in the groups section. See bench/README.md.
import type { CDPSession, Page } from "playwright-core";
import { generateCatalogue } from "../tests/fixtures/m3u/generate";
import { startPanel } from "../tests/fixtures/xtream/server";
import { startAppBuilds } from "./baseline";
import { busyBetween, isTask, sameThread, spansOf, traced } from "./chromeTrace";
import { chromiumBlock, gapOption, halves, measureCell, PROBE, type CellResult, type PageBuild } from "./keyTiming";
import { LIST_PAGE } from "./listPage";
import { comparedWith, PAGE_GOALS, printCells } from "./sideBySide";
import { flag, numberOption, quantile, sleep } from "./support";

const CHANNELS = numberOption("channels", 200_000);
const FILMS = numberOption("films", 30_000);
const GROUPS = numberOption("groups", 2_000);
const RATE = numberOption("rate", 4);
const REPEATS = numberOption("repeats", 5);
const GAP_MS = gapOption(250);
/** Frames as soon as the page is free instead of on the display's clock: a query's or key's time then has no vsync wait. */
const FREE_FRAMES = flag("free-frames");
const GOAL_QUERY_MS = 100;
/** Longer than the search's debounce: the cleared field is let through before typing starts. */
const SETTLE_MS = 600;

// The marks the search screen leaves: the debounce letting a query through,
// and the first frame after its results (or its empty view) were drawn.
const QUERY_MARK = "velora:search-query";
const PAINTED_MARK = "velora:search-results-painted";

// Typed on the on-screen keyboard. Between them: a word thousands of channels
// hold, one the films hold, a number a few of both hold, one only one
// channel holds and one no name holds (the walk then goes through both whole
// lists). The first one's results are where the keys are timed.
const QUERIES: readonly [string, string][] = [
  ["SPORT", "thousands of channels"],
  ["NOAPTEA", "thousands of films"],
  ["12345", "a few of both"],
  ["150001", "one channel"],
  ["QQQ", "nothing"],
];

const APP_KEY = "vlr_bench_search_0a1b2c";
const USER = "bench";

interface QueryRun {
  /** The query's mark to the mark of the frame after its results were drawn. */
  ms: number;
  /** The main thread's busy time in between. */
  busy: number;
  results: number;
}

/** Types `text` on the on-screen keyboard into a cleared field. */
async function typeQuery(page: Page, text: string): Promise<void> {
  await page.locator('[data-kb-key="clear"]').click();
  // The empty field settles first: the same query again would change nothing.
  await sleep(SETTLE_MS);
  for (const ch of text) await page.locator(`[data-kb-key="${ch}"]`).click();
}

/**
 * Clears the field, types `text` on the on-screen keyboard and times the
 * last query the debounce lets through, from its mark to the frame after
 * its results (or its empty view) were drawn.
 */
async function timedQuery(page: Page, cdp: CDPSession, text: string): Promise<QueryRun> {
  await typeQuery(page, text.slice(0, -1));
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
  const tasks = spansOf(events).filter((e) => sameThread(e, query) && isTask(e));
  const results = await page.locator("[data-result]").count();
  return { ms: (shown.ts - query.ts) / 1000, busy: busyBetween(tasks, query.ts, shown.ts), results };
}

interface SearchBuild extends PageBuild {
  loadMs: number;
  queries: { text: string; about: string; ms: number[]; busy: number[]; results: number }[];
  groupCount: number;
  /** Results of the query the keys are timed in. */
  results: number;
}

const GROUP_LIST = "settings-groups";

async function main(): Promise<void> {
  const perCategory = Math.ceil(CHANNELS / GROUPS);
  console.error(`generating ${CHANNELS} channels in ${Math.ceil(CHANNELS / perCategory)} groups and ${FILMS} films…`);
  const generated = generateCatalogue({ live: CHANNELS, films: FILMS, perCategory });
  const started = await startAppBuilds({
    appKey: APP_KEY,
    panel: (origin) => startPanel({ corsOrigin: origin, data: generated }),
    browserArgs: FREE_FRAMES ? ["--disable-frame-rate-limit", "--disable-gpu-vsync"] : [],
  });
  const throttle = (cdp: CDPSession, rate: number) => cdp.send("Emulation.setCPUThrottlingRate", { rate });
  try {
    const builds: SearchBuild[] = [];
    for (const { label, app, panelUrl } of started.builds) {
      const { page, cdp } = await app.newPage({
        playlists: [{ id: 1, name: "Bench", url: `${panelUrl}get.php?username=${USER}&password=${started.panel.password}`, type: "xc" }],
      });
      await app.home(page, 30_000);
      await page.evaluate(LIST_PAGE);
      await page.evaluate(PROBE);
      await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Live TV");

      // The search: its lists load, and their names are lower-cased, once.
      await page.getByRole("button", { name: "Search", exact: true }).click();
      // A pointer left over the page would take the focus to whatever is drawn under it.
      await page.mouse.move(1, 1);
      console.error(`${label}: loading the lists…`);
      const loadStart = Date.now();
      await page.waitForFunction(() => !!document.querySelector("[data-route=search]") && !document.querySelector("[data-route=search] .spinner"), undefined, { timeout: 600_000 });
      const loadMs = Date.now() - loadStart;

      const queries: SearchBuild["queries"] = [];
      for (const [text, about] of QUERIES) {
        const ms: number[] = [];
        const busy: number[] = [];
        let results = 0;
        for (let i = 0; i < REPEATS; i++) {
          await throttle(cdp, RATE);
          const r = await timedQuery(page, cdp, text);
          await throttle(cdp, 1);
          ms.push(r.ms);
          busy.push(r.busy);
          results = r.results;
        }
        queries.push({ text, about, ms, busy, results });
        process.stderr.write(`${label}: query ${text} done\n`);
      }
      // The keys are timed in the results of the first query.
      await typeQuery(page, QUERIES[0][0]);
      await page.waitForFunction((text) => document.querySelector("[data-search-field]")?.textContent === text && !!document.querySelector('[data-list="results"] [data-index="1"]'), QUERIES[0][0]);
      const results = await page.evaluate<number>("window.__bench.offered('results')");
      builds.push({ label, page, cdp, loadMs, queries, groupCount: 0, results });
    }

    const block = (b: SearchBuild, keys: Parameters<typeof chromiumBlock>[1]) => chromiumBlock(b, keys, RATE, GAP_MS);
    const focusRow = (list: string, index: (b: SearchBuild) => number) => async (b: SearchBuild) => {
      await b.page.evaluate(`window.__bench.focusRow(${JSON.stringify(list)}, ${index(b)})`);
    };
    const cells: CellResult[] = [await measureCell(builds, { name: `search results of ${QUERIES[0][0]}`, arrows: halves("ArrowDown", "ArrowUp"), prepare: focusRow("results", () => 1) }, block)];

    // The groups section: Settings, its groups tab, the focus on the first group.
    for (const b of builds) {
      const { page } = b;
      await page.keyboard.press("Backspace");
      await page.locator("[data-route=home]").waitFor();
      await page.getByRole("button", { name: "Settings", exact: true }).click();
      await page.mouse.move(1, 1);
      await page.getByRole("tab", { name: "Hide groups" }).click();
      await page.mouse.move(1, 1);
      await page.waitForFunction(() => document.activeElement?.getAttribute("data-settings-row")?.startsWith("group:"), undefined, { timeout: 300_000 });
      b.groupCount = await page.evaluate<number>(`window.__bench.offered(${JSON.stringify(GROUP_LIST)})`);
    }
    for (const [where, index] of [
      ["top", () => 0],
      ["middle", (b: SearchBuild) => Math.floor(b.groupCount / 2)],
    ] as const) {
      cells.push(await measureCell(builds, { name: `hidden groups: ${where}`, arrows: halves("ArrowDown", "ArrowUp"), prepare: focusRow(GROUP_LIST, index) }, block));
    }

    const current = builds[builds.length - 1];
    console.log(`Search: ${CHANNELS} channels in ${GROUPS} groups and ${FILMS} films, CPU ${RATE}x slower, ${FREE_FRAMES ? "frames as soon as the page is free" : "frames on the display clock (60 Hz)"}`);
    console.log(comparedWith(started.baseline));
    console.log("");
    for (const b of builds) console.log(`${b.label}: lists loaded and indexed in ${(b.loadMs / 1000).toFixed(1)} s (unthrottled, fixture panel on this machine)`);
    console.log(`\nquery let through to its results drawn, ${REPEATS} runs each: the time between the two marks, and the main thread's busy time in it (goal: under ${GOAL_QUERY_MS} ms)`);
    console.log(`  ${"".padEnd(10)}${"query".padEnd(9)}${"finds".padEnd(24)}${"results".padStart(8)}${"p50".padStart(8)}${"max".padStart(8)}${"busy p50".padStart(10)}${"busy max".padStart(10)}`);
    for (const [i] of QUERIES.entries()) {
      for (const b of builds) {
        const q = b.queries[i];
        const busyMax = Math.max(...q.busy);
        console.log(
          `  ${b.label.padEnd(10)}${q.text.padEnd(9)}${q.about.padEnd(24)}${String(q.results).padStart(8)}${quantile(q.ms, 0.5).toFixed(1).padStart(8)}${Math.max(...q.ms).toFixed(1).padStart(8)}${quantile(q.busy, 0.5).toFixed(1).padStart(10)}${busyMax.toFixed(1).padStart(10)}  ${busyMax < GOAL_QUERY_MS ? "ok" : "OVER"}`,
        );
      }
    }
    printCells(
      `arrow keys in the ${current.results} results of ${QUERIES[0][0]} and in the hidden-groups section of ${current.groupCount} groups, ${GAP_MS} ms apart, in blocks that take turns between builds`,
      cells,
      builds.map((b) => b.label),
      PAGE_GOALS,
    );
  } finally {
    await started.close();
  }
}

await main();
