/// <reference types="node" />
// What watching costs in the real program (WebKitGTK under Xvfb, software
// GL, the end-to-end build, the sample services' demo line): the CPU of its
// web process while a live channel plays full window, full window with the
// on-screen display up, and in Live TV's preview, against WebKitGTK's own
// MiniBrowser showing a bare page with one <video> on the same stream; the
// current build beside a baseline build of the whole program. The line's
// server sends no CORS headers, as IPTV servers do not. See
// bench/README.md.
import { en } from "../src/core/i18n/en";
import { startServer, type FixtureServer } from "../tests/fixtures/lib/server";
import { FRAME_RATE } from "../tests/fixtures/media/generate";
import { DEMO_PLAYLIST, startSampleServices, type SampleServices } from "../tests/fixtures/sample/services";
import { startDisplay, type VirtualDisplay } from "../tests/support/display";
import { Inspector } from "../tests/support/inspector";
import { run } from "../tests/support/process";
import { Program, type Geometry } from "../tests/support/program";
import { baselineName, programSides, type BaselineTree } from "./baseline";
import { barePageRoute, MINIBROWSER, MINIBROWSER_SCRIPT, programAndMiniBrowserThere, webEnvironment } from "./minibrowser";
import { clockTicksPerSecond, freeze, sampleCpu, usageBetween, type Usage } from "./processCpu";
import { numberOption, option, quantile, sleep } from "./support";

const ROUNDS = numberOption("rounds", 3);
const SECONDS = numberOption("seconds", 20);
// Most blocks start with a stream started again (see measureBlock): its pipeline is still being built for a second or two.
const SETTLE_SECONDS = numberOption("settle", 5);

/** The program's window view, which MiniBrowser's is sized to. */
const VIEW = { width: 1600, height: 900 };
/** The bare page's server, beside the sample services' addresses. */
const BARE_HOST = "198.51.100.20";
const KEY_GAP_MS = 150;
/** The first visit of Live TV loads the line from the panel. */
const STEP_MS = 60_000;
/** The on-screen display hides 4 s after the last key; a key every 2 s keeps it up for good. */
const OSD_KEY_EVERY_MS = 2_000;
/**
 * A stream counts as advancing when this long shows at least half its
 * frames; a stopped pipeline shows none, one catching up after being
 * continued shows more than the rate.
 */
const ADVANCE_CHECK_MS = 1_500;
/** How often a stalled stream is started again, as a viewer would, before the side is given up. */
const RESTARTS = 3;
/** A channel key in the player changes the stream within this, where there is a channel to go to. */
const ZAP_MS = 3_000;
/** A stream started again may take this long to show frames (a live HLS window, a TS head start). */
const RESTART_MS = 30_000;
/**
 * A measured block counts only when its video decoded at least this share of
 * the stream's frame rate throughout: a video that stalled for part of the
 * block draws less, and its CPU would flatter the side.
 */
const COUNTED_SHARE = 0.9;
/** Measurements of a block before its stall is given up on (and the block left out). */
const BLOCK_ATTEMPTS = 3;

type Format = "hls" | "ts";
type Kind = "full" | "osd" | "preview";

interface Case {
  id: string;
  kind: Kind;
  format: Format;
  title: string;
}

const KINDS: Record<Kind, string> = { preview: "preview", full: "full", osd: "full, display shown" };
const FORMATS: Record<Format, { ext: string; title: string }> = { hls: { ext: "m3u8", title: "HLS" }, ts: { ext: "ts", title: "MPEG-TS" } };
// Per format the cases go in the order the screens are reached: Live TV's
// preview first, then the player opened from its channel row.
const CASES: Case[] = (["hls", "ts"] as const).flatMap((format) =>
  (["preview", "full", "osd"] as const).map((kind) => ({ id: `${kind}-${format}`, kind, format, title: `${KINDS[kind]}, ${FORMATS[format].title}` })),
);

