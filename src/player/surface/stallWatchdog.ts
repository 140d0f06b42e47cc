// Turns the time since the last picture into "merge", "asteapta" or "mort"
// for the player screen; it only publishes, and never touches the stream.
import { platformId } from "../../platform/platformId";

export type StallState = "merge" | "asteapta" | "mort";

export const STALL_THRESHOLDS = {
  /** No picture yet: still "merge" this long after the request. */
  rabdare: 2_500,
  /** No picture yet: "asteapta" until this long after the request, then "mort". */
  primaImagine: 20_000,
  /** After a picture: "merge" while the last one is this recent. */
  stagnare: 3_000,
  /** After a picture: "asteapta" until the last one is this old, then "mort". */
  mort: 12_000,
} as const;

export const STALL_TICK_MS = 1_000;

export interface StallClock {
  cerutLa: number;
  ultimulCadru: number;
}

export function evaluateStall(clock: StallClock, now: number): StallState {
  if (clock.ultimulCadru === 0) {
    const sinceRequest = now - clock.cerutLa;
    if (sinceRequest < STALL_THRESHOLDS.rabdare) return "merge";
    return sinceRequest < STALL_THRESHOLDS.primaImagine ? "asteapta" : "mort";
  }
  const sinceFrame = now - clock.ultimulCadru;
  if (sinceFrame < STALL_THRESHOLDS.stagnare) return "merge";
  return sinceFrame < STALL_THRESHOLDS.mort ? "asteapta" : "mort";
}

/** Only the TV platforms lose pictures silently enough to need it. */
export function watchdogEnabled(): boolean {
  const id = platformId();
  return id === "tizen" || id === "webos";
}

const clock: StallClock = { cerutLa: 0, ultimulCadru: 0 };
let state: StallState = "merge";
let tick: ReturnType<typeof setInterval> | undefined;
let video: HTMLVideoElement | null = null;
const listeners = new Set<(s: StallState) => void>();

function setState(next: StallState): void {
  if (next === state) return;
  state = next;
  for (const fn of [...listeners]) {
    try {
      fn(next);
    } catch {
      // a broken listener must not silence the others
    }
  }
}

function onTick(): void {
  if (!video) return;
  const now = Date.now();
  const hidden = typeof document !== "undefined" && document.visibilityState === "hidden";
  if ((video.paused && !video.error) || hidden) {
    // A pause is not a stall: slide the clock along with it.
    if (clock.ultimulCadru) clock.ultimulCadru = now;
    else clock.cerutLa = now;
    return;
  }
  setState(evaluateStall(clock, now));
}

/** The element whose pictures the watchdog follows. */
export function watchVideo(element: HTMLVideoElement): void {
  video = element;
}

/** The element showed a picture ("timeupdate"). */
export function noteFrame(): void {
  clock.ultimulCadru = Date.now();
}

export function startWatchdog(): void {
  if (!watchdogEnabled()) return;
  clock.cerutLa = Date.now();
  clock.ultimulCadru = 0;
  setState("merge");
  if (tick === undefined) tick = setInterval(onTick, STALL_TICK_MS);
}

export function stopWatchdog(): void {
  if (tick !== undefined) clearInterval(tick);
  tick = undefined;
  clock.cerutLa = 0;
  clock.ultimulCadru = 0;
  setState("merge");
}

export function stallState(): StallState {
  return state;
}

/** Called at once with the current state, then on every change. */
export function onStallState(listener: (s: StallState) => void): () => void {
  listeners.add(listener);
  try {
    listener(state);
  } catch {
    // same rule as for changes
  }
  return () => {
    listeners.delete(listener);
  };
}
