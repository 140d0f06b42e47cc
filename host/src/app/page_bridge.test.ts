import { readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// The script is loaded as the host injects it: its text with the player flag
// replaced, run against a fake host page API that records every call.

const SCRIPT_PATH = join(dirname(fileURLToPath(import.meta.url)), "page_bridge.js");
const FLAG_TOKEN = "__MPV_DISPONIBIL__";
const RAW = readFileSync(SCRIPT_PATH, "utf8");
const INJECTED = RAW.split(FLAG_TOKEN).join("false");
const FRAME_MS = 16;

type HostEvent = { event: string; payload: unknown };
type Handler = (e: HostEvent) => void;
// The bridge objects are plain JS; tests call them by name.
type Bridge = Record<string, any>;
type PageWindow = Window & { __VELORA_HOST__?: unknown; appNative?: Bridge; mpvNative?: Bridge };

const page = window as PageWindow;

function makeHost() {
  // Every call in order, with its arguments exactly as passed (no padding).
  const calls: unknown[][] = [];
  const handlers = new Map<string, Set<Handler>>();
  const unlistens: Array<ReturnType<typeof vi.fn>> = [];
  const heldListens: Array<() => void> = [];
  const replies: Record<string, (args: unknown) => unknown> = {};
  let holdListens = false;

  const api = {
    invoke: (...args: unknown[]) => {
      calls.push(["invoke", ...args]);
      const reply = replies[args[0] as string];
      return reply ? reply(args[1]) : Promise.resolve(null);
    },
    listen: (event: string, handler: Handler) => {
      calls.push(["listen", event]);
      let set = handlers.get(event);
      if (!set) handlers.set(event, (set = new Set()));
      set.add(handler);
      const unlisten = vi.fn(() => {
        handlers.get(event)?.delete(handler);
      });
      unlistens.push(unlisten);
      if (!holdListens) return Promise.resolve(unlisten);
      return new Promise<() => void>((resolve) => heldListens.push(() => resolve(unlisten)));
    },
    emit: (event: string, payload?: unknown) => {
      calls.push(["emit", event, payload]);
      return Promise.resolve();
    },
    schemeUrl: (path: string, scheme: string) => `${scheme}://localhost/${path}`,
  };

  return {
    api,
    calls,
    unlistens,
    replies,
    holdListens(on: boolean) {
      holdListens = on;
    },
    releaseListens() {
      heldListens.splice(0).forEach((release) => release());
    },
    invocations(cmd?: string) {
      return calls.filter((c) => c[0] === "invoke" && (cmd === undefined || c[1] === cmd)).map((c) => c.slice(1));
    },
    listenerCount(event: string) {
      return handlers.get(event)?.size ?? 0;
    },
    fire(event: string, payload?: unknown) {
      for (const h of [...(handlers.get(event) ?? [])]) h({ event, payload });
    },
    clear() {
      calls.length = 0;
    },
  };
}

type Host = ReturnType<typeof makeHost>;

function load(api: unknown, query = ""): void {
  history.replaceState(null, "", "/" + query);
  if (api === undefined) delete page.__VELORA_HOST__;
  else page.__VELORA_HOST__ = api;
  new Function(INJECTED)();
}

async function flush(): Promise<void> {
  for (let i = 0; i < 10; i++) await Promise.resolve();
}

function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function setViewport(w: number, h: number): void {
  Object.defineProperty(window, "innerWidth", { value: w, configurable: true });
  Object.defineProperty(window, "innerHeight", { value: h, configurable: true });
}

interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

function addVideo(box: Box): { box: Box; el: HTMLVideoElement } {
  const el = document.createElement("video");
  const state = { box, el };
  el.getBoundingClientRect = () => ({ ...state.box, right: 0, bottom: 0, x: state.box.left, y: state.box.top, toJSON() {} }) as DOMRect;
  document.body.appendChild(el);
  return state;
}

let host: Host;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame"] });
  document.body.innerHTML = "";
  delete page.appNative;
  delete page.mpvNative;
  setViewport(1000, 500);
  host = makeHost();
});

