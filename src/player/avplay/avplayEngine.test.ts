import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { BLOCKED_STREAM, createEngine } from "../../platform/urlFlux";
import { FakeAvPlay, installFakeAvPlay, streamEntry, webApiError } from "../testing/fakeAvplay";
import { avPlayAvailable } from "./avplayApi";
import { createAvPlay, displayRectOf } from "./avplayEngine";

vi.mock("hls.js", async () => ({ default: (await import("../testing/fakeLibraries")).FakeHls }));
vi.mock("mpegts.js", async () => ({ default: (await import("../testing/fakeLibraries")).fakeMpegts }));

const MOVIE = "http://panel.example.com:8080/movie/u/p/42.mkv";
const PREPARE_MS = 50;

let fake: FakeAvPlay;
let uninstall: () => void;
let consoleError: ReturnType<typeof vi.spyOn>;
let frame: HTMLDivElement;
let placeholder: HTMLDivElement;

function callbacks() {
  return { onError: vi.fn(), onEnded: vi.fn(), onReady: vi.fn() };
}

function setRect(el: Element, left: number, top: number, width: number, height: number) {
  vi.spyOn(el, "getBoundingClientRect").mockReturnValue({ left, top, width, height, x: left, y: top, right: left + width, bottom: top + height, toJSON: () => ({}) } as DOMRect);
}

function setWindow(width: number, height: number) {
  vi.spyOn(window, "innerWidth", "get").mockReturnValue(width);
  vi.spyOn(window, "innerHeight", "get").mockReturnValue(height);
}

function videoStream(extra: Record<string, unknown> | string) {
  return streamEntry(0, "VIDEO", extra);
}

/** Opens MOVIE and lets the preparation finish. */
function startPlaying(cb = callbacks()) {
  const handle = createAvPlay(placeholder, MOVIE, cb);
  vi.advanceTimersByTime(PREPARE_MS);
  return { handle: handle!, cb };
}

function backgrounds() {
  return [placeholder, frame, document.body, document.documentElement].map((el) => el.style.backgroundColor);
}

beforeEach(() => {
  vi.useFakeTimers();
  fake = new FakeAvPlay();
  fake.durationMs = 120_000;
  fake.current = [videoStream({ Width: "1920", Height: "1080", Bit_rate: "5000000" })];
  uninstall = installFakeAvPlay(fake);
  consoleError = vi.spyOn(console, "error").mockImplementation(() => undefined);
  frame = document.createElement("div");
  frame.style.backgroundColor = "black";
  placeholder = document.createElement("div");
  frame.appendChild(placeholder);
  document.body.appendChild(frame);
  setWindow(960, 540);
  setRect(placeholder, 100, 50, 480, 270);
});