/** Goals on the current build against the bare page, printed and never asserted. */
const GOALS: Record<Kind, { text: string; met(program: number, bare: number): boolean }> = {
  full: { text: "≤ 1.10 × bare", met: (p, b) => p <= 1.1 * b },
  osd: { text: "≤ 1.15 × bare", met: (p, b) => p <= 1.15 * b },
  preview: { text: "≤ bare + 10", met: (p, b) => p <= b + 10 },
};

/** The page's one video element: frames it has decoded so far, -1 without one. */
const FRAMES = "(() => { const v = document.querySelector('video'); return v ? v.getVideoPlaybackQuality().totalVideoFrames : -1; })()";
const HOME = "!!document.querySelector('[data-route=home]')";
const STREAM = "window.__veloraTest.currentStreamUrl()";
const IN_GROUPS = "!!document.activeElement?.closest('[data-route=live] [data-list=groups]')";
const IN_CHANNELS = "!!document.activeElement?.closest('[data-route=live] [data-list=channels]')";
const PLAYER = "!!document.querySelector('[data-player]')";
const OSD_SHOWN = "!!document.querySelector('[data-osd]')";
/** The shared video over the whole view (its box is placed on whole pixels of a zoomed page). */
const FULL_WINDOW =
  "(() => { const r = document.querySelector('video')?.getBoundingClientRect(); return !!r && Math.abs(r.left) <= 1 && Math.abs(r.top) <= 1 && Math.abs(r.width - innerWidth) <= 1 && Math.abs(r.height - innerHeight) <= 1; })()";
const playing = (ext: string) => `(() => { const v = document.querySelector('video'); return !!v && v.currentTime > 0.5 && ${STREAM}.endsWith('.${ext}'); })()`;

interface Side {
  label: "baseline" | "current" | "bare";
  program: Program;
  page: Inspector;
}

const isBare = (s: Side) => s.label === "bare";

/** One measured block: the side's CPU, and the frames its video decoded per second meanwhile. */
interface Block {
  usage: Usage;
  fps: number;
  /** Its video stood still once continued and was started again before the block. */
  restarted: boolean;
}

async function frames(page: Inspector): Promise<number> {
  return (await page.peek<number>(FRAMES)) ?? -1;
}

async function advancing(page: Inspector): Promise<boolean> {
  const before = await frames(page);
  await sleep(ADVANCE_CHECK_MS);
  const after = await frames(page);
  return before >= 0 && after - before >= (FRAME_RATE * ADVANCE_CHECK_MS) / 1000 / 2;
}

async function waitUntilAdvancing(page: Inspector, timeoutMs: number): Promise<boolean> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (await advancing(page)) return true;
    if (Date.now() > deadline) return false;
  }
}

async function landOn(s: Side, key: string, landed: string): Promise<void> {
  await s.program.pressKeys([key], KEY_GAP_MS);
  try {
    await s.page.waitFor(landed, STEP_MS);
  } catch (err) {
    const at = await s.page.peek<string>("document.activeElement?.outerHTML?.slice(0, 160)");
    throw new Error(`${s.label}: ${key} did not land (${landed}); the focus is on ${at}`, { cause: err });
  }
}

/**
 * A new page load in the same view: the inspector's target stays, so the
 * load is told from the old page by a mark the old page carries.
 */
async function loadAnew(page: Inspector, navigation: string, loaded: string, state = "document.readyState === 'complete'"): Promise<void> {
  await page.send("Runtime.evaluate", { expression: `window.__benchOldPage = true; setTimeout(() => { ${navigation}; }, 0); 0` });
  await page.waitFor(`!window.__benchOldPage && ${state} && (${loaded})`, STEP_MS);
}

/**
 * The bare page at `url` loaded anew. Its script has run once the document
 * is parsed; its load event is no sign: a <video src> on a live TS holds it
 * back for as long as the answer goes on (WebKit, about a minute on the
 * fixture's take).
 */
const loadBare = (s: Side, url: string) => loadAnew(s.page, `location.replace(${JSON.stringify(url)})`, "true", "document.readyState !== 'loading'");

/**
 * The program on Live TV as it opens on a new page, its live addresses in
 * `format`: the start group focused, its first channel in the preview.
 */