afterEach(() => {
  vi.useRealTimers();
  delete page.__VELORA_HOST__;
});

describe("script text", () => {
  it("holds the player flag token exactly once, as the value of available", () => {
    expect(RAW.split(FLAG_TOKEN).length - 1).toBe(1);
    expect(RAW).toMatch(new RegExp(`available:\\s*${FLAG_TOKEN}\\s*,`));
  });

  it("reports the external player unavailable once the flag is replaced", () => {
    load(host.api);
    expect(page.mpvNative?.available).toBe(false);
    expect(page.appNative?.available).toBe(true);
  });
});

describe("start-up", () => {
  it.each([
    ["missing", undefined],
    ["null", null],
  ])("defines nothing when the host page API is %s", (_label, api) => {
    load(api);
    expect(page.appNative).toBeUndefined();
    expect(page.mpvNative).toBeUndefined();
  });

  it("defines the bridge objects with their members in order", () => {
    load(host.api);
    expect(Object.keys(page.mpvNative!)).toEqual([
      "available", "play", "stop", "stats", "pause", "setPaused", "position", "seek", "osc", "volume", "onEvent",
    ]);
    expect(Object.keys(page.appNative!)).toEqual([
      "available", "isControls", "controlsShow", "send", "on", "exit", "log", "setFullscreen", "toggleFullscreen",
      "checkUpdate", "setAllowedHost", "dohInfo", "dohSet", "installUpdate",
    ]);
  });

  it("listens to player events and writes the start-up line naming the engine", () => {
    load(host.api);
    expect(host.calls).toEqual([
      ["listen", "mpv-event"],
      ["invoke", "jurnal_pagina", { mesaj: "pornire: " + navigator.userAgent }],
    ]);
  });

  it("survives a rejected start-up line", async () => {
    host.replies.jurnal_pagina = () => Promise.reject("eroare");
    load(host.api);
    await flush();
    expect(page.appNative).toBeDefined();
  });

  it.each([
    // query, is a controls-bar window
    ["?controls=1", true],
    ["?a=b&controls=1", true],
    ["", false],
    ["?controls=0", false],
    ["?mycontrols=1", false],
    ["?controls", false],
  ])("query %j makes a controls-bar window: %s", (query, controls) => {
    load(host.api, query);
    expect(page.appNative!.isControls).toBe(controls);
    expect(host.invocations("jurnal_pagina")).toHaveLength(controls ? 0 : 1);
    expect(host.calls[0]).toEqual(["listen", "mpv-event"]);
  });

  it("never reports a rectangle from a controls-bar window", () => {
    load(host.api, "?controls=1");
    addVideo({ left: 0, top: 0, width: 500, height: 250 });
    page.mpvNative!.play("http://h/movie/u/p/1.mp4", false);
    vi.advanceTimersByTime(100);
    host.fire("mpv-event", { type: "loaded" });
    page.mpvNative!.stop();
    vi.advanceTimersByTime(1000);
    expect(host.invocations("mpv_play")).toHaveLength(1);
    expect(host.invocations("mpv_set_rect")).toEqual([]);
  });
});

