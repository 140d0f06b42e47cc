// What the controls bar needs outside React: reading the state another window
// sent, the seek bar's arithmetic, and guarded calls into the two bridge
// objects. The bar runs in a window of its own over an external player, so a
// failing host call must never take the strip down with it.
import { appNative } from "../core/net/bridge";
import type { PlayerState } from "../core/net/windowBus";
import { mpvNative, type MpvEvent, type MpvNative } from "./engines/mpvEngine";

/** The bar asks the host to hide it this long after the last activity. */
export const HIDE_AFTER_MS = 4000;

/** ⏪ and ⏩ step by this many seconds, relative to the external player's position. */
export const SEEK_STEP_S = 10;

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null;
}

function optionalBool(value: unknown): boolean | undefined {
  return typeof value === "boolean" ? value : undefined;
}

function seconds(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

/**
 * The payload arrives from another window through the host, so it is checked
 * field by field: a title that is not text would otherwise fail the render,
 * and a missing number would draw "NaN". Anything that is not an object is
 * no state at all.
 */
export function readPlayerState(payload: unknown): PlayerState | null {
  if (!isObject(payload)) return null;
  return {
    active: payload.active === true,
    live: payload.live === true,
    title: typeof payload.title === "string" ? payload.title : "",
    subtitle: typeof payload.subtitle === "string" ? payload.subtitle : undefined,
    favorite: optionalBool(payload.favorite),
    hasPrev: optionalBool(payload.hasPrev),
    hasNext: optionalBool(payload.hasNext),
    position: seconds(payload.position),
    duration: seconds(payload.duration),
  };
}

/**
 * Where on the bar a click at `x` landed, from 0 at the left edge to 1 at the
 * right. A bar with no width has no meaningful place, so it answers null and
 * the click seeks nowhere (rather than to the start or to NaN).
 */
export function seekFraction(x: number, left: number, width: number): number | null {
  if (!(width > 0) || !Number.isFinite(x) || !Number.isFinite(left)) return null;
  return Math.min(1, Math.max(0, (x - left) / width));
}

/** How far the bar is filled, in percent; a negative position stays empty. */
export function fillPercent(position: number, duration: number): number {
  if (!(duration > 0)) return 0;
  return Math.min(100, Math.max(0, (position / duration) * 100));
}

// A host command answers with a promise that may reject (a message text);
// nobody waits for these, so the rejection is dropped here.
function quiet(call: () => unknown): void {
  try {
    const pending = call() as Promise<unknown> | undefined;
    if (pending && typeof pending.then === "function") pending.then(undefined, () => undefined);
  } catch {
    // the bar keeps working without the host
  }
}

/** Asks the host to show or hide the bar's window; without the bridge nothing is sent. */
export function requestShow(on: boolean): void {
  quiet(() => {
    const bridge = appNative();
    if (bridge && typeof bridge.controlsShow === "function") return bridge.controlsShow(on);
    return undefined;
  });
}

type MpvCall = "seek" | "pause" | "volume";

/** One call on the external player, skipped when the object or the method is missing. */
export function callMpv<K extends MpvCall>(method: K, ...args: Parameters<NonNullable<MpvNative[K]>>): void {
  quiet(() => {
    const mpv = mpvNative();
    const fn = mpv?.[method] as ((...a: unknown[]) => unknown) | undefined;
    if (typeof fn === "function") return fn.apply(mpv, args);
    return undefined;
  });
}

function noop(): void {}

/** Calls `onActivity` for each "activity" event of the external player; returns the unsubscribe. */
export function onMpvActivity(onActivity: () => void): () => void {
  let stop: unknown;
  try {
    const mpv = mpvNative();
    if (!mpv || typeof mpv.onEvent !== "function") return noop;
    stop = mpv.onEvent((event: MpvEvent) => {
      if (isObject(event) && event.type === "activity") onActivity();
    });
  } catch {
    return noop;
  }
  if (typeof stop !== "function") return noop;
  const unsubscribe = stop as () => void;
  return () => {
    try {
      unsubscribe();
    } catch {
      // the bridge has gone with its window
    }
  };
}

/**
 * The bar sits in a window of its own over the player's video: the page
 * behind it must not paint, or the window would cover the picture. The
 * page's style sheet gives the root, the body and the mount element the
 * theme's background, so all three are cleared. Returns what undoes it.
 */
export function clearPageBackground(doc: Document = document): () => void {
  const targets = [doc.documentElement, doc.body, doc.getElementById("root")].filter((el): el is HTMLElement => el !== null);
  const saved = targets.map((el) => [el, el.style.background, el.style.overflow] as const);
  for (const el of targets) el.style.background = "transparent";
  if (doc.body) doc.body.style.overflow = "hidden";
  return () => {
    for (const [el, background, overflow] of saved) {
      el.style.background = background;
      el.style.overflow = overflow;
    }
  };
}
