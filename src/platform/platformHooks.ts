import { TIZEN_KEYS } from "./keyOf";
import { platformId } from "./platformId";
import { isFunction, tvWindow, type WebOsSystemGlobal } from "./tvGlobals";

// Every platform call here is best effort: a missing global means "not this
// platform" and a thrown error must never reach a screen.
function quietly(call: () => unknown): void {
  try {
    const result = call();
    if (result && isFunction((result as PromiseLike<unknown>).then)) {
      (result as PromiseLike<unknown>).then(undefined, () => undefined);
    }
  } catch {
    /* a platform refusal is not the page's concern */
  }
}

/** Tizen delivers media, colour and channel keys only once registered. */
export function registerTvKeys(): void {
  const device = tvWindow()?.tizen?.tvinputdevice;
  if (!device || !isFunction(device.registerKey)) return;
  for (const name of TIZEN_KEYS) {
    // One refused key must not stop the others.
    quietly(() => device.registerKey!(name));
  }
}

interface WakeLockLike {
  release(): unknown;
}
interface WakeLockFacility {
  request(type: "screen"): Promise<WakeLockLike>;
}

let heldLock: WakeLockLike | null = null;
let lockPending = false;
// What the last call asked for. A grant that arrives after the screen saver
// was allowed again is released at once; otherwise the lock would outlive the
// player and keep the screen saver away for good.
let lockWanted = false;

function releaseLock(lock: WakeLockLike): void {
  quietly(() => lock.release());
}

function webOsScreenSaver(on: boolean): void {
  lockWanted = !on;
  if (on) {
    const lock = heldLock;
    heldLock = null;
    if (lock) releaseLock(lock);
    return;
  }
  if (heldLock || lockPending) return;
  const facility = (typeof navigator === "undefined" ? undefined : (navigator as { wakeLock?: WakeLockFacility }).wakeLock);
  if (!facility || !isFunction(facility.request)) return;
  let request: Promise<WakeLockLike>;
  try {
    request = Promise.resolve(facility.request("screen"));
  } catch {
    return;
  }
  lockPending = true;
  request.then(
    (lock) => {
      lockPending = false;
      if (lockWanted && !heldLock) heldLock = lock;
      else releaseLock(lock);
    },
    () => {
      lockPending = false;
    },
  );
}

/** true lets the screen saver run, false keeps it away (while playing). */
export function setScreenSaver(on: boolean): void {
  if (platformId() === "webos") {
    webOsScreenSaver(on);
    return;
  }
  const appcommon = tvWindow()?.webapis?.appcommon;
  const states = appcommon?.AppCommonScreenSaverState;
  if (!appcommon || !isFunction(appcommon.setScreenSaver) || !states) return;
  quietly(() => appcommon.setScreenSaver!(on ? states.SCREEN_SAVER_ON : states.SCREEN_SAVER_OFF));
}

/** Leaves the application by the first means the platform offers. */
export function exitApp(): void {
  const w = tvWindow();
  if (!w) return;
  if (w.appNative && isFunction(w.appNative.exit)) {
    quietly(() => w.appNative!.exit!());
    return;
  }
  if (w.tizen?.application) {
    quietly(() => w.tizen!.application!.getCurrentApplication!().exit!());
    return;
  }
  const webOs = [w.webOSSystem, w.PalmSystem, w.webOS].find((g) => g !== undefined && g !== null);
  if (webOs && isFunction(webOs.platformBack)) {
    quietly(() => webOs.platformBack!());
    return;
  }
  const id = platformId();
  if (id === "vidaa") {
    quietly(() => w.close());
  } else if (id === "vega") {
    const vega = w.vega;
    quietly(() => (vega && isFunction(vega.exit) ? vega.exit() : w.close()));
  }
}

// A relaunched webOS app stays in the background unless it asks to come forward.
function onWebOsRelaunch(): void {
  const w = tvWindow();
  if (!w) return;
  const system: WebOsSystemGlobal | null | undefined = [w.webOSSystem, w.PalmSystem].find((g) => g && isFunction(g.activate));
  if (system) quietly(() => system.activate!());
}

/**
 * On webOS, listens for the relaunch event; elsewhere does nothing. Returns
 * the listener's remover, or null when none was added.
 */
export function watchWebOsRelaunch(): (() => void) | null {
  if (typeof document === "undefined" || platformId() !== "webos") return null;
  document.addEventListener("webOSRelaunch", onWebOsRelaunch);
  return () => document.removeEventListener("webOSRelaunch", onWebOsRelaunch);
}

watchWebOsRelaunch();