async function openLive(s: Side, format: Format): Promise<void> {
  const { ext } = FORMATS[format];
  // The preference as the Settings screen stores it; the page reads it when it starts.
  await loadAnew(
    s.page,
    `const p = JSON.parse(localStorage.getItem('playback_prefs') || '{}'); p.streamFormat = '${ext}'; localStorage.setItem('playback_prefs', JSON.stringify(p)); location.reload()`,
    `${HOME} && window.appNative && window.__veloraTest`,
  );
  await s.page.waitForFocus(en.tile_live);
  await landOn(s, "Return", `${IN_GROUPS} && document.querySelector('[data-route=live] [data-list=channels] [data-ch]')`);
  await s.page.waitFor(playing(ext), STEP_MS);
}

/** From Live TV with the group focused, the full-window player on the preview's channel, its display hidden. */
async function openPlayer(s: Side, format: Format): Promise<void> {
  await landOn(s, "Right", IN_CHANNELS);
  await landOn(s, "Return", PLAYER);
  await s.page.waitFor(`${FULL_WINDOW} && ${playing(FORMATS[format].ext)} && !${OSD_SHOWN}`, STEP_MS);
}

/**
 * Why the program could not be brought to a screen of `format`: no picture
 * on a stream of the format (with the engine the page chose for it and
 * what the page shows), or the step's own error.
 */
async function whyNot(s: Side, format: Format, err: unknown): Promise<string> {
  const { ext, title } = FORMATS[format];
  const seen = await s.page
    .peek<{ stream: string; choice: string; readyState: number; time: number; error: string }>(`(() => {
      const v = document.querySelector('video');
      const stream = ${STREAM};
      return {
        stream,
        choice: v && stream ? window.__veloraTest.planEngine(v, stream).choice : '',
        readyState: v ? v.readyState : -1,
        time: v ? v.currentTime : 0,
        error: document.querySelector('[data-player-error]')?.textContent?.trim() ?? '',
      };
    })()`)
    .catch(() => undefined);
  const message = err instanceof Error ? err.message : String(err);
  if (!seen || !seen.stream.endsWith(`.${ext}`) || seen.time > 0.5) return message;
  const shows = seen.error ? `, the page shows "${seen.error}"` : "";
  return `no picture on ${title} from a server without CORS headers (engine ${seen.choice || "-"}, the video's readyState ${seen.readyState}${shows})`;
}

/** The bare page at `url` (its query says what to play and where), playing. */
async function openBare(s: Side, url: string): Promise<void> {
  await loadBare(s, url);
  if (!(await waitUntilAdvancing(s.page, RESTART_MS))) throw new Error(`the bare page shows no frames: ${url}`);
}

/**
 * Starts the side's stream again as a viewer would: in the player the
 * channel beside it and back (the last channel of a group has none below),
 * Live TV left and opened again (it comes back to the same place, its
 * preview on the same channel); the bare page loads again.
 */
async function restart(s: Side, kase: Case, bareUrl: () => string): Promise<void> {
  if (isBare(s)) {
    await loadBare(s, bareUrl());
    return;
  }
  const stream = JSON.stringify(await s.page.peek<string>(STREAM));
  if (kase.kind === "preview") {
    await landOn(s, "BackSpace", `${HOME} && ${STREAM} === ''`);
    await s.page.waitForFocus(en.tile_live);
    await landOn(s, "Return", `${IN_GROUPS} && ${STREAM} === ${stream}`);
    return;
  }
  for (const [away, back] of [
    ["Down", "Up"],
    ["Up", "Down"],
  ]) {
    await s.program.pressKeys([away], KEY_GAP_MS);
    const moved = await s.page.waitFor(`${STREAM} !== ${stream}`, ZAP_MS).then(
      () => true,
      () => false,
    );
    if (moved) return landOn(s, back, `${STREAM} === ${stream}`);
  }
  throw new Error(`${s.label}: neither Down nor Up changed the channel in the player`);
}

/** Presses `key` now and every `everyMs` until stopped; stop() waits for the press under way. */
function keepPressing(program: Program, key: string, everyMs: number): { stop(): Promise<void> } {
  let pressing = program.pressKeys([key]);
  const timer = setInterval(() => {
    pressing = pressing.then(() => program.pressKeys([key]));
  }, everyMs);
  return {
    async stop() {
      clearInterval(timer);
      await pressing;
    },
  };
}

