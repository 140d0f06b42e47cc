/// <reference types="node" />
// The real program's CPU with nothing pressed (WebKitGTK under Xvfb, the
// end-to-end build, the sample services), the current build beside a
// baseline build of the whole program: on each screen, reached by keys from
// X, the CPU time of the program's own process, its web and its network
// process per wall second. See bench/README.md.
import { existsSync } from "node:fs";
import { en } from "../src/core/i18n/en";
import { DEMO_PLAYLIST, startSampleServices, type SampleServices } from "../tests/fixtures/sample/services";
import { startDisplay, type VirtualDisplay } from "../tests/support/display";
import type { Inspector } from "../tests/support/inspector";
import { run } from "../tests/support/process";
import { Program, programPath } from "../tests/support/program";
import { baselineName, programSides, type BaselineTree } from "./baseline";
import { clockTicksPerSecond, freeze, ROLES, sampleCpu, usageBetween, type Role, type Usage } from "./processCpu";
import { numberOption, option, sleep } from "./support";

const SECONDS = numberOption("seconds", 20);
/** The measured time of each build on each screen comes in this many blocks, the builds taking turns. */
const BLOCKS = numberOption("blocks", 4);
const SETTLE_SECONDS = numberOption("settle", 3);
/** Keys from X this far apart while going from screen to screen. */
const KEY_GAP_MS = 150;
/** The first visit of a screen may load its lists from the panel. */
const STEP_MS = 60_000;

/** What a key leads to: a page expression that turns true once it has landed. */
type Step = [key: string, landed: string];

interface IdleScreen {
  name: string;
  /** From the home screen with the focus on Live TV. */
  path: Step[];
  /** True once the screen rests as measured, besides every image being loaded. */
  ready: string;
  minimised?: boolean;
}

const focusIs = (label: string) => `(document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.textContent) === ${JSON.stringify(label)}`;
const HOME = "!!document.querySelector('[data-route=home]')";
const NOTHING_PLAYS = "![...document.querySelectorAll('video')].some((v) => !v.paused)";
const IMAGES_LOADED = "[...document.images].every((i) => i.complete)";
/** Home to the right-hand column: Movies, Series, then the first small tile. */
const TO_ACCOUNT: Step[] = [
  ["Right", focusIs(en.tile_movies)],
  ["Right", focusIs(en.tile_series)],
  ["Right", focusIs(en.tile_account)],
];

const SCREENS: IdleScreen[] = [
  { name: "home", path: [], ready: focusIs(en.tile_live) },
  {
    name: "guide",
    path: [...TO_ACCOUNT, ["Up", focusIs(en.tile_epg)], ["Return", "!!document.querySelector('[data-route=epg] [data-prog-sid]')"]],
    ready: "document.activeElement?.closest('[data-route=epg]')",
  },
  {
    name: "search",
    path: [...TO_ACCOUNT, ["Down", focusIs(en.tile_settings)], ["Down", focusIs(en.tile_search)], ["Return", "!!document.querySelector('[data-route=search]')"]],
    ready: "document.activeElement?.closest('[data-route=search]')",
  },
  {
    name: "settings",
    path: [...TO_ACCOUNT, ["Down", focusIs(en.tile_settings)], ["Return", focusIs(en.settings_player)]],
    ready: "document.activeElement?.closest('[data-route=settings]')",
  },
  {
    name: "film details",
    path: [
      ["Right", focusIs(en.tile_movies)],
      ["Return", "!!document.querySelector('[data-route=movies] [data-poster]')"],
      ["Right", "!!document.activeElement?.hasAttribute('data-poster')"],
      ["Right", "document.activeElement?.getAttribute('data-poster') === '1002'"],
      ["Return", "!!document.querySelector('[role=dialog] h1')"],
    ],
    ready: focusIs(`▶ ${en.play}`),
  },
  {
    // The preview of the start group's first channel plays on its own; the
    // favourites group, empty on a new profile, stops it and starts none.
    name: "Live TV",
    path: [
      ["Return", "document.activeElement?.closest('[data-route=live] [data-list=groups]')"],
      ["Up", "document.activeElement?.getAttribute('data-group') === '__all__'"],
      ["Up", "document.activeElement?.getAttribute('data-group') === '__fav__'"],
      ["Return", "!document.querySelector('[data-route=live] [data-list=channels] [data-ch]')"],
    ],
    ready: `document.activeElement?.getAttribute('data-group') === '__fav__' && ${NOTHING_PLAYS}`,
  },
  { name: "minimised", path: [], ready: focusIs(en.tile_live), minimised: true },
];

