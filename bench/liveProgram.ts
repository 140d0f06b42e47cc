/// <reference types="node" />
// Live TV in the real program (WebKitGTK under Xvfb, the end-to-end build,
// CPU at full speed) on a line of 200,000 channels in 2,000 groups, the
// current build beside a baseline build of the whole program: arrow keys
// from X against a control key at the top, middle and end of both columns,
// without and with a live MPEG-TS preview playing. Per key, the time from the
// key event to the next animation frame after the focus moved (read in the
// page) and the main run loop's work from the key's turn until the next
// key's (from the inspector's timeline). See bench/README.md.
import { existsSync } from "node:fs";
import { generateCatalogue } from "../tests/fixtures/m3u/generate";
import { startMediaPanel, type MediaPanel } from "../tests/fixtures/sample/mediaPanel";
import { startSampleServices, type SampleServices } from "../tests/fixtures/sample/services";
import { startDisplay, type VirtualDisplay } from "../tests/support/display";
import type { Inspector } from "../tests/support/inspector";
import { Program, programPath } from "../tests/support/program";
import { baselineName, programSides, type BaselineTree } from "./baseline";
import {
  figuresOf,
  gapOption,
  measureCell,
  PROBE,
  PROBE_SAMPLES,
  probeHolds,
  webkitWork,
  workPerKey,
  type CellResult,
  type Figures,
  type Key,
  type ProbeSample,
  type TimelineRecord,
} from "./keyTiming";
import { LIVE_PAGE, liveCells, prepareScript, STOP_PREVIEW, type LiveCell } from "./liveTv";
import { printCells, type Goal } from "./sideBySide";
import { numberOption, sleep } from "./support";

const CHANNELS = numberOption("channels", 200_000);
const GROUPS = numberOption("groups", 2_000);
const GAP_MS = gapOption(150);
/**
 * Read on the main thread's work above the control key's: the key-to-frame
 * time holds the wait for WebKit's next frame (up to a refresh interval,
 * whatever the page does), so it is printed beside it, without a goal.
 */
const GOALS: Goal[] = [{ figure: "main", row: "arrow − control", q: 0.95, max: 8 }];
/** A documentation address inside the namespace, which the program's address guard treats as public. */
const PANEL_HOST = "198.51.100.20";
const USER = "bench";
/** Loading and growing lists of this size takes minutes in the program's page. */
const LONG_MS = 900_000;

interface ProgramBuild {
  label: string;
  program: Program;
  page: Inspector;
  stream: string;
}

/** One block of keys from X into the program, its main run loop recorded by the inspector's timeline. */
async function programBlock({ program, page }: ProgramBuild, keys: readonly Key[]): Promise<Figures> {
  await page.evaluate(PROBE);
  const records: TimelineRecord[] = [];
  let stopped!: () => void;
  const done = new Promise<void>((resolve) => (stopped = resolve));
  const off = page.onEvent((method, params) => {
    if (method === "Timeline.eventRecorded") records.push(params.record as TimelineRecord);
    else if (method === "Timeline.recordingStopped") stopped();
  });
  try {
    await page.send("Timeline.start", { maxCallStackDepth: 1 });
    await program.pressKeys(
      keys.map((k) => k.x),
      GAP_MS,
    );
    // the last key's gap, for its deferred work
    await sleep(GAP_MS);
    await page.send("Timeline.stop");
    await done;
  } finally {
    off();
  }
  await page.waitFor(probeHolds(keys.length), 30_000);
  const samples = await page.evaluate<ProbeSample[]>(PROBE_SAMPLES);
  const { work, keyStarts } = webkitWork(records);
  return figuresOf(keys, samples, workPerKey(work, keyStarts, GAP_MS));
}