/**
 * One block of the side's time on the case, the other sides stopped: its
 * stream checked (and started again) first, then SETTLE_SECONDS not
 * counted, then SECONDS measured.
 */
async function measureBlock(s: Side, kase: Case, bareUrl: () => string, ticksPerSecond: number): Promise<Block> {
  freeze(s.program, false);
  const keys = kase.kind === "osd" && !isBare(s) ? keepPressing(s.program, "F24", OSD_KEY_EVERY_MS) : undefined;
  try {
    // A live stream stopped for a minute may not take up again by itself.
    let restarted = false;
    for (let i = 0; !(await advancing(s.page)); i++) {
      if (i === RESTARTS) throw new Error(`${s.label}: the video stays still on ${kase.title} after ${RESTARTS} restarts`);
      process.stderr.write(`  ${s.label}: the video stands still, starting it again\n`);
      await restart(s, kase, bareUrl);
      await waitUntilAdvancing(s.page, RESTART_MS);
      restarted = true;
    }
    if (kase.kind === "full" && !isBare(s)) await s.page.waitFor(`!${OSD_SHOWN}`, STEP_MS);
    await sleep(SETTLE_SECONDS * 1000);
    if (keys && !(await s.page.peek<boolean>(OSD_SHOWN))) throw new Error(`${s.label}: the on-screen display is not up`);
    const framesBefore = await frames(s.page);
    const before = sampleCpu(s.program);
    await sleep(SECONDS * 1000);
    const after = sampleCpu(s.program);
    const framesAfter = await frames(s.page);
    return { usage: usageBetween(before, after, ticksPerSecond), fps: (framesAfter - framesBefore) / ((after.at - before.at) / 1000), restarted };
  } finally {
    await keys?.stop();
    freeze(s.program, true);
  }
}

/** Runs `step` with the side continued, and stops the side again after it. */
async function awake<T>(s: Side, step: () => Promise<T>): Promise<T> {
  freeze(s.program, false);
  try {
    return await step();
  } finally {
    freeze(s.program, true);
  }
}

/** The sides in an order that moves on by one each round: A B C, B C A, C A B, … */
const turn = <T>(items: readonly T[], round: number) => items.map((_, i) => items[(i + round) % items.length]);

/** MiniBrowser's window grown or shrunk until its page's view is VIEW (its toolbar sits above the view). */
async function sizeView(s: Side): Promise<void> {
  for (let i = 0; i < 5; i++) {
    const [width, height] = (await s.page.peek<[number, number]>("[innerWidth, innerHeight]")) ?? [0, 0];
    if (width === VIEW.width && height === VIEW.height) return;
    const g: Geometry = await s.program.geometry();
    await s.program.placeWindow({ ...g, width: g.width + VIEW.width - width, height: g.height + VIEW.height - height });
    await sleep(500);
  }
  throw new Error(`MiniBrowser's view stays ${await s.page.peek("[innerWidth, innerHeight].join(' × ')")}, not ${VIEW.width} × ${VIEW.height}`);
}

/**
 * The bare page on a documentation address inside the namespace, an
 * origin of its own: it plays the program's very address from the sample
 * services' panel, which sends no CORS headers, as <video src> needs none.
 */
async function startBarePage(): Promise<FixtureServer> {
  try {
    return await startServer([barePageRoute()], { host: BARE_HOST });
  } catch (err) {
    throw new Error(`${BARE_HOST} is not here: run through scripts/lib/netns-run.sh`, { cause: err });
  }
}

const median = (v: readonly number[]) => quantile(v, 0.5);
const num = (v: number | undefined, width: number, digits = 1) => (v === undefined || !Number.isFinite(v) ? "-" : v.toFixed(digits)).padStart(width);

