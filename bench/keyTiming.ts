// Arrow keys timed against a control key, the same way in Chromium and in
// the real program. Every arrow is followed by a key no screen reacts to, at
// the same pace; whatever the page does anyway (the focus ring's animation,
// a preview's demuxing, timers) lands on both alike, so arrow minus control
// is what the arrow itself costs. Per key, two figures: the time from the key
// event to the next animation frame after the focus moved (read in the page),
// and the main thread's whole work from the task that dispatched the key
// until the next key's, the work it deferred past its frame included (read
// from a trace). Builds take turns in blocks, so a machine that gets busier
// during a run weighs on both.
import type { CDPSession, Page } from "playwright-core";
import { isTask, sameThread, spansOf, traced } from "./chromeTrace";
import { numberOption, sleep, type TraceEvent } from "./support";

export type Arrow = "ArrowUp" | "ArrowDown" | "ArrowLeft" | "ArrowRight";

export interface Key {
  /** The key's value, as the page reads it. */
  key: string;
  code: number;
  /** Its name for xdotool. */
  x: string;
}

export const ARROWS: Record<Arrow, Key> = {
  ArrowLeft: { key: "ArrowLeft", code: 37, x: "Left" },
  ArrowUp: { key: "ArrowUp", code: 38, x: "Up" },
  ArrowRight: { key: "ArrowRight", code: 39, x: "Right" },
  ArrowDown: { key: "ArrowDown", code: 40, x: "Down" },
};

/** F24: not a remote key, no screen listens for it, and no keyboard the app meets sends it. */
export const CONTROL: Key = { key: "F24", code: 135, x: "F24" };

/** Arrow keys per cell and build (each followed by a control key), in this many blocks per build. */
export const PRESSES = numberOption("presses", 150);
export const BLOCKS = Math.max(1, numberOption("blocks", 3));
/**
 * From one key to the next: `--gap=`, else `fallback`. Long enough for an
 * arrow's deferred work to end before the control key comes, and short
 * enough that an arrow and the next (two gaps apart) come within the Live TV
 * preview's delay (700 ms), so the preview never switches channel during a
 * run.
 */
export const gapOption = (fallback: number) => numberOption("gap", fallback);

/** A block's arrows, given how many: the first half one way and the rest the other. */
export const halves = (first: Arrow, then: Arrow) => (n: number) => Array.from({ length: n }, (_, i) => (i < n / 2 ? first : then));

/** A block's arrows, given how many: `pattern` over and over. */
export const cycle = (pattern: readonly Arrow[]) => (n: number) => Array.from({ length: n }, (_, i) => pattern[i % pattern.length]);

/** Each arrow followed by the control key. */
export const withControls = (arrows: readonly Arrow[]): Key[] => arrows.flatMap((a) => [ARROWS[a], CONTROL]);

/** `total` split into `parts` block sizes as even as they come. */
export function blockSizes(total: number, parts: number): number[] {
  return Array.from({ length: parts }, (_, i) => Math.floor((total * (i + 1)) / parts) - Math.floor((total * i) / parts)).filter((n) => n > 0);
}

/** Per key, in ms: arrows that moved the focus, and control keys. */
export interface Figures {
  arrowFrame: number[];
  arrowMain: number[];
  controlFrame: number[];
  controlMain: number[];
  /** Arrows that did not move the focus (left out of the figures), and control keys that did. */
  notMoved: number;
  controlMoved: number;
}

export const noFigures = (): Figures => ({ arrowFrame: [], arrowMain: [], controlFrame: [], controlMain: [], notMoved: 0, controlMoved: 0 });

function addFigures(to: Figures, more: Figures): void {
  to.arrowFrame.push(...more.arrowFrame);
  to.arrowMain.push(...more.arrowMain);
  to.controlFrame.push(...more.controlFrame);
  to.controlMain.push(...more.controlMain);
  to.notMoved += more.notMoved;
  to.controlMoved += more.controlMoved;
}

/**
 * Installed in the page as text, once, after the app's own listeners: the
 * capture listener then runs after the navigation's, once the focus has
 * moved. Every call starts a new record.
 */