async function main(): Promise<void> {
  if (!existsSync(programPath)) {
    console.error(`${programPath} is missing: npm run build:e2e, then cmake --preset e2e -S host && cmake --build build/host-e2e`);
    process.exitCode = 1;
    return;
  }
  const perCategory = Math.ceil(CHANNELS / GROUPS);
  console.error(`generating ${CHANNELS} channels in ${Math.ceil(CHANNELS / perCategory)} groups…`);
  const generated = generateCatalogue({ live: CHANNELS, perCategory });
  let tree: BaselineTree | undefined;
  let panel: MediaPanel | undefined;
  let services: SampleServices | undefined;
  const screens: VirtualDisplay[] = [];
  const programs: Program[] = [];
  const builds: ProgramBuild[] = [];
  try {
    const compared = await programSides();
    tree = compared.tree;

    try {
      panel = await startMediaPanel({ listen: { host: PANEL_HOST }, corsOrigin: "velora://localhost", data: { liveCategories: generated.liveCategories, liveStreams: generated.liveStreams } });
    } catch {
      throw new Error(`${PANEL_HOST} is not here: run through scripts/lib/netns-run.sh`);
    }
    const lineUrl = `http://${PANEL_HOST}:${panel.port}/`;
    services = await startSampleServices();
    services.attach([{ id: 1, name: "Bench", url: `${lineUrl}get.php?username=${USER}&password=${panel.panel.password}`, type: "xc" }]);

    // Each program on a screen of its own, both running; the keys go to one at a time.
    for (const { label, binary } of compared.sides) {
      const screen = await startDisplay("1920x1080");
      screens.push(screen);
      const program = new Program(screen.display, services.env, `live-keys-bench-${label}`, binary);
      programs.push(program);
      await program.start();
      const page = await program.page();
      await page.waitFor("document.querySelector('[data-route=home]')", 60_000);
      await page.waitForFocus("Live TV");
      if (!(await page.evaluate<boolean>("typeof window.__veloraTest === 'object'"))) throw new Error(`${label}: the program's bundle has no test hooks (an end-to-end build is needed)`);
      // The timeline's clock runs once the page domain is on.
      await page.send("Page.enable");
      await page.send("Timeline.enable");
      await page.evaluate(LIVE_PAGE);
      const opened = Date.now();
      await page.evaluate("window.__bench.openLive()", LONG_MS);
      process.stderr.write(`${label}: Live TV open after ${((Date.now() - opened) / 1000).toFixed(1)} s\n`);
      builds.push({ label, program, page, stream: `${lineUrl}live/u/p/2.ts` });
    }

    const results: CellResult[] = [];
    // A cell that cannot be brought about is named with its build and reason
    // and the run goes on: the other cells' figures are not lost with it.
    const unmeasured: string[] = [];
    const reason = (err: unknown) => (err instanceof Error ? err.message : String(err));
    const measure = async (cell: LiveCell) => {
      try {
        results.push(
          await measureCell(
            builds,
            {
              ...cell,
              prepare: (b) =>
                b.page.evaluate(prepareScript(cell, b.stream), LONG_MS).then(
                  () => undefined,
                  (err: unknown) => Promise.reject(new Error(`${b.label}: ${reason(err)}`)),
                ),
              finish: (b) => b.page.evaluate(STOP_PREVIEW).then(() => undefined),
            },
            programBlock,
          ),
        );
      } catch (err) {
        unmeasured.push(`${cell.name}: ${reason(err)}`);
        process.stderr.write(`not measured: ${unmeasured[unmeasured.length - 1]}\n`);
        for (const b of builds) await b.page.evaluate(STOP_PREVIEW).catch(() => undefined);
      }
    };
    for (const cell of liveCells("groups")) await measure(cell);
    for (const b of builds) await b.page.evaluate("window.__bench.openAll()", LONG_MS);
    for (const cell of liveCells("channels")) await measure(cell);

    console.log(`Live TV in the real program (WebKitGTK under Xvfb, software GL, CPU at full speed): ${CHANNELS} channels in ${GROUPS} groups`);
    console.log(tree ? `baseline: the whole program built from ${baselineName(tree)}; the two programs run side by side, each on a screen of its own, measured in turns` : "current program only (--no-baseline)");
    printCells(`arrow keys from X (xdotool), ${GAP_MS} ms apart; main thread = the main run loop's turns as the inspector's timeline records them`, results, builds.map((b) => b.label), GOALS);
    for (const line of unmeasured) console.log(`not measured: ${line}`);
  } finally {
    for (const p of programs) await p.dispose();
    for (const s of screens) await s.stop();
    await services?.close();
    await panel?.close();
    tree?.remove();
  }
}

await main();