function printResults(cases: readonly Case[], results: Map<string, Map<string, Block[]>>, labels: readonly string[], heading: string[], notes: string[]): void {
  const log = (line: string) => console.log(line);
  for (const line of heading) log(line);
  log("");
  log(`  ${"case".padEnd(30)}${"side".padEnd(10)}${"web".padStart(8)}${"range".padStart(16)}${"host".padStart(8)}${"fps".padStart(7)}${"÷ bare".padStart(8)}${"− bare".padStart(8)}   goal (current)`);
  for (const kase of cases) {
    const bySide = results.get(kase.id);
    if (!bySide) continue;
    const webOf = (label: string) => bySide.get(label)!.map((b) => b.usage.web.percent);
    const bare = median(webOf("bare"));
    labels.forEach((label, i) => {
      const blocks = bySide.get(label);
      if (!blocks) {
        log(`  ${(i === 0 ? kase.title : "").padEnd(30)}${label.padEnd(10)}   not measured (see below)`);
        return;
      }
      const web = webOf(label);
      const value = median(web);
      const range = blocks.length ? `${Math.min(...web).toFixed(1)}–${Math.max(...web).toFixed(1)}` : "-";
      const host = median(blocks.map((b) => b.usage.host.percent));
      const fps = median(blocks.map((b) => b.fps));
      const program = label !== "bare";
      const ratio = program && bare > 0 ? num(value / bare, 8, 2) : "".padStart(8);
      const points = program && kase.kind === "preview" ? `${value >= bare ? "+" : ""}${num(value - bare, 0)}`.padStart(8) : "".padStart(8);
      const goal = GOALS[kase.kind];
      const verdict = label === "current" && Number.isFinite(value) && Number.isFinite(bare) ? `${goal.text} ${goal.met(value, bare) ? "ok" : "OVER"}` : "";
      const processes = blocks.length && blocks[0].usage.web.processes !== 1 ? ` (${blocks[0].usage.web.processes} web processes)` : "";
      log(`  ${(i === 0 ? kase.title : "").padEnd(30)}${label.padEnd(10)}${num(value, 8)}${range.padStart(16)}${num(host, 8)}${num(fps, 7)}${ratio}${points}   ${verdict}${processes}`.trimEnd());
    });
  }
  if (notes.length) log("");
  for (const line of notes) log(line);
}