afterEach(() => {
  frame.remove();
  document.body.style.backgroundColor = "";
  document.documentElement.style.backgroundColor = "";
  uninstall();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const PAGES_WITHOUT_AVPLAY = [
  ["no webapis", undefined],
  ["webapis without avplay", {}],
  ["avplay without open", { avplay: { close: () => undefined } }],
] as const;

function setWebapis(webapis: unknown) {
  const page = window as Window & { webapis?: unknown };
  uninstall();
  if (webapis === undefined) delete page.webapis;
  else page.webapis = webapis;
  uninstall = () => delete page.webapis;
}

describe("avPlayAvailable", () => {
  it.each([...PAGES_WITHOUT_AVPLAY.map(([label, w]) => [label, w, false] as const), ["avplay with open", { avplay: { open: () => undefined } }, true] as const])(
    "%s → %s",
    (_label, webapis, expected) => {
      setWebapis(webapis);
      expect(avPlayAvailable()).toBe(expected);
    },
  );

  it.each(PAGES_WITHOUT_AVPLAY)("createAvPlay answers null with %s", (_label, webapis) => {
    setWebapis(webapis);
    expect(createAvPlay(placeholder, MOVIE, callbacks())).toBeNull();
  });
});

describe("opening and the player states", () => {
  it("opens, prepares in the background and plays from READY", () => {
    const cb = callbacks();
    const handle = createAvPlay(placeholder, MOVIE, cb);
    expect(handle?.kind).toBe("avplay");
    expect(fake.calls).toEqual([
      `open(${MOVIE})`,
      "setStreamingProperty(ADAPTIVE_INFO)",
      "setDisplayRect(200,100,960,540)",
      "setSilentSubtitle(false)",
      "setListener",
      "prepareAsync",
    ]);
    expect(fake.streamingProperties.ADAPTIVE_INFO).toBe("BITRATES=|STARTBITRATE=LOWEST");
    expect(fake.state).toBe("IDLE");
    expect(cb.onReady).not.toHaveBeenCalled();

    vi.advanceTimersByTime(PREPARE_MS - 1);
    expect(fake.state).toBe("IDLE");
    vi.advanceTimersByTime(1);
    expect(fake.state).toBe("PLAYING");
    expect(fake.calls.slice(6).filter((c) => !c.startsWith("get"))).toEqual(["setDisplayMethod(PLAYER_DISPLAY_MODE_LETTER_BOX)", "play"]);
    expect(cb.onReady).toHaveBeenCalledTimes(1);
    expect(cb.onError).not.toHaveBeenCalled();
  });

  it("pauses and resumes through the toggle and the setter", () => {
    const { handle } = startPlaying();
    expect(handle.paused?.()).toBe(false);
    handle.togglePause();
    expect([fake.state, handle.paused?.()]).toEqual(["PAUSED", true]);
    handle.togglePause();
    expect(fake.state).toBe("PLAYING");

    handle.setPaused(false); // already playing: nothing asked
    expect(fake.count("play")).toBe(2);
    handle.setPaused(true);
    expect(fake.state).toBe("PAUSED");
    handle.setPaused(true);
    expect(fake.count("pause")).toBe(2);
    handle.setPaused(false);
    expect(fake.state).toBe("PLAYING");
    expect(handle.swap).toBeUndefined();
  });

  it("reports the pause state as false when the player cannot tell", () => {
    const { handle } = startPlaying();
    fake.failOn("getState", webApiError("UnknownError"));
    expect(handle.paused?.()).toBe(false);
    expect(() => handle.togglePause()).not.toThrow();
    expect(() => handle.setPaused(true)).not.toThrow();
  });

  it.each([
    // width, height, display method
    [720, 576, "PLAYER_DISPLAY_MODE_FULL_SCREEN"], // PAL SD, non-square pixels
    [704, 480, "PLAYER_DISPLAY_MODE_FULL_SCREEN"],
    [720, 720, "PLAYER_DISPLAY_MODE_LETTER_BOX"],
    [1280, 720, "PLAYER_DISPLAY_MODE_LETTER_BOX"],
    [0, 0, "PLAYER_DISPLAY_MODE_LETTER_BOX"],
  ])("a %sx%s picture is shown with %s", (width, height, method) => {
    fake.current = [videoStream({ Width: width, Height: height })];
    startPlaying();
    expect(fake.displayMethod).toBe(method);
  });
});

describe("failures", () => {
  it.each(["open", "setDisplayRect", "setListener", "prepareAsync"] as const)(
    "a throwing %s answers null, closes the player and leaves the page as it was",
    (method) => {
      fake.failOn(method, webApiError("InvalidValuesError"));
      const cb = callbacks();
      expect(createAvPlay(placeholder, MOVIE, cb)).toBeNull();
      expect(fake.calls.at(-1)).toBe("close");
      expect(consoleError).toHaveBeenCalledWith("[avplay] open failed, cad pe motorul pe <video>", expect.objectContaining({ name: "InvalidValuesError", code: 101 }));
      vi.runAllTimers();
      expect(backgrounds()).toEqual(["", "black", "", ""]);
      expect(cb.onError).not.toHaveBeenCalled();
    },
  );

  it("still answers null when closing after a failed open fails too", () => {
    fake.failOn("open");
    fake.failOn("close");
    expect(createAvPlay(placeholder, MOVIE, callbacks())).toBeNull();
  });

  it.each(["setStreamingProperty", "setSilentSubtitle"] as const)("a failing %s does not stop the start", (method) => {
    fake.failOn(method, webApiError("NotSupportedError"));
    const { handle, cb } = startPlaying();
    expect(handle).not.toBeNull();
    expect(fake.state).toBe("PLAYING");
    expect(cb.onReady).toHaveBeenCalledTimes(1);
  });

  it("a failed preparation reports a playback error and never plays", () => {
    fake.prepare = { delayMs: PREPARE_MS, error: webApiError("NotSupportedError", "PLAYER_ERROR_NOT_SUPPORTED_FILE") };
    const { cb } = startPlaying();
    expect(consoleError).toHaveBeenCalledWith("[avplay] prepare failed", expect.objectContaining({ code: 9 }));
    expect(cb.onError).toHaveBeenCalledExactlyOnceWith("playback error");
    expect([fake.count("play"), cb.onReady.mock.calls.length]).toEqual([0, 0]);
  });

  it.each(["getDuration", "setDisplayMethod", "play"] as const)("a throwing %s after preparation reports a playback error", (method) => {
    fake.failOn(method, webApiError("InvalidStateError"));
    const { cb } = startPlaying();
    expect(consoleError).toHaveBeenCalledWith("[avplay] play failed", expect.objectContaining({ code: 11 }));
    expect(cb.onError).toHaveBeenCalledExactlyOnceWith("playback error");
    expect(cb.onReady).not.toHaveBeenCalled();
  });
});

describe("listener events", () => {
  it("ends the item when the stream completes", () => {
    const { cb } = startPlaying();
    fake.emit("onstreamcompleted");
    expect(cb.onEnded).toHaveBeenCalledTimes(1);
    expect(cb.onError).not.toHaveBeenCalled();
  });

  it.each(["PLAYER_ERROR_CONNECTION_FAILED", "PLAYER_ERROR_INVALID_URI"])("an %s event reports a playback error", (eventType) => {
    const { cb } = startPlaying();
    fake.emit("onerror", eventType);
    expect(consoleError).toHaveBeenCalledWith("[avplay] error", eventType);
    expect(cb.onError).toHaveBeenCalledExactlyOnceWith("playback error");
  });

  it("ignores buffering, play-time and subtitle events", () => {
    const { cb } = startPlaying();
    fake.emit("onbufferingstart");
    fake.emit("onbufferingcomplete");
    fake.emit("oncurrentplaytime", 1234);
    fake.emit("onsubtitlechange", 2000, "Salut", 0, null);
    expect([cb.onEnded, cb.onError].map((f) => f.mock.calls.length)).toEqual([0, 0]);
    expect(fake.state).toBe("PLAYING");
  });

  it("stays quiet after destroy: a late event must not land on the next stream", () => {
    const { handle, cb } = startPlaying();
    const listener = fake.listener!;
    handle.destroy();
    listener.onerror?.("PLAYER_ERROR_CONNECTION_FAILED");
    listener.onstreamcompleted?.();
    expect([cb.onEnded, cb.onError].map((f) => f.mock.calls.length)).toEqual([0, 0]);
  });
});

describe("page transparency", () => {
  it("clears the placeholder, its ancestors, body and root once the picture starts", () => {
    const handle = createAvPlay(placeholder, MOVIE, callbacks())!;
    expect(backgrounds()).toEqual(["", "black", "", ""]);
    vi.advanceTimersByTime(PREPARE_MS);
    expect(backgrounds()).toEqual(Array(4).fill("transparent"));
    handle.destroy();
    expect(backgrounds()).toEqual(["", "black", "", ""]);
  });

  it("a handle destroyed before preparation ends never plays and never clears the page", () => {
    const cb = callbacks();
    const handle = createAvPlay(placeholder, MOVIE, cb)!;
    handle.destroy();
    vi.advanceTimersByTime(PREPARE_MS);
    expect([fake.count("play"), cb.onReady.mock.calls.length, fake.state]).toEqual([0, 0, "NONE"]);
    expect(backgrounds()).toEqual(["", "black", "", ""]);
  });
});

describe("destroy", () => {
  it.each([
    // state reached, stop expected
    ["PLAYING", true],
    ["PAUSED", true],
    ["READY", false],
    ["IDLE", false],
  ] as const)("from %s stops the player first: %s", (state, stops) => {
    const { handle } = startPlaying();
    fake.state = state;
    handle.destroy();
    expect(fake.count("stop")).toBe(stops ? 1 : 0);
    expect(fake.calls.at(-1)).toBe("close");
    expect(fake.state).toBe("NONE");
  });

  it("closes the player exactly once, however often it is called", () => {
    const { handle } = startPlaying();
    handle.destroy();
    handle.destroy();
    expect([fake.count("stop"), fake.count("close")]).toEqual([1, 1]);
    // The TV's one player may already carry the next stream.
    fake.open(MOVIE);
    handle.togglePause();
    handle.seek(10, true);
    handle.stats();
    expect(fake.calls.at(-1)).toBe(`open(${MOVIE})`);
  });

  it("swallows failures and still restores the page", () => {
    const { handle } = startPlaying();
    fake.failOn("stop");
    fake.failOn("close");
    expect(() => handle.destroy()).not.toThrow();
    expect(backgrounds()).toEqual(["", "black", "", ""]);
  });
});

describe("statistics and the display rectangle", () => {
  it.each([
    ["full information", "1920x1080", "5.0 Mbps", [videoStream({ Width: "1920", Height: "1080", Bit_rate: "5000000" })]],
    ["numbers, not texts", "1280x720", "2.5 Mbps", [videoStream({ Width: 1280, Height: 720, Bit_rate: 2_460_000 })]],
    ["no bitrate", "720x576", "", [videoStream({ Width: "720", Height: "576" })]],
    ["height 0", "", "0.0 Mbps", [videoStream({ Width: "720", Height: "0", Bit_rate: "1" })]],
    ["empty extra information", "", "", [videoStream("")]],
    ["unreadable extra information", "", "", [videoStream("{Width:")]],
    ["audio only", "", "", [streamEntry(1, "AUDIO", { language: "eng" })]],
    ["first video entry wins", "640x360", "", [videoStream({ Width: 640, Height: 360 }), videoStream({ Width: 1920, Height: 1080 })]],
  ])("%s → %j %j", (_label, resolution, bitrate, current) => {
    const { handle } = startPlaying();
    fake.current = current;
    expect(handle.stats()).toEqual({ resolution, bitrate, net: "" });
  });

  it("keeps the texts empty when the stream information cannot be read", () => {
    const { handle } = startPlaying();
    fake.failOn("getCurrentStreamInfo");
    expect(handle.stats()).toEqual({ resolution: "", bitrate: "", net: "" });
  });

  it("moves the picture with its placeholder on every poll", () => {
    const { handle } = startPlaying();
    setRect(placeholder, 0, 0, 960, 540);
    handle.stats();
    expect(fake.displayRect).toEqual([0, 0, 1920, 1080]);
  });

  it.each([
    // window w, h; element left, top, width, height; expected rectangle
    [960, 540, [100.2, 50.3, 480, 270], [200, 101, 960, 540]],
    [1920, 1080, [10, 20, 0, 0], [10, 20, 1, 1]], // an empty element still gets a pixel
    [3840, 2160, [1, 1, 1, 1], [1, 1, 1, 1]], // 0.5 rounds up, and at least 1
    [0, 0, [5, 6, 7, 8], [5, 6, 7, 8]], // no window size: taken as 1920 × 1080
  ])("window %s×%s, element %j → %j", (w, h, [left, top, width, height], expected) => {
    setWindow(w, h);
    setRect(placeholder, left, top, width, height);
    const r = displayRectOf(placeholder);
    expect([r.x, r.y, r.width, r.height]).toEqual(expected);
  });

  it("falls back to the whole screen when the element cannot be measured", () => {
    vi.spyOn(placeholder, "getBoundingClientRect").mockImplementation(() => {
      throw new Error("detached");
    });
    expect(displayRectOf(placeholder)).toEqual({ x: 0, y: 0, width: 1920, height: 1080 });
  });
});

describe("position and seeking", () => {
  it.each([
    // duration ms, current ms, position
    [120_000, 4_000, { position: 4, duration: 120 }],
    [120_000, 0, { position: 0, duration: 120 }],
    [120_000, -5, { position: 0, duration: 120 }],
    [120_000, Number.NaN, { position: 0, duration: 120 }],
    [0, 61_500, { position: 61.5, duration: 0 }], // live
    [Number.POSITIVE_INFINITY, 1_000, { position: 1, duration: 0 }], // counts as live
  ])("duration %s ms at %s ms → %j", (durationMs, currentMs, expected) => {
    fake.durationMs = durationMs;
    const { handle } = startPlaying();
    fake.currentTimeMs = currentMs;
    expect(handle.position()).toEqual(expected);
  });

  it("answers 0 and 0 when the player cannot tell", () => {
    const { handle } = startPlaying();
    fake.failOn("getCurrentTime");
    expect(handle.position()).toEqual({ position: 0, duration: 0 });
  });

  it.each([
    // secs, absolute, target ms
    [-10, false, 0], // 4 s back 10 s: clamped at the start
    [-4, false, 0],
    [-3.9995, false, 1], // just inside: half a millisecond left, rounded up
    [30, false, 34_000],
    [12.3456, true, 12_346],
    [-1, true, 0],
  ])("seek(%s, %s) at 4 s goes to %s ms", (secs, absolute, ms) => {
    const { handle } = startPlaying();
    fake.currentTimeMs = 4_000;
    handle.seek(secs, absolute);
    expect(fake.calls.at(-1)).toBe(`seekTo(${ms})`);
    expect(fake.currentTimeMs).toBe(ms);
  });

  it("does not seek a live item", () => {
    fake.durationMs = 0;
    const { handle } = startPlaying();
    handle.seek(30, false);
    handle.seek(10, true);
    expect(fake.count("seekTo")).toBe(0);
  });

  it("ignores a failing seek", () => {
    const { handle } = startPlaying();
    fake.failOn("seekTo", webApiError("InvalidStateError"));
    expect(() => handle.seek(10, false)).not.toThrow();
  });
});

describe("page address guard", () => {
  it.each([
    ["http://192.168.1.20:8080/movie/u/p/1.mkv", true],
    ["http://127.0.0.1/movie/u/p/1.mp4", true],
    ["http://[::1]/movie/u/p/1.mp4", true],
    ["http://10.0.0.1/movie/u/p/1.mp4", true],
    ["file:///media/usb/film.mkv", true],
    ["http://11.0.0.1/movie/u/p/1.mp4", false], // just outside 10.0.0.0/8
    [MOVIE, false],
  ])("%s refused: %s", (url, refused) => {
    const handle = createAvPlay(placeholder, url, callbacks());
    expect(handle === null).toBe(refused);
    expect(fake.count("open")).toBe(refused ? 0 : 1);
  });

  it("a refused address falls back to the page engine, which reports the blocked stream", () => {
    const url = "http://192.168.1.20:8080/movie/u/p/1.mkv";
    const cb = callbacks();
    expect(createAvPlay(placeholder, url, cb)).toBeNull();
    expect(fake.calls).toEqual([]);
    const video = document.createElement("video");
    createEngine(video, url, cb.onError);
    expect(cb.onError).toHaveBeenCalledExactlyOnceWith(BLOCKED_STREAM);
    expect(video.getAttribute("src")).toBeNull();
  });
});