export const PROBE = `(() => {
  if (!window.__keyProbe) {
    const probe = (window.__keyProbe = { samples: [], last: null });
    window.addEventListener("keydown", (e) => {
      const t0 = e.timeStamp;
      const moved = document.activeElement !== probe.last;
      probe.last = document.activeElement;
      requestAnimationFrame(() => probe.samples.push({ code: e.keyCode, ms: performance.now() - t0, moved }));
    }, true);
  }
  window.__keyProbe.samples = [];
  window.__keyProbe.last = document.activeElement;
  return true;
})()`;

/** Waits, as the page's own expression, until the probe holds `n` keys; then reads them. */
export const probeHolds = (n: number) => `window.__keyProbe.samples.length >= ${n}`;
export const PROBE_SAMPLES = "window.__keyProbe.samples";

export interface ProbeSample {
  code: number;
  ms: number;
  moved: boolean;
}

/** Main-thread work in ms on one clock: a task of Chromium's loop, a turn of WebKit's. */
export interface Work {
  start: number;
  end: number;
}

/**
 * Per key: the work that started from the task that dispatched it until the
 * next key's (the last key: for `tailMs`). Work nested in other work counts
 * once.
 */
export function workPerKey(work: readonly Work[], keyStarts: readonly number[], tailMs: number): number[] {
  const outer: Work[] = [];
  for (const w of [...work].sort((a, b) => a.start - b.start)) {
    if (outer.length === 0 || w.start >= outer[outer.length - 1].end) outer.push(w);
  }
  return keyStarts.map((from, i) => {
    const to = keyStarts[i + 1] ?? from + tailMs;
    return outer.filter((w) => w.start >= from && w.start < to).reduce((sum, w) => sum + (w.end - w.start), 0);
  });
}

/** From a Chromium trace: the renderer main thread's tasks, and where each key's task began. */
export function chromiumWork(events: readonly TraceEvent[]): { work: Work[]; keyStarts: number[] } {
  const spans = spansOf(events);
  const downs = spans.filter((e) => e.name === "EventDispatch" && e.args?.data?.type === "keydown").sort((a, b) => a.ts - b.ts);
  if (downs.length === 0) return { work: [], keyStarts: [] };
  const tasks = spans.filter((e) => isTask(e) && sameThread(e, downs[0]));
  const end = (e: TraceEvent) => e.ts + (e.dur ?? 0);
  return {
    work: tasks.map((t) => ({ start: t.ts / 1000, end: end(t) / 1000 })),
    keyStarts: downs.map((d) => (tasks.find((t) => t.ts <= d.ts && end(t) >= end(d)) ?? d).ts / 1000),
  };
}

/** A record of WebKit's timeline (the inspector's Timeline domain); times in seconds. */
export interface TimelineRecord {
  type: string;
  startTime?: number;
  endTime?: number;
  data?: { type?: string };
  children?: TimelineRecord[];
}

/** From WebKit's timeline: the main run loop's turns (the top records), and the turns that dispatched a key. */
export function webkitWork(records: readonly TimelineRecord[]): { work: Work[]; keyStarts: number[] } {
  const dispatchesKey = (r: TimelineRecord): boolean => (r.type === "EventDispatch" && r.data?.type === "keydown") || (r.children ?? []).some(dispatchesKey);
  const timed = records.filter((r) => r.startTime !== undefined && r.endTime !== undefined).sort((a, b) => a.startTime! - b.startTime!);
  return {
    work: timed.map((r) => ({ start: r.startTime! * 1000, end: r.endTime! * 1000 })),
    keyStarts: timed.filter(dispatchesKey).map((r) => r.startTime! * 1000),
  };
}

/** Pairs what the page saw of each key with its main-thread time, in the order the keys were sent. */
export function figuresOf(sent: readonly Key[], samples: readonly ProbeSample[], main: readonly number[]): Figures {
  if (samples.length !== sent.length || main.length !== sent.length) {
    throw new Error(`${sent.length} keys sent, but the page saw ${samples.length} and the trace ${main.length}`);
  }
  const f = noFigures();
  sent.forEach((key, i) => {
    if (samples[i].code !== key.code) throw new Error(`key ${i}: sent ${key.key}, the page saw key code ${samples[i].code}`);
    if (key === CONTROL) {
      f.controlFrame.push(samples[i].ms);
      f.controlMain.push(main[i]);
      if (samples[i].moved) f.controlMoved++;
    } else if (samples[i].moved) {
      f.arrowFrame.push(samples[i].ms);
      f.arrowMain.push(main[i]);
    } else {
      f.notMoved++;
    }
  });
  return f;
}