/** Goals on the current build, in % of one core; the minimised window's on all its processes together. */
const GOALS: Partial<Record<Role | "total", number>> = { host: 5, web: 10 };
const MINIMISED_GOALS: Partial<Record<Role | "total", number>> = { total: 1 };

interface ProgramBuild {
  label: string;
  program: Program;
  page: Inspector;
}

async function landOn(b: ProgramBuild, [key, landed]: Step): Promise<void> {
  await b.program.pressKeys([key], KEY_GAP_MS);
  try {
    await b.page.waitFor(landed, STEP_MS);
  } catch (err) {
    const at = await b.page.peek<string>("document.activeElement?.outerHTML?.slice(0, 160)");
    throw new Error(`${b.label}: ${key} did not land (${landed}); the focus is on ${at}`, { cause: err });
  }
}

/** Back to the home screen with the focus on Live TV, as it comes back from every screen. */
async function goHome(b: ProgramBuild): Promise<void> {
  for (let i = 0; i < 5 && !(await b.page.peek<boolean>(HOME)); i++) {
    const route = await b.page.peek<string>("document.querySelector('[data-route]')?.getAttribute('data-route') + !!document.querySelector('[role=dialog]')");
    await b.program.pressKeys(["BackSpace"], KEY_GAP_MS);
    await b.page.waitFor(`document.querySelector('[data-route]')?.getAttribute('data-route') + !!document.querySelector('[role=dialog]') !== ${JSON.stringify(route)}`, STEP_MS);
  }
  await b.page.waitForFocus(en.tile_live);
}

/** The build brought to the screen, left there stopped. */
async function visit(b: ProgramBuild, screen: IdleScreen): Promise<void> {
  freeze(b.program, false);
  await goHome(b);
  for (const step of screen.path) await landOn(b, step);
  await b.page.waitFor(`(${screen.ready}) && ${IMAGES_LOADED}`, STEP_MS);
  if (screen.minimised) await b.program.minimise();
  freeze(b.program, true);
}

/** The build back on the home screen, left there stopped. */
async function leave(b: ProgramBuild, screen: IdleScreen): Promise<void> {
  freeze(b.program, false);
  if (screen.minimised) await b.program.restore();
  await goHome(b);
  freeze(b.program, true);
}

/** One block of the build's time on the screen it rests on, the other build stopped. */
async function measureBlock(b: ProgramBuild, seconds: number, ticksPerSecond: number): Promise<Usage> {
  freeze(b.program, false);
  try {
    // Timers that were due while it stood still run first.
    await sleep(SETTLE_SECONDS * 1000);
    const before = sampleCpu(b.program);
    await sleep(seconds * 1000);
    return usageBetween(before, sampleCpu(b.program), ticksPerSecond);
  } finally {
    freeze(b.program, true);
  }
}

const pct = (v: number | undefined, width: number) => (v === undefined || !Number.isFinite(v) ? "-" : v.toFixed(1)).padStart(width);
const mean = (v: readonly number[]) => v.reduce((s, x) => s + x, 0) / v.length;

function printResults(results: Map<string, Map<string, Usage[]>>, labels: readonly string[], heading: string[]): void {
  const log = (line: string) => console.log(line);
  for (const line of heading) log(line);
  const compare = labels.length === 2;
  log("");
  const judged = labels[labels.length - 1];
  log(`  ${"screen".padEnd(18)}${"process".padEnd(10)}${labels.map((l) => l.padStart(10)).join("")}${compare ? "ratio".padStart(8) : ""}${"blocks".padStart(14)}   goal (${judged})`);
  for (const screen of SCREENS) {
    const byBuild = results.get(screen.name);
    if (!byBuild) continue;
    const goals = screen.minimised ? MINIMISED_GOALS : GOALS;
    const rows: (Role | "total")[] = [...ROLES.filter((r) => labels.some((l) => byBuild.get(l)!.some((u) => u[r].processes > 0))), "total"];
    rows.forEach((row, i) => {
      const perBlock = labels.map((l) => byBuild.get(l)!.map((u) => (row === "total" ? ROLES.reduce((s, r) => s + u[r].percent, 0) : u[row].percent)));
      const values = perBlock.map(mean);
      const blocks = perBlock[perBlock.length - 1];
      const range = `${Math.min(...blocks).toFixed(1)}–${Math.max(...blocks).toFixed(1)}`.padStart(14);
      const last = values[values.length - 1];
      // Below a tenth of a per cent the ratio is noise.
      const ratio = compare ? (values[0] >= 0.1 ? (last / values[0]).toFixed(2) : "-").padStart(8) : "";
      const goal = goals[row];
      const verdict = goal === undefined ? "" : `≤ ${goal} ${last <= goal ? "ok" : "OVER"}`;
      log(`  ${(i === 0 ? screen.name : "").padEnd(18)}${row.padEnd(10)}${values.map((v) => pct(v, 10)).join("")}${ratio}${range}   ${verdict}`);
    });
    const counts = labels.map((l) => {
      const u = byBuild.get(l)![0];
      return `${l} ${u.web.processes} web, ${u.network.processes} network${u.other.processes ? `, ${u.other.processes} other` : ""}`;
    });
    if (counts.some((c, _, all) => c.replace(/^\S+/, "") !== all[0].replace(/^\S+/, "")) || byBuild.get(labels[0])![0].web.processes !== 1) log(`  ${"".padEnd(28)}(processes: ${counts.join("; ")})`);
  }
}