describe("command methods", () => {
  beforeEach(() => {
    load(host.api);
    host.clear();
  });

  // Each row: the call, then the exact argument list the host receives.
  it.each<[string, (b: { app: Bridge; mpv: Bridge }) => unknown, unknown[]]>([
    // the player
    ["mpv stats()", ({ mpv }) => mpv.stats(), ["mpv_stats"]],
    ["mpv pause()", ({ mpv }) => mpv.pause(), ["mpv_pause"]],
    ["mpv setPaused(1)", ({ mpv }) => mpv.setPaused(1), ["mpv_set_pause", { paused: true }]],
    ["mpv setPaused('')", ({ mpv }) => mpv.setPaused(""), ["mpv_set_pause", { paused: false }]],
    ["mpv setPaused()", ({ mpv }) => mpv.setPaused(), ["mpv_set_pause", { paused: false }]],
    ["mpv position()", ({ mpv }) => mpv.position(), ["mpv_position"]],
    ["mpv seek(10, 1)", ({ mpv }) => mpv.seek(10, 1), ["mpv_seek", { secs: 10, absolute: true }]],
    ["mpv seek('-5')", ({ mpv }) => mpv.seek("-5"), ["mpv_seek", { secs: "-5", absolute: false }]],
    ["mpv osc('auto')", ({ mpv }) => mpv.osc("auto"), ["mpv_osc", { mode: "auto" }]],
    ["mpv osc(0)", ({ mpv }) => mpv.osc(0), ["mpv_osc", { mode: 0 }]],
    ["mpv volume(55)", ({ mpv }) => mpv.volume(55), ["mpv_volume", { value: 55 }]],
    ["mpv volume('7')", ({ mpv }) => mpv.volume("7"), ["mpv_volume", { value: "7" }]],
    // the shell
    ["app controlsShow(1)", ({ app }) => app.controlsShow(1), ["controls_show", { on: true }]],
    ["app controlsShow()", ({ app }) => app.controlsShow(), ["controls_show", { on: false }]],
    ["app exit()", ({ app }) => app.exit(), ["app_exit"]],
    ["app log('x')", ({ app }) => app.log("x"), ["jurnal_pagina", { mesaj: "x" }]],
    ["app log(42)", ({ app }) => app.log(42), ["jurnal_pagina", { mesaj: "42" }]],
    ["app log(null)", ({ app }) => app.log(null), ["jurnal_pagina", { mesaj: "null" }]],
    ["app log()", ({ app }) => app.log(), ["jurnal_pagina", { mesaj: "undefined" }]],
    ["app setFullscreen('da')", ({ app }) => app.setFullscreen("da"), ["set_fullscreen", { on: true }]],
    ["app setFullscreen(0)", ({ app }) => app.setFullscreen(0), ["set_fullscreen", { on: false }]],
    ["app toggleFullscreen()", ({ app }) => app.toggleFullscreen(), ["toggle_fullscreen"]],
    ["app checkUpdate()", ({ app }) => app.checkUpdate(), ["update_check"]],
    ["app setAllowedHost('panel.test')", ({ app }) => app.setAllowedHost("panel.test"), ["set_allowed_host", { host: "panel.test" }]],
    ["app setAllowedHost(' ')", ({ app }) => app.setAllowedHost(" "), ["set_allowed_host", { host: " " }]],
    ["app setAllowedHost('')", ({ app }) => app.setAllowedHost(""), ["set_allowed_host", { host: null }]],
    ["app setAllowedHost(null)", ({ app }) => app.setAllowedHost(null), ["set_allowed_host", { host: null }]],
    ["app setAllowedHost()", ({ app }) => app.setAllowedHost(), ["set_allowed_host", { host: null }]],
    ["app dohInfo()", ({ app }) => app.dohInfo(), ["doh_info"]],
    ["app dohSet(3)", ({ app }) => app.dohSet(3), ["doh_set", { id: 3 }]],
    ["app dohSet('2')", ({ app }) => app.dohSet("2"), ["doh_set", { id: "2" }]],
    ["app installUpdate()", ({ app }) => app.installUpdate(), ["update_install"]],
    ["app installUpdate('not a function')", ({ app }) => app.installUpdate("x"), ["update_install"]],
  ])("%s", (_label, call, expected) => {
    call({ app: page.appNative!, mpv: page.mpvNative! });
    expect(host.calls).toEqual([["invoke", ...expected]]);
  });

  it("send emits the name and payload to every window", async () => {
    const payload = { action: "back" };
    await page.appNative!.send("player-cmd", payload);
    expect(host.calls).toEqual([["emit", "player-cmd", payload]]);
  });

  it("hands the command's answer and its rejection text back to the caller", async () => {
    host.replies.doh_info = () => Promise.resolve({ provider: 1, providers: [] });
    host.replies.update_check = () => Promise.reject("comandă indisponibilă din această fereastră");
    host.replies.jurnal_pagina = () => Promise.reject("scriere eșuată");
    await expect(page.appNative!.dohInfo()).resolves.toEqual({ provider: 1, providers: [] });
    await expect(page.appNative!.checkUpdate()).rejects.toBe("comandă indisponibilă din această fereastră");
    await expect(page.appNative!.log("x")).rejects.toBe("scriere eșuată");
  });

  it.each<[string, (app: Bridge) => unknown]>([
    ["send", (app) => app.send("player-state", {})],
    ["log", (app) => app.log("x")],
  ])("%s swallows a synchronous throw of the host and answers nothing", (_label, call) => {
    host.api.invoke = () => {
      throw new Error("gone");
    };
    host.api.emit = () => {
      throw new Error("gone");
    };
    expect(call(page.appNative!)).toBeUndefined();
  });

  it("other methods let a synchronous throw of the host through", () => {
    host.api.invoke = () => {
      throw new Error("gone");
    };
    expect(() => page.appNative!.exit()).toThrow("gone");
  });
});

