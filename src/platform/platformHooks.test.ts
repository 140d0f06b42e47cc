import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TIZEN_KEYS } from "./keyOf";

type Hooks = typeof import("./platformHooks");

const installed: string[] = [];
function setGlobals(globals: Record<string, unknown>): void {
  for (const [name, value] of Object.entries(globals)) {
    Object.defineProperty(window, name, { value, configurable: true, writable: true });
    installed.push(name);
  }
}

interface FakeLock {
  release: ReturnType<typeof vi.fn>;
}
interface PendingRequest {
  grant(): FakeLock;
  refuse(): void;
}

/** A wake-lock facility whose requests the test grants or refuses by hand. */
function installWakeLock(): { requests: PendingRequest[] } {
  const requests: PendingRequest[] = [];
  const wakeLock = {
    request: vi.fn(
      () =>
        new Promise<FakeLock>((resolve, reject) => {
          requests.push({
            grant() {
              const lock = { release: vi.fn(() => Promise.resolve()) };
              resolve(lock);
              return lock;
            },
            refuse: () => reject(new Error("NotAllowedError")),
          });
        }),
    ),
  };
  Object.defineProperty(navigator, "wakeLock", { value: wakeLock, configurable: true });
  return { requests };
}

// Settles the promise callbacks of a granted or refused request.
const settle = () => new Promise<void>((r) => setTimeout(r, 0));

let hooks: Hooks;
beforeEach(async () => {
  // The wake lock lives in module state: every test starts from a fresh module.
  vi.resetModules();
  hooks = await import("./platformHooks");
});

afterEach(() => {
  for (const name of installed.splice(0)) delete (window as unknown as Record<string, unknown>)[name];
  delete (navigator as unknown as Record<string, unknown>).wakeLock;
  vi.restoreAllMocks();
});

describe("registerTvKeys", () => {
  it("registers the thirteen Tizen keys in order, each on its own", () => {
    const tried: string[] = [];
    setGlobals({
      tizen: {
        tvinputdevice: {
          registerKey(name: string) {
            tried.push(name);
            if (name === "ColorF0Red") throw new Error("refused");
          },
        },
      },
    });
    expect(() => hooks.registerTvKeys()).not.toThrow();
    expect(tried).toEqual([...TIZEN_KEYS]);
    expect(TIZEN_KEYS).toEqual([
      "MediaPlay", "MediaPause", "MediaPlayPause", "MediaStop", "MediaRewind", "MediaFastForward",
      "ColorF0Red", "ColorF1Green", "ColorF2Yellow", "ColorF3Blue", "ChannelUp", "ChannelDown", "Info",
    ]);
  });

  it.each<[string, Record<string, unknown>]>([
    ["no tizen", {}],
    ["tizen without tvinputdevice", { tizen: {} }],
    ["tvinputdevice without registerKey", { tizen: { tvinputdevice: {} } }],
  ])("does nothing with %s", (_label, globals) => {
    setGlobals(globals);
    expect(() => hooks.registerTvKeys()).not.toThrow();
  });
});

describe("setScreenSaver outside webOS", () => {
  const STATES = { SCREEN_SAVER_ON: 1, SCREEN_SAVER_OFF: 0 };

  it("asks Tizen's appcommon for the state matching the flag", () => {
    const setScreenSaver = vi.fn();
    setGlobals({ tizen: {}, webapis: { appcommon: { setScreenSaver, AppCommonScreenSaverState: STATES } } });
    hooks.setScreenSaver(false);
    hooks.setScreenSaver(true);
    expect(setScreenSaver.mock.calls).toEqual([[0], [1]]);
  });

  it.each<[string, Record<string, unknown>]>([
    ["no webapis (the desktop host)", {}],
    ["appcommon without the state enumeration", { webapis: { appcommon: { setScreenSaver: () => undefined } } }],
    ["appcommon without setScreenSaver", { webapis: { appcommon: { AppCommonScreenSaverState: STATES } } }],
    [
      "a setScreenSaver that throws",
      { webapis: { appcommon: { AppCommonScreenSaverState: STATES, setScreenSaver: () => { throw new Error("x"); } } } },
    ],
  ])("does nothing harmful with %s", (_label, globals) => {
    setGlobals(globals);
    expect(() => hooks.setScreenSaver(false)).not.toThrow();
  });
});