async function main(): Promise<void> {
  if (!existsSync(programPath)) {
    console.error(`${programPath} is missing: npm run build:e2e, then cmake --preset e2e -S host && cmake --build build/host-e2e`);
    process.exitCode = 1;
    return;
  }
  const wanted = option("screens")?.split(",").map((s) => s.trim().toLowerCase());
  const screens = wanted ? SCREENS.filter((s) => wanted.includes(s.name.toLowerCase())) : SCREENS;
  if (screens.length === 0) throw new Error(`--screens= names none of: ${SCREENS.map((s) => s.name).join(", ")}`);
  const ticksPerSecond = await clockTicksPerSecond();

  let tree: BaselineTree | undefined;
  let services: SampleServices | undefined;
  const displays: VirtualDisplay[] = [];
  const builds: ProgramBuild[] = [];
  try {
    const compared = await programSides();
    tree = compared.tree;

    try {
      services = await startSampleServices();
    } catch (err) {
      throw new Error("the sample services did not start: run through scripts/lib/netns-run.sh", { cause: err });
    }
    services.attach([DEMO_PLAYLIST]);

    // Each program on a screen of its own, stopped while the other is measured.
    for (const { label, binary } of compared.sides) {
      const display = await startDisplay("1920x1080");
      displays.push(display);
      // The pointer rests outside the window: a window restored under it would hand the focus to the element there.
      await run("xdotool", ["mousemove", "0", "0"], { env: { DISPLAY: display.display } });
      const program = new Program(display.display, services.env, `idle-bench-${label}`, binary);
      const build: ProgramBuild = { label, program, page: undefined as unknown as Inspector };
      builds.push(build);
      await program.start();
      build.page = await program.page();
      await build.page.waitFor(HOME, STEP_MS);
      await build.page.waitForFocus(en.tile_live);
      freeze(build.program, true);
      process.stderr.write(`${label}: home screen, stopped until measured\n`);
    }

    const results = new Map<string, Map<string, Usage[]>>();
    let turn = 0;
    for (const screen of screens) {
      process.stderr.write(`${screen.name}…\n`);
      for (const b of builds) await visit(b, screen);
      const byBuild = new Map<string, Usage[]>(builds.map((b) => [b.label, []]));
      results.set(screen.name, byBuild);
      // The build going first changes from block to block: A B, B A, A B, …
      for (let block = 0; block < BLOCKS; block++) {
        const order = turn++ % 2 === 0 ? builds : [...builds].reverse();
        for (const b of order) byBuild.get(b.label)!.push(await measureBlock(b, SECONDS / BLOCKS, ticksPerSecond));
      }
      for (const b of builds) await leave(b, screen);
    }

    const size = await builds[0].program.geometry();
    printResults(results, builds.map((b) => b.label), [
      `Idle CPU in the real program (WebKitGTK under Xvfb, software GL) against the sample services, window ${size.width} × ${size.height}`,
      `per screen, reached by keys from X: CPU time (utime + stime of all threads, /proc/PID/stat) per wall second over ${SECONDS} s,`,
      `in blocks of ${SECONDS / BLOCKS} s, each after ${SETTLE_SECONDS} s to settle; in % of one core: host = the program's own process, web and network = its WebKit children;`,
      `blocks = the lowest and highest block of ${builds[builds.length - 1].label}`,
      tree
        ? `baseline: the whole program built from ${baselineName(tree)}; both run, each on a screen of its own, and take turns block by block: the one not measured is stopped (SIGSTOP), so it takes no CPU from the other`
        : "current program only (--no-baseline)",
    ]);
  } finally {
    for (const b of builds) {
      try {
        freeze(b.program, false);
      } catch {
        /* already gone */
      }
      await b.program.dispose();
    }
    for (const d of displays) await d.stop();
    await services?.close();
    tree?.remove();
  }
}

await main();