describe("deferred play and stop", () => {
  const A = "http://h/movie/u/p/a.mp4";
  const B = "http://h/movie/u/p/b.mp4";
  let mpv: Bridge;

  beforeEach(() => {
    load(host.api);
    host.clear();
    mpv = page.mpvNative!;
  });

  it("answers true at once and sends the stream 100 ms later with its live flag", async () => {
    await expect(mpv.play(A, 1)).resolves.toBe(true);
    vi.advanceTimersByTime(99);
    expect(host.invocations("mpv_play")).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(host.invocations("mpv_play")).toEqual([["mpv_play", { url: A, live: true }]]);
  });

  it.each([
    [undefined, false],
    [0, false],
    ["da", true],
  ])("coerces the live flag %j to %s", (live, expected) => {
    mpv.play(A, live);
    vi.advanceTimersByTime(100);
    expect(host.invocations("mpv_play")).toEqual([["mpv_play", { url: A, live: expected }]]);
  });

  it("sends only the last of two streams chosen 50 ms apart", () => {
    mpv.play(A, true);
    vi.advanceTimersByTime(50);
    mpv.play(B, false);
    vi.advanceTimersByTime(1000);
    expect(host.invocations("mpv_play")).toEqual([["mpv_play", { url: B, live: false }]]);
  });

  it("sends nothing for a stream stopped within 100 ms, and stops 300 ms later", async () => {
    mpv.play(A, false);
    vi.advanceTimersByTime(50);
    await expect(mpv.stop()).resolves.toBe(true);
    vi.advanceTimersByTime(299);
    expect(host.invocations("mpv_play")).toEqual([]);
    expect(host.invocations("mpv_stop")).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(host.invocations("mpv_play")).toEqual([]);
    expect(host.invocations("mpv_stop")).toEqual([["mpv_stop"]]);
  });

  it.each([
    // the player had shown its first frame, or not yet
    [true, [{ type: "loaded" }]],
    [false, []],
  ])("keeps the same stream across stop and play within 300 ms (loaded: %s)", (loaded, local) => {
    const seen: unknown[] = [];
    mpv.play(A, false);
    vi.advanceTimersByTime(100);
    if (loaded) host.fire("mpv-event", { type: "loaded" });
    mpv.onEvent((p: unknown) => seen.push(p));
    mpv.stop();
    vi.advanceTimersByTime(299);
    mpv.play(A, false);
    expect(seen).toEqual(local);
    vi.advanceTimersByTime(1000);
    expect(host.invocations("mpv_stop")).toEqual([]);
    expect(host.invocations("mpv_play")).toHaveLength(1);
  });

  it("opens the same stream again once the stop went out", () => {
    mpv.play(A, false);
    vi.advanceTimersByTime(100);
    mpv.stop();
    vi.advanceTimersByTime(300);
    mpv.play(A, false);
    vi.advanceTimersByTime(100);
    const playerCalls = host.invocations().filter((c) => c[0] !== "mpv_set_rect");
    expect(playerCalls).toEqual([
      ["mpv_play", { url: A, live: false }],
      ["mpv_stop"],
      ["mpv_play", { url: A, live: false }],
    ]);
  });

  it.each([
    // player event, whether choosing the same stream opens it again
    ["ended", true],
    ["error", true],
    ["retry", false],
    ["loaded", false],
  ])("after %j the same stream is sent again: %s", (type, again) => {
    mpv.play(A, false);
    vi.advanceTimersByTime(100);
    host.fire("mpv-event", { type });
    mpv.play(A, false);
    vi.advanceTimersByTime(100);
    expect(host.invocations("mpv_play")).toHaveLength(again ? 2 : 1);
  });
});

