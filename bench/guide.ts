/// <reference types="node" />
// TV guide at TV speed: the whole page in Chromium at 1920×1080 on a line of
// 200,000 channels with a guide for every one, the CPU throttled 4×, the
// current tree beside a baseline build. The focus goes down 1,000 rows
// through the programme blocks, then arrow keys are timed against a control
// key. Also printed: how many elements navigation measures per key, how many
// rows are drawn, the programme tables asked for while scrolling (rows not
// drawn ask for nothing), the rows each table answer changed, and the order
// in which tables are asked for once the scrolling stops (the rows on screen
// first). See bench/README.md.
import type { CDPSession, Page } from "playwright-core";
import { generateCatalogue } from "../tests/fixtures/m3u/generate";
import { lazyGuide } from "../tests/fixtures/xtream/guideData";
import { startPanel, type RecordedRequest } from "../tests/fixtures/xtream/server";
import { startAppBuilds } from "./baseline";
import { ARROWS, chromiumBlock, cycle, gapOption, measureCell, PROBE, PROBE_SAMPLES, sendKey, type Arrow, type PageBuild, type ProbeSample } from "./keyTiming";
import { comparedWith, PAGE_GOALS, printCells } from "./sideBySide";
import { numberOption, quantile } from "./support";

const CHANNELS = numberOption("channels", 200_000);
const SCROLL_ROWS = numberOption("scroll", 1000);
const THROTTLE = numberOption("throttle", 4);
const GAP_MS = gapOption(250);
const APP_KEY = "vlr_bench_guide_0a1b2c3d4e";
const USER = "bench";
/** Stream ids of the generated catalogue count up from here, one per row under "all". */
const FIRST_ID = 100_000;
// Down and up through rows, right and left through blocks, back to the row the block began on.
const PATTERN: Arrow[] = ["ArrowDown", "ArrowDown", "ArrowRight", "ArrowDown", "ArrowRight", "ArrowUp", "ArrowLeft", "ArrowUp", "ArrowUp", "ArrowLeft"];

const log = (line: string) => console.log(line);
const ms = (v: number) => v.toFixed(1).padStart(7);

/** Row index of the focused element in the grid, or -1. */
const focusedRow = (page: Page) => page.evaluate(() => Number(document.activeElement?.closest("[data-row]")?.getAttribute("data-row") ?? -1));