describe("setScreenSaver on webOS", () => {
  beforeEach(() => setGlobals({ webOS: {} }));

  it("holds a screen wake lock while the screen saver is kept away and releases it after", async () => {
    const { requests } = installWakeLock();
    hooks.setScreenSaver(false);
    expect((navigator as unknown as { wakeLock: { request: ReturnType<typeof vi.fn> } }).wakeLock.request).toHaveBeenCalledWith("screen");
    const lock = requests[0].grant();
    await settle();
    hooks.setScreenSaver(true);
    expect(lock.release).toHaveBeenCalledTimes(1);
    hooks.setScreenSaver(true); // nothing held any more
    expect(lock.release).toHaveBeenCalledTimes(1);
  });

  it("asks once while a lock is held or on its way", async () => {
    const { requests } = installWakeLock();
    hooks.setScreenSaver(false);
    hooks.setScreenSaver(false); // still pending
    expect(requests).toHaveLength(1);
    requests[0].grant();
    await settle();
    hooks.setScreenSaver(false); // held
    expect(requests).toHaveLength(1);
  });

  it("releases a lock granted after the screen saver was allowed again", async () => {
    const { requests } = installWakeLock();
    hooks.setScreenSaver(false);
    hooks.setScreenSaver(true); // the player closed before the grant
    const lock = requests[0].grant();
    await settle();
    expect(lock.release).toHaveBeenCalledTimes(1);
    hooks.setScreenSaver(false); // and a later player gets a lock of its own
    expect(requests).toHaveLength(2);
  });

  it("asks again after a refusal", async () => {
    const { requests } = installWakeLock();
    hooks.setScreenSaver(false);
    requests[0].refuse();
    await settle();
    hooks.setScreenSaver(false);
    expect(requests).toHaveLength(2);
  });

  it("does nothing without a wake-lock facility", () => {
    expect(() => {
      hooks.setScreenSaver(false);
      hooks.setScreenSaver(true);
    }).not.toThrow();
  });
});

describe("exitApp", () => {
  type Calls = string[];
  const rows: [string, (calls: Calls) => Record<string, unknown>, Calls][] = [
    // The desktop host's exit command comes first, whatever else is there.
    ["the host bridge", (c) => ({ appNative: { exit: () => c.push("host") }, tizen: { application: {} } }), ["host"]],
    [
      "Tizen's current application",
      (c) => ({ tizen: { application: { getCurrentApplication: () => ({ exit: () => c.push("tizen") }) } } }),
      ["tizen"],
    ],
    [
      "webOSSystem before PalmSystem and webOS",
      (c) => ({
        webOS: { platformBack: () => c.push("webOS") },
        PalmSystem: { platformBack: () => c.push("palm") },
        webOSSystem: { platformBack: () => c.push("system") },
      }),
      ["system"],
    ],
    ["PalmSystem when it is the first there", (c) => ({ webOS: { platformBack: () => c.push("webOS") }, PalmSystem: { platformBack: () => c.push("palm") } }), ["palm"]],
    ["the webOS global alone", (c) => ({ webOS: { platformBack: () => c.push("webOS") } }), ["webOS"]],
    ["VIDAA closes the window", (c) => ({ Hisense_GetDeviceID: () => c.push("never") }), ["close"]],
    ["Vega's own exit", (c) => ({ vega: { exit: () => c.push("vega") } }), ["vega"]],
    ["Vega without exit closes the window", () => ({ vega: {} }), ["close"]],
    ["a plain browser does nothing", () => ({}), []],
  ];

  it.each(rows)("leaves through %s", (_label, globals, expected) => {
    const calls: Calls = [];
    vi.spyOn(window, "close").mockImplementation(() => calls.push("close"));
    setGlobals(globals(calls));
    hooks.exitApp();
    expect(calls).toEqual(expected);
  });

  it.each<[string, Record<string, unknown>]>([
    ["a host exit that throws", { appNative: { exit: () => { throw new Error("gone"); } } }],
    ["a tizen application without getCurrentApplication", { tizen: { application: {} } }],
    ["a vega exit that throws", { vega: { exit: () => { throw new Error("x"); } } }],
  ])("swallows %s", (_label, globals) => {
    vi.spyOn(window, "close").mockImplementation(() => undefined);
    setGlobals(globals);
    expect(() => hooks.exitApp()).not.toThrow();
  });

  it("swallows a rejected host exit", async () => {
    const unhandled = vi.fn();
    process.on("unhandledRejection", unhandled);
    setGlobals({ appNative: { exit: () => Promise.reject(new Error("refused")) } });
    hooks.exitApp();
    await settle();
    process.off("unhandledRejection", unhandled);
    expect(unhandled).not.toHaveBeenCalled();
  });
});

describe("webOS relaunch", () => {
  it.each<[string, () => Record<string, unknown>, string]>([
    ["webOSSystem", () => ({}), "system"],
    ["PalmSystem when webOSSystem has no activate", () => ({ webOSSystem: {} }), "palm"],
  ])("brings the application forward through %s", (_label, extra, expected) => {
    const calls: string[] = [];
    setGlobals({
      webOS: {},
      PalmSystem: { activate: () => calls.push("palm") },
      webOSSystem: { activate: () => calls.push("system") },
      ...extra(),
    });
    const stop = hooks.watchWebOsRelaunch();
    document.dispatchEvent(new Event("webOSRelaunch"));
    stop?.();
    expect(calls).toEqual([expected]);
  });

  it("listens only on webOS", () => {
    const activate = vi.fn();
    setGlobals({ webOSSystem: { activate } });
    expect(hooks.watchWebOsRelaunch()).toBeNull();
    document.dispatchEvent(new Event("webOSRelaunch"));
    expect(activate).not.toHaveBeenCalled();
  });

  it("ignores an activate that throws", () => {
    setGlobals({ webOS: {}, webOSSystem: { activate: () => { throw new Error("x"); } } });
    const stop = hooks.watchWebOsRelaunch();
    expect(() => document.dispatchEvent(new Event("webOSRelaunch"))).not.toThrow();
    stop?.();
  });
});