describe("live stream address rewrite", () => {
  it.each([
    // rewritten: a live path ending in .m3u8, before the query or the end
    ["http://h/live/u/p/1.m3u8?x=1", "http://h/live/u/p/1.ts?x=1"],
    ["http://h/LIVE/u/p/1.M3U8", "http://h/LIVE/u/p/1.ts"],
    ["http://h/live/1.m3u8", "http://h/live/1.ts"],
    ["http://h/live/u/p/1.m3u8?a=b.m3u8", "http://h/live/u/p/1.ts?a=b.m3u8"],
    // unchanged
    ["http://h/movie/u/p/1.m3u8", "http://h/movie/u/p/1.m3u8"],
    ["http://h/live/.m3u8", "http://h/live/.m3u8"],
    ["http://h/xlive/u/p/1.m3u8", "http://h/xlive/u/p/1.m3u8"],
    ["http://h/live/u/p/1.m3u8x", "http://h/live/u/p/1.m3u8x"],
    ["http://h/live/u/p/1.m3u8#t", "http://h/live/u/p/1.m3u8#t"],
    ["http://h/live/u/p/1.ts", "http://h/live/u/p/1.ts"],
  ])("%s plays as %s", (url, sent) => {
    load(host.api);
    page.mpvNative!.play(url, true);
    vi.advanceTimersByTime(100);
    expect(host.invocations("mpv_play")).toEqual([["mpv_play", { url: sent, live: true }]]);
  });
});