/** Sends `keys` one per gap, on a fixed clock: a slow answer does not push the later keys back. */
async function paced(keys: readonly Key[], gapMs: number, send: (key: Key) => Promise<void>): Promise<void> {
  const t0 = Date.now();
  for (const [i, key] of keys.entries()) {
    await sleep(t0 + i * gapMs - Date.now());
    await send(key);
  }
  // the last key's gap, for its deferred work
  await sleep(t0 + keys.length * gapMs - Date.now());
}

/** A trusted key event through the protocol, as the remote's keys arrive. */
export async function sendKey(cdp: CDPSession, { key, code }: Key): Promise<void> {
  const base = { key, code: key, windowsVirtualKeyCode: code, nativeVirtualKeyCode: code };
  await cdp.send("Input.dispatchKeyEvent", { type: "rawKeyDown", ...base });
  await cdp.send("Input.dispatchKeyEvent", { type: "keyUp", ...base });
}

/** Long enough for a tab brought to the front to draw at the display's rate. */
const FRONT_SETTLE_MS = 500;

/** One build's page in Chromium, with its protocol session. */
export interface PageBuild {
  label: string;
  page: Page;
  cdp: CDPSession;
}

/** One block of keys in a Chromium page with the CPU slowed `rate` times, traced. */
export async function chromiumBlock({ page, cdp }: PageBuild, keys: readonly Key[], rate: number, gapMs: number): Promise<Figures> {
  // Of two tabs, Chromium draws the one in front at the display's rate and
  // the other at about half of it.
  await page.bringToFront();
  await sleep(FRONT_SETTLE_MS);
  await page.evaluate(PROBE);
  await cdp.send("Emulation.setCPUThrottlingRate", { rate });
  let events: TraceEvent[];
  try {
    events = await traced(cdp, () => paced(keys, gapMs, (key) => sendKey(cdp, key)));
  } finally {
    await cdp.send("Emulation.setCPUThrottlingRate", { rate: 1 });
  }
  await page.waitForFunction(probeHolds(keys.length), undefined, { timeout: 30_000 });
  const samples = await page.evaluate<ProbeSample[]>(PROBE_SAMPLES);
  const { work, keyStarts } = chromiumWork(events);
  return figuresOf(keys, samples, workPerKey(work, keyStarts, gapMs));
}

/** Where a cell's keys are pressed, the same way in every build. */
export interface Cell<B> {
  name: string;
  /** Brings the build's page to the cell's starting point (the focus, a preview). */
  prepare(build: B): Promise<void>;
  /** A block's arrows, given how many (see halves and cycle). */
  arrows(n: number): Arrow[];
  /** After each block: stops what must not run on while another build is measured. */
  finish?(build: B): Promise<void>;
}

export interface CellResult {
  name: string;
  /** By build label. */
  figures: Map<string, Figures>;
}

/**
 * PRESSES arrows per build in BLOCKS blocks; the builds take turns, and
 * the one that goes first changes from block to block.
 */
export async function measureCell<B extends { label: string }>(
  builds: readonly B[],
  cell: Cell<B>,
  block: (build: B, keys: Key[]) => Promise<Figures>,
): Promise<CellResult> {
  const figures = new Map(builds.map((b) => [b.label, noFigures()]));
  for (const [i, n] of blockSizes(PRESSES, BLOCKS).entries()) {
    for (const build of i % 2 === 0 ? builds : [...builds].reverse()) {
      await cell.prepare(build);
      addFigures(figures.get(build.label)!, await block(build, withControls(cell.arrows(n))));
      await cell.finish?.(build);
    }
  }
  process.stderr.write(`${cell.name} done\n`);
  return { name: cell.name, figures };
}