async function main(): Promise<void> {
  if (!programAndMiniBrowserThere()) {
    process.exitCode = 1;
    return;
  }
  const wanted = option("cases")?.split(",").map((c) => c.trim().toLowerCase());
  const cases = wanted ? CASES.filter((c) => wanted.some((w) => w === c.id || w === c.kind || w === c.format)) : CASES;
  if (cases.length === 0) throw new Error(`--cases= names none of: ${CASES.map((c) => c.id).join(", ")} (or a kind or a format alone)`);
  const ticksPerSecond = await clockTicksPerSecond();

  let tree: BaselineTree | undefined;
  let services: SampleServices | undefined;
  let barePage: FixtureServer | undefined;
  const displays: VirtualDisplay[] = [];
  const sides: Side[] = [];
  try {
    const compared = await programSides();
    tree = compared.tree;
    barePage = await startBarePage();
    services = await startSampleServices();
    services.attach([DEMO_PLAYLIST]);

    // Every side on a screen of its own, stopped while another is measured.
    const screen = async () => {
      const display = await startDisplay("1920x1080");
      displays.push(display);
      // The pointer rests outside the window: a pointer moving over the player shows its display.
      await run("xdotool", ["mousemove", "0", "0"], { env: { DISPLAY: display.display } });
      return display.display;
    };
    for (const { label, binary } of compared.sides) {
      const program = new Program(await screen(), services.env, `playback-bench-${label}`, binary);
      const side: Side = { label, program, page: undefined as unknown as Inspector };
      sides.push(side);
      await program.start();
      side.page = await program.page();
      await side.page.waitFor(HOME, STEP_MS);
      if (!(await side.page.peek<boolean>("typeof window.__veloraTest === 'object'"))) throw new Error(`${label}: the program's bundle has no test hooks (an end-to-end build is needed)`);
      freeze(program, true);
      process.stderr.write(`${label}: home screen, stopped until measured\n`);
    }
    const current = sides[sides.length - 1];
    const geometry = await current.program.geometry();
    // The same WebKit and GStreamer settings as the program's view, so the bare page differs in the page alone.
    const bareEnv = { ...services.env, ...webEnvironment(current.program), MINIBROWSER, BARE_PAGE: `${barePage.origin}/bare.html` };
    const bareProgram = new Program(await screen(), bareEnv, "playback-bench-bare", MINIBROWSER_SCRIPT);
    const bare: Side = { label: "bare", program: bareProgram, page: undefined as unknown as Inspector };
    sides.push(bare);
    await bareProgram.start();
    bare.page = await Inspector.connect(await bareProgram.inspectorPort);
    await bare.page.waitFor("document.readyState === 'complete'", STEP_MS);
    await sizeView(bare);
    freeze(bareProgram, true);
    process.stderr.write(`bare: MiniBrowser, view ${VIEW.width} × ${VIEW.height}, stopped until measured\n`);

    const programs = sides.filter((s) => !isBare(s));
    const results = new Map<string, Map<string, Block[]>>();
    const notes: string[] = [];
    const measured: Block[] = [];
    const done = new Set<string>();
    let bareQuery: Record<string, string> = {};
    const bareUrl = () => `${barePage!.origin}/bare.html?${new URLSearchParams(bareQuery)}`;
    let previewSize = "";
    let round = 0;

    // The bare page on the stream the program plays: the current one, or the
    // baseline where the current one could not be brought to the case.
    const bareFor = async (kind: Kind, ready: Side[]): Promise<void> => {
      const shown = ready[ready.length - 1];
      const { stream, box, layoutWidth } = (await awake(shown, () =>
        shown.page.peek<{ stream: string; box: { x: number; y: number; w: number; h: number }; layoutWidth: number }>(`(() => {
          const r = document.querySelector('[data-preview]')?.getBoundingClientRect();
          return { stream: ${STREAM}, box: r && { x: r.left, y: r.top, w: r.width, h: r.height }, layoutWidth: innerWidth };
        })()`),
      ))!;
      // The page is laid out wider than its view and zoomed to fit: the preview's box in the view's pixels.
      const zoom = geometry.width / layoutWidth;
      bareQuery = { src: stream };
      if (kind === "preview") {
        // The surface places its video on the pane's box in whole CSS pixels, which the zoom then scales.
        const [x, y, w, h] = [box.x, box.y, box.w, box.h].map((v) => String(Math.round(Math.round(v) * zoom)));
        bareQuery = { ...bareQuery, x, y, w, h, fit: "cover", muted: "1" };
        previewSize = `${w} × ${h}`;
      }
      await awake(bare, () => openBare(bare, bareUrl()));
    };

    const measureCase = async (kase: Case, among: Side[]): Promise<void> => {
      process.stderr.write(`${kase.title}…\n`);
      const bySide = new Map<string, Block[]>(among.map((s) => [s.label, []]));
      results.set(kase.id, bySide);
      for (let r = 0; r < ROUNDS; r++) {
        for (const s of turn(among, round++)) {
          for (let attempt = 1; attempt <= BLOCK_ATTEMPTS; attempt++) {
            const block = await measureBlock(s, kase, bareUrl, ticksPerSecond);
            process.stderr.write(`  ${s.label}: web ${block.usage.web.percent.toFixed(1)} %, ${block.fps.toFixed(1)} fps\n`);
            measured.push(block);
            if (block.fps >= COUNTED_SHARE * FRAME_RATE) {
              bySide.get(s.label)!.push(block);
              break;
            }
            notes.push(`stalled, ${attempt < BLOCK_ATTEMPTS ? "measured again" : "left out"}: ${kase.title}, ${s.label}, round ${r + 1}: ${block.fps.toFixed(1)} fps, web ${block.usage.web.percent.toFixed(1)} %`);
          }
        }
      }
      done.add(kase.id);
    };

    // Brings every program still in the format to the next screen. One
    // that cannot be brought there (the baseline shows no MPEG-TS from a
    // server without CORS headers) is named with its reason and left out of
    // the format's remaining cases; the others are still measured.
    const bring = async (ready: Side[], format: Format, mine: Case[], step: (s: Side) => Promise<void>): Promise<Side[]> => {
      const brought: Side[] = [];
      for (const s of ready) {
        try {
          await awake(s, () => step(s));
          brought.push(s);
        } catch (err) {
          const reason = await awake(s, () => whyNot(s, format, err));
          notes.push(`not measured: ${s.label} on ${mine.filter((c) => !done.has(c.id)).map((c) => c.title).join("; ")}: ${reason}`);
          process.stderr.write(`${notes[notes.length - 1]}\n`);
        }
      }
      if (brought.length === 0) throw new Error(`no program could be brought to ${FORMATS[format].title}`);
      return brought;
    };

    // Each format starts from a new page in every program, so a case that
    // cannot be brought about costs the rest of its format alone: it is
    // named with its reason and the other format is still measured.
    const measureFormat = async (format: Format, mine: Case[]): Promise<void> => {
      let ready = await bring(programs, format, mine, (s) => openLive(s, format));
      const preview = mine.find((c) => c.kind === "preview");
      if (preview) {
        await bareFor("preview", ready);
        await measureCase(preview, [bare, ...ready]);
      }
      const players = mine.filter((c) => c.kind !== "preview");
      if (players.length === 0) return;
      ready = await bring(ready, format, mine, (s) => openPlayer(s, format));
      await bareFor("full", ready);
      for (const kase of players) await measureCase(kase, [bare, ...ready]);
    };
    for (const format of ["hls", "ts"] as const) {
      const mine = cases.filter((c) => c.format === format);
      if (mine.length === 0) continue;
      try {
        await measureFormat(format, mine);
      } catch (err) {
        const left = mine.filter((c) => !done.has(c.id));
        for (const c of left) results.delete(c.id);
        notes.push(`not measured: ${left.map((c) => c.title).join("; ")}: ${err instanceof Error ? err.message : String(err)}`);
        process.stderr.write(`${notes[notes.length - 1]}\n`);
      }
    }

    const restarts = measured.filter((b) => b.restarted).length;
    if (restarts) notes.unshift(`started again before measuring, their video standing still once continued: ${restarts} of ${measured.length} blocks`);
    printResults(
      cases,
      results,
      [bare, ...programs].map((s) => s.label),
      [
        `Playback CPU: the real program (WebKitGTK under Xvfb, software GL, the sample services' demo line) against MiniBrowser on a bare page with one <video>, window view ${geometry.width} × ${geometry.height}`,
        `per case and side: the web process's CPU time (utime + stime of all threads, /proc/PID/stat) per wall second over ${SECONDS} s, after ${SETTLE_SECONDS} s to settle, in % of one core;`,
        `median and range over ${ROUNDS} rounds, the sides taking turns in an order that changes each round, the ones not measured stopped (SIGSTOP);`,
        `host = the program's own process (MiniBrowser's for bare); fps = frames the video decoded per second while measured (the stream has ${FRAME_RATE}; a block under ${(COUNTED_SHARE * FRAME_RATE).toFixed(1)} is left out and measured again);`,
        `the line: the sample services' panel, which sends no CORS headers; bare: HLS and MPEG-TS alike in <video src>, from that panel, the preview as a muted ${previewSize || "-"} px video with object-fit cover;`,
        `display shown: F24 from X every ${OSD_KEY_EVERY_MS / 1000} s into the program (the bare page gets none); ÷ bare and − bare (points) on the medians;`,
        `goals on the current build, both formats: ${(Object.keys(KINDS) as Kind[]).map((k) => `${KINDS[k]} ${GOALS[k].text}`).join(", ")}`,
        tree ? `baseline: the whole program built from ${baselineName(tree)}` : "current program only (--no-baseline)",
      ],
      notes,
    );
  } finally {
    for (const s of sides) {
      try {
        freeze(s.program, false);
      } catch {
        /* already gone */
      }
      if (isBare(s)) s.page?.close();
      await s.program.dispose();
    }
    for (const d of displays) await d.stop();
    await barePage?.close();
    await services?.close();
    tree?.remove();
  }
}

await main();