describe("video rectangle", () => {
  const A = "http://h/movie/u/p/a.mp4";
  let mpv: Bridge;

  beforeEach(() => {
    load(host.api);
    host.clear();
    mpv = page.mpvNative!;
  });

  function startLoaded(): void {
    mpv.play(A, false);
    vi.advanceTimersByTime(100);
    host.fire("mpv-event", { type: "loaded" });
    vi.advanceTimersByTime(FRAME_MS);
  }

  function rects(): unknown[] {
    return host.invocations("mpv_set_rect").map((c) => c[1]);
  }

  const HIDDEN = { fx: 0, fy: 0, fw: 0, fh: 0, visible: false };

  it.each<[string, Box | null, [number, number], unknown]>([
    ["a video in a 1000 × 500 viewport", { left: 100, top: 50, width: 800, height: 450 }, [1000, 500], { fx: 0.1, fy: 0.1, fw: 0.8, fh: 0.9, visible: true }],
    ["a 2 × 2 video", { left: 0, top: 0, width: 2, height: 2 }, [1000, 500], { fx: 0, fy: 0, fw: 0.002, fh: 0.004, visible: true }],
    ["a 1 × 300 video", { left: 10, top: 10, width: 1, height: 300 }, [1000, 500], HIDDEN],
    ["a 300 × 1 video", { left: 10, top: 10, width: 300, height: 1 }, [1000, 500], HIDDEN],
    ["a viewport of size 0", { left: 3, top: 4, width: 5, height: 6 }, [0, 0], { fx: 3, fy: 4, fw: 5, fh: 6, visible: true }],
    ["no video element", null, [1000, 500], HIDDEN],
  ])("reports %s", (_label, box, [w, h], expected) => {
    setViewport(w, h);
    if (box) addVideo(box);
    startLoaded();
    expect(rects().at(-1)).toEqual(expected);
  });

  it("hides the video window until the player reports its first frame", () => {
    addVideo({ left: 100, top: 50, width: 800, height: 450 });
    mpv.play(A, false);
    vi.advanceTimersByTime(100 + 5 * FRAME_MS);
    expect(rects()).toEqual([HIDDEN]);
    host.fire("mpv-event", { type: "loaded" });
    vi.advanceTimersByTime(FRAME_MS);
    host.fire("mpv-event", { type: "retry" });
    vi.advanceTimersByTime(FRAME_MS);
    expect(rects()).toEqual([HIDDEN, { fx: 0.1, fy: 0.1, fw: 0.8, fh: 0.9, visible: true }, HIDDEN]);
  });

  it.each([
    // which value moves, by how much (viewport 1000 × 500: 0.04 px = 0.00004 of the width)
    ["left", 0.04, false],
    ["left", 0.06, true],
    ["width", 0.04, false],
    ["width", 0.06, true],
    ["top", 0.02, false],
    ["top", 0.03, true],
    ["height", 0.02, false],
    ["height", 0.03, true],
  ] as const)("a change of %s by %s px is sent again: %s", (field, delta, sent) => {
    const video = addVideo({ left: 100, top: 50, width: 800, height: 450 });
    startLoaded();
    const before = rects().length;
    video.box = { ...video.box, [field]: video.box[field] + delta };
    vi.advanceTimersByTime(5 * FRAME_MS);
    expect(rects()).toHaveLength(sent ? before + 1 : before);
  });

  it("sends one hiding pass after the stop and then stops polling", () => {
    addVideo({ left: 100, top: 50, width: 800, height: 450 });
    startLoaded();
    mpv.stop();
    vi.advanceTimersByTime(300 + FRAME_MS);
    expect(rects().at(-1)).toEqual(HIDDEN);
    const sent = rects().length;
    const measure = vi.fn(() => ({ left: 0, top: 0, width: 9, height: 9 }) as DOMRect);
    document.querySelector("video")!.getBoundingClientRect = measure;
    vi.advanceTimersByTime(100 * FRAME_MS);
    expect(rects()).toHaveLength(sent);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("keeps polling after a report throws", () => {
    const video = addVideo({ left: 100, top: 50, width: 800, height: 450 });
    const measure = video.el.getBoundingClientRect;
    video.el.getBoundingClientRect = () => {
      throw new Error("detached");
    };
    startLoaded();
    vi.advanceTimersByTime(3 * FRAME_MS);
    // only the pass before the first frame, which measures nothing
    expect(rects()).toEqual([HIDDEN]);
    video.el.getBoundingClientRect = measure;
    vi.advanceTimersByTime(FRAME_MS);
    expect(rects()).toEqual([HIDDEN, { fx: 0.1, fy: 0.1, fw: 0.8, fh: 0.9, visible: true }]);
  });
});

describe("player events to local subscribers", () => {
  let mpv: Bridge;

  beforeEach(() => {
    load(host.api);
    mpv = page.mpvNative!;
  });

  it("delivers the payload untouched, in order of subscription, past a throwing subscriber", () => {
    const seen: string[] = [];
    mpv.onEvent(() => {
      seen.push("first");
      throw new Error("broken screen");
    });
    mpv.onEvent((p: { type: string; extra: number }) => seen.push(`second ${p.type} ${p.extra}`));
    host.fire("mpv-event", { type: "activity", extra: 7 });
    expect(seen).toEqual(["first", "second activity 7"]);
  });

  it.each([
    ["no payload", undefined],
    ["a null payload", null],
  ])("hands an empty object for %s", (_label, payload) => {
    const seen: unknown[] = [];
    mpv.onEvent((p: unknown) => seen.push(p));
    host.fire("mpv-event", payload);
    expect(seen).toEqual([{}]);
  });

  it("unsubscribing removes the first occurrence of the callback only", () => {
    const cb = vi.fn();
    const offFirst = mpv.onEvent(cb);
    mpv.onEvent(cb);
    offFirst();
    host.fire("mpv-event", { type: "activity" });
    expect(cb).toHaveBeenCalledTimes(1);
  });
});

describe("cross-window events", () => {
  let app: Bridge;

  beforeEach(() => {
    load(host.api);
    app = page.appNative!;
  });

  it("hands the callback the payload only", () => {
    const cb = vi.fn();
    app.on("player-state", cb);
    host.fire("player-state", { active: true });
    expect(cb.mock.calls).toEqual([[{ active: true }]]);
  });

  it.each([
    // when the unsubscribe comes, relative to the host's listen answer
    ["after the listen answer", false],
    ["before the listen answer", true],
  ])("unsubscribing %s removes the listener once and stops delivery", async (_label, early) => {
    host.holdListens(true);
    const cb = vi.fn();
    const off = app.on("player-cmd", cb);
    const unlisten = host.unlistens.at(-1)!;
    if (!early) {
      host.releaseListens();
      await flush();
    }
    off();
    host.fire("player-cmd", { action: "back" });
    if (early) {
      expect(unlisten).not.toHaveBeenCalled();
      host.releaseListens();
      await flush();
    }
    expect(unlisten).toHaveBeenCalledTimes(1);
    off();
    expect(unlisten).toHaveBeenCalledTimes(1);
    host.fire("player-cmd", { action: "back" });
    expect(cb).not.toHaveBeenCalled();
    expect(host.listenerCount("player-cmd")).toBe(0);
  });

  it.each([
    ["after the listen answer", false],
    ["before the listen answer", true],
  ])("swallows a throwing unlisten %s", async (_label, early) => {
    host.holdListens(true);
    const off = app.on("player-cmd", vi.fn());
    host.unlistens.at(-1)!.mockImplementation(() => {
      throw new Error("already gone");
    });
    if (early) off();
    host.releaseListens();
    await flush();
    expect(() => off()).not.toThrow();
    expect(host.unlistens.at(-1)).toHaveBeenCalledTimes(1);
  });
});

describe("installUpdate progress", () => {
  let app: Bridge;

  beforeEach(() => {
    load(host.api);
    host.clear();
    app = page.appNative!;
  });

  it("listens to the progress before starting the install", () => {
    app.installUpdate(() => undefined);
    expect(host.calls).toEqual([
      ["listen", "update://progress"],
      ["invoke", "update_install"],
    ]);
  });

  it("reaches the pending call's callback once and no callback of a settled call", async () => {
    const installs = [deferred<null>(), deferred<null>(), deferred<null>()];
    let n = 0;
    host.replies.update_install = () => installs[n++].promise;
    const first = vi.fn();
    const second = vi.fn();
    const third = vi.fn();

    const done1 = app.installUpdate(first);
    installs[0].resolve(null);
    await expect(done1).resolves.toBeNull();
    const done2 = app.installUpdate(second);
    installs[1].reject("semnătură invalidă");
    await expect(done2).rejects.toBe("semnătură invalidă");

    host.fire("update://progress", 40);
    expect(first).not.toHaveBeenCalled();
    expect(second).not.toHaveBeenCalled();
    expect(host.listenerCount("update://progress")).toBe(0);

    const done3 = app.installUpdate(third);
    await flush();
    host.fire("update://progress", 55);
    expect(third.mock.calls).toEqual([[55]]);
    expect(first).not.toHaveBeenCalled();
    expect(second).not.toHaveBeenCalled();
    installs[2].resolve(null);
    await done3;
    expect(host.listenerCount("update://progress")).toBe(0);
  });

  it("drops the progress listener even when the install settles before the listen answer", async () => {
    host.holdListens(true);
    const cb = vi.fn();
    await app.installUpdate(cb);
    host.fire("update://progress", 10);
    host.releaseListens();
    await flush();
    host.fire("update://progress", 20);
    expect(cb).not.toHaveBeenCalled();
    expect(host.listenerCount("update://progress")).toBe(0);
  });

  it("drops the progress listener when starting the install throws", async () => {
    host.api.invoke = () => {
      throw new Error("gone");
    };
    expect(() => app.installUpdate(vi.fn())).toThrow("gone");
    await flush();
    expect(host.listenerCount("update://progress")).toBe(0);
  });
});