// Installed before the page's own scripts: the rows whose lanes change as
// programme tables arrive.
const IN_PAGE = () => {
  const w = window as unknown as { __bench: { answersRows: number[][] } };
  w.__bench = { answersRows: [] };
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

const everyRowHasProgrammes = (page: Page) =>
  page.waitForFunction(() => [...document.querySelectorAll("[data-row]")].every((r) => r.querySelector("[data-prog-start]")), undefined, { timeout: 60_000 });

interface GuideBuild extends PageBuild {
  lines: string[];
}

async function press(cdp: CDPSession, key: Arrow): Promise<void> {
  await sendKey(cdp, ARROWS[key]);
}

async function main(): Promise<void> {
  const now = Math.floor(Date.now() / 1000);
  process.stderr.write(`generating ${CHANNELS} channels… `);
  const catalogue = generateCatalogue({ live: CHANNELS });
  process.stderr.write("done\n");
  const started = await startAppBuilds({
    appKey: APP_KEY,
    panel: (origin) =>
      startPanel({
        corsOrigin: origin,
        now,
        data: { liveCategories: catalogue.liveCategories, liveStreams: catalogue.liveStreams, epg: lazyGuide(now, (id) => id >= FIRST_ID && id < FIRST_ID + CHANNELS) },
      }),
  });
  const panel = started.panel;
  const tables = (from: number) => panel.requests.slice(from).filter((r: RecordedRequest) => r.query.get("action") === "get_simple_data_table");
  try {
    const builds: GuideBuild[] = [];
    // One build after the other: the panel's requests from then on are that build's.
    for (const { label, app, panelUrl } of started.builds) {
      const { page, cdp } = await app.newPage({
        playlists: [{ id: 1, name: "Bench", url: `${panelUrl}get.php?username=${USER}&password=${panel.password}`, type: "xc" }],
        // Parental control off: every channel is under "all", so row i is stream FIRST_ID + i.
        seed: { local: { parental: JSON.stringify({ enabled: false }) } },
      });
      await page.addInitScript(IN_PAGE);
      await app.home(page, 60_000);
      await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Live TV");
      const lines: string[] = [];
      const opened = Date.now();
      await page.locator('[role=button][aria-label="TV Guide"]').focus();
      await page.keyboard.press("Enter");
      await page.locator('[data-row="0"] [data-prog-start]').first().waitFor({ timeout: 120_000 });
      lines.push(`guide of ${CHANNELS} channels on screen with programmes after ${Date.now() - opened} ms (unthrottled, lists from the panel)`);
      await page.locator('[data-row="0"] [data-prog-start]').first().focus();

      await page.evaluate(PROBE);
      await cdp.send("Emulation.setCPUThrottlingRate", { rate: THROTTLE });
      const beforeScroll = panel.requests.length;
      const scrollStart = Date.now();
      for (let i = 0; i < SCROLL_ROWS; i++) {
        await press(cdp, "ArrowDown");
        if ((i + 1) % 100 === 0) process.stderr.write(`${label}: ${i + 1} `);
      }
      process.stderr.write("\n");
      await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });
      const row = await focusedRow(page);
      const asked = tables(beforeScroll).length;
      const scrolled = (await page.evaluate<ProbeSample[]>(PROBE_SAMPLES)).filter((s) => s.moved).map((s) => s.ms);
      lines.push(`scrolled ${SCROLL_ROWS} rows by key, as fast as they go, in ${Date.now() - scrollStart} ms (${THROTTLE}× throttled); focus on row ${row}, ${await page.locator("[data-guide]").getAttribute("data-rows")} rows offered`);
      lines.push(`key to frame while scrolling: median ${ms(quantile(scrolled, 0.5))}, p95 ${ms(quantile(scrolled, 0.95))} over ${scrolled.length} keys`);
      lines.push(`tables asked while scrolling: ${asked} for ${SCROLL_ROWS} rows passed (only drawn rows ask)`);
      await everyRowHasProgrammes(page);
      builds.push({ label, page, cdp, lines });
    }

    // The blocks start on the first programme of the row the scroll reached.
    const result = await measureCell(
      builds,
      {
        name: `guide after ${SCROLL_ROWS} rows, four arrows`,
        arrows: cycle(PATTERN),
        prepare: async ({ page, label }) => {
          const start = page.locator(`[data-row="${SCROLL_ROWS}"] [data-prog-start]`).first();
          if ((await start.count()) === 0) throw new Error(`${label}: row ${SCROLL_ROWS} is not drawn`);
          await start.focus();
          await everyRowHasProgrammes(page);
        },
      },
      (b, keys) => chromiumBlock(b, keys, THROTTLE, GAP_MS),
    );

    for (const { page, cdp, lines } of builds) {
      const measured = await page.evaluate(() => ({
        candidates: document.querySelectorAll("[data-sn]").length,
        gridCandidates: document.querySelectorAll("[data-guide] [data-sn]").length,
        rows: document.querySelectorAll("[data-row]").length,
        answersRows: (window as unknown as { __bench: { answersRows: number[][] } }).__bench.answersRows,
      }));
      lines.push(`elements measured per key: ${measured.candidates} (${measured.gridCandidates} in the grid), rows drawn: ${measured.rows}`);
      const perAnswer = measured.answersRows.map((rows) => rows.length);
      lines.push(`rows changed per table answer: at most ${Math.max(0, ...perAnswer)} over ${perAnswer.length} answers`);

      // Order once the focus stops: 120 rows down at full speed, then the tables asked for from that moment on.
      for (let i = 0; i < 120; i++) await press(cdp, "ArrowDown");
      const stopped = panel.requests.length;
      const stop = await focusedRow(page);
      await everyRowHasProgrammes(page);
      const view = await page.evaluate(() => {
        const grid = document.querySelector<HTMLElement>("[data-guide]")!;
        const drawn = [...document.querySelectorAll("[data-row]")].map((r) => Number(r.getAttribute("data-row")));
        return { first: Math.floor(grid.scrollTop / 58), last: Math.floor((grid.scrollTop + grid.clientHeight - 26 - 1) / 58), drawn };
      });
      const order = tables(stopped).map((r) => Number(r.query.get("stream_id")) - FIRST_ID);
      const onScreen = (r: number) => r >= view.first && r <= view.last;
      const firstOff = order.findIndex((r) => !onScreen(r));
      const screenFirst = firstOff < 0 || order.slice(firstOff).every((r) => !onScreen(r));
      lines.push(`after 120 fast rows the focus rests on row ${stop}, rows ${view.first}–${view.last} on screen; tables asked from then on, in order: ${order.join(", ")}`);
      lines.push(`  rows on screen asked for before the rows drawn around them: ${screenFirst ? "yes" : "NO"}; asked for rows not drawn: ${order.filter((r) => !view.drawn.includes(r)).length}`);
    }

    log(`TV guide: ${CHANNELS} channels, CPU ${THROTTLE}× slower, frames on the display clock (60 Hz)`);
    log(comparedWith(started.baseline));
    for (const b of builds) {
      log(`\n${b.label}`);
      for (const line of b.lines) log(`  ${line}`);
    }
    printCells(`arrow keys in the grid, ${GAP_MS} ms apart, in blocks that take turns between builds`, [result], builds.map((b) => b.label), PAGE_GOALS);
  } finally {
    await started.close();
  }
}

await main();
