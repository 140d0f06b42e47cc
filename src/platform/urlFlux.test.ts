import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setExemptHost } from "../core/guard";
import { forgetFilmRelay } from "../core/net/filmRelay";
import { libraryState, resetLibraries } from "../player/testing/fakeLibraries";
import {
  BLOCKED_STREAM,
  chooseEngine,
  createEngine,
  esteWebKitApple,
  esteWebKitGStreamer,
  forgetEngineCapabilities,
  isHlsUrl,
  isLiveTsUrl,
  isTsUrl,
  liveTsToM3u8,
  type EngineCapabilities,
  type EngineChoice,
} from "./urlFlux";

vi.mock("hls.js", async () => ({ default: (await import("../player/testing/fakeLibraries")).FakeHls }));
vi.mock("mpegts.js", async () => ({ default: (await import("../player/testing/fakeLibraries")).fakeMpegts }));

const SAFARI_MAC =
  "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15";
const CHROME_MAC =
  "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/126.0.0.0 Safari/537.36";
const WEBKITGTK =
  "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15";

const PANEL = "http://panel.example.com:8080";

describe("address classes", () => {
  it.each([
    // url, hls, ts, liveTs
    [`${PANEL}/live/u/p/123.ts`, false, true, true],
    [`${PANEL}/live/u/p/123.TS?token=1`, false, true, true],
    [`${PANEL}/live/u/p/123.m3u8`, true, false, false],
    [`${PANEL}/live/u/p/123`, true, true, false], // no extension: both
    [`${PANEL}/LIVE/u/p/123`, true, false, false], // the TS test is case-sensitive
    [`${PANEL}/movie/u/p/7.ts?token=1`, false, true, false],
    [`${PANEL}/movie/u/p/7.mp4`, false, false, false],
    [`${PANEL}/tkn/abc/123`, true, false, false],
    [`${PANEL}/x/index.M3U8?a=1`, true, false, false],
    [`${PANEL}/x/index.m3u8?next=a.ts`, false, false, false], // ends in both
    [`${PANEL}/x/clip.tsx`, false, false, false], // not an ending
    [`${PANEL}/live/u/p/.ts`, false, true, true], // one character (the "/") before .ts
  ])("%s → hls %s, ts %s, live ts %s", (url, hls, ts, liveTs) => {
    expect([isHlsUrl(url), isTsUrl(url), isLiveTsUrl(url)]).toEqual([hls, ts, liveTs]);
  });

  it.each([
    [`${PANEL}/live/u/p/123.ts`, `${PANEL}/live/u/p/123.m3u8`],
    [`${PANEL}/live/u/p/123.TS?x=a.ts`, `${PANEL}/live/u/p/123.m3u8?x=a.ts`], // first ending only, query kept
    [`${PANEL}/movie/u/p/7.ts`, `${PANEL}/movie/u/p/7.ts`], // not live
    [`${PANEL}/live/u/p/123`, `${PANEL}/live/u/p/123`],
  ])("liveTsToM3u8(%s) → %s", (url, out) => {
    expect(liveTsToM3u8(url)).toBe(out);
  });
});

describe("esteWebKitApple", () => {
  it.each([
    [SAFARI_MAC, true],
    ["Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 Mobile/15E148", true],
    ["Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X) AppleWebKit/605.1.15", true],
    [CHROME_MAC, false],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 Chromium/120 Safari/537.36", false],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 Safari/537.36 Edg/126.0", false],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 10.15; rv:128.0) Gecko/20100101 Firefox/128.0", false], // no AppleWebKit
    [WEBKITGTK, false], // WebKit, but not Apple's
    ["", false],
  ])("%s → %s", (ua, apple) => {
    expect(esteWebKitApple(ua)).toBe(apple);
  });
});

describe("esteWebKitGStreamer", () => {
  it.each([
    [WEBKITGTK, true],
    // the desktop program's own webview
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/60.5 Safari/605.1.15", true],
    ["Mozilla/5.0 (Linux; x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15 WPE", true],
    [SAFARI_MAC, false], // Apple's WebKit plays through AVFoundation
    ["Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 Version/17.0 Mobile/15E148 Safari/604.1", false],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/156.0.0.0 Safari/537.36", false],
    ["Mozilla/5.0 (Linux; Android 12; AFTKA) AppleWebKit/537.36 (KHTML, like Gecko) Version/4.0 Safari/537.36", false], // Fire TV's webview
    ["Mozilla/5.0 (SMART-TV; Linux; Tizen 6.0) AppleWebKit/537.36 (KHTML, like Gecko) 85.0.4183.93/6.0 TV Safari/537.36", true], // its platform rule comes first
    ["Mozilla/5.0 (X11; Linux x64) AppleWebKit/537.36 (KHTML, like Gecko) HappyDOM/21.0.4", false], // no Safari mark
    ["Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0", false],
    ["", false],
  ])("%s → %s", (ua, gstreamer) => {
    expect(esteWebKitGStreamer(ua)).toBe(gstreamer);
  });
});

describe("chooseEngine", () => {
  const caps = (over: Partial<EngineCapabilities> = {}): EngineCapabilities => ({
    mpv: false,
    mseLive: true,
    hlsSuportat: true,
    hlsNativ: false,
    tsNativ: false,
    ...over,
  });
  it.each<[string, string, string, EngineCapabilities, EngineChoice]>([
    // TV platforms always play on the element
    ["tizen, anything", `${PANEL}/live/u/p/1.ts`, "tizen", caps({ mpv: true }), "nativ"],
    ["webos, anything", `${PANEL}/x.m3u8`, "webos", caps(), "nativ"],
    // the external player wins everywhere else
    ["mpv", `${PANEL}/movie/u/p/7.mkv`, "browser", caps({ mpv: true }), "mpv"],
    ["vidaa is no TV exception", `${PANEL}/live/u/p/1.ts`, "vidaa", caps(), "mpegts"],
    // TS through mpegts.js when MSE can play live
    ["live ts", `${PANEL}/live/u/p/1.ts`, "browser", caps(), "mpegts"],
    ["live ts without MSE", `${PANEL}/live/u/p/1.ts`, "browser", caps({ mseLive: false }), "nativ"],
    ["live path without extension", `${PANEL}/live/u/p/1`, "browser", caps(), "mpegts"],
    ["ts with a query", `${PANEL}/movie/u/p/7.ts?token=1`, "browser", caps({ hlsNativ: true }), "mpegts"],
    // where the element plays TS itself, every TS address plays there
    ["live ts, element plays TS", `${PANEL}/live/u/p/1.ts`, "browser", caps({ tsNativ: true, hlsNativ: true }), "nativ"],
    ["film in ts, element plays TS", `${PANEL}/movie/u/p/7.ts?token=1`, "browser", caps({ tsNativ: true }), "nativ"],
    ["live path without extension, element plays TS", `${PANEL}/live/u/p/1`, "browser", caps({ tsNativ: true }), "nativ"],
    ["m3u8 without native HLS, element plays TS", `${PANEL}/x/index.m3u8`, "browser", caps({ tsNativ: true }), "hls"],
    ["tizen, element plays TS", `${PANEL}/live/u/p/1.ts`, "tizen", caps({ tsNativ: true, mpv: true }), "nativ"],
    ["mpv before the element", `${PANEL}/live/u/p/1.ts`, "browser", caps({ tsNativ: true, mpv: true }), "mpv"],
    // HLS through hls.js only without native HLS
    ["m3u8, no native HLS", `${PANEL}/x/index.m3u8`, "browser", caps(), "hls"],
    ["m3u8, native HLS", `${PANEL}/x/index.m3u8`, "browser", caps({ hlsNativ: true }), "nativ"],
    ["m3u8, hls.js unsupported", `${PANEL}/x/index.m3u8`, "browser", caps({ hlsSuportat: false }), "nativ"],
    ["upper-case live path", `${PANEL}/LIVE/u/p/1`, "browser", caps(), "hls"],
    ["upper-case live path, native HLS", `${PANEL}/LIVE/u/p/1`, "browser", caps({ hlsNativ: true }), "nativ"],
    ["token path", `${PANEL}/tkn/abc/1`, "browser", caps(), "hls"],
    // files
    ["mkv film", `${PANEL}/movie/u/p/7.mkv`, "browser", caps(), "nativ"],
    ["mp4 film", `${PANEL}/movie/u/p/7.mp4`, "browser", caps(), "nativ"],
  ])("%s", (_label, url, platform, c, choice) => {
    expect(chooseEngine(url, platform, c)).toBe(choice);
  });
});

function setAgent(agent: string): void {
  Object.defineProperty(navigator, "userAgent", { value: agent, configurable: true });
}

function withNativeHls(video: HTMLVideoElement): HTMLVideoElement {
  video.canPlayType = (type: string) => (type === "application/vnd.apple.mpegurl" ? "maybe" : "");
  return video;
}

describe("createEngine", () => {
  let log: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    resetLibraries();
    forgetEngineCapabilities();
    log = vi.fn(() => Promise.resolve());
    (window as unknown as { appNative: unknown }).appNative = { available: true, log };
  });
  afterEach(() => {
    delete (window as unknown as { appNative?: unknown }).appNative;
    delete (navigator as unknown as { userAgent?: string }).userAgent;
    setExemptHost(null);
  });

  it.each([
    "http://127.0.0.1:8080/live/u/p/1.ts",
    "http://192.168.1.10/movie/u/p/7.mp4",
    "file:///etc/passwd",
    "",
  ])("refuses %j before anything starts", (url) => {
    const video = document.createElement("video");
    const onError = vi.fn();
    const handle = createEngine(video, url, onError);
    expect(onError).toHaveBeenCalledExactlyOnceWith(BLOCKED_STREAM);
    expect(handle.kind).toBe("native");
    expect(handle.stats()).toEqual({ resolution: "", bitrate: "", net: "" });
    expect(handle.position()).toEqual({ position: 0, duration: 0 });
    expect("paused" in handle).toBe(false);
    expect("swap" in handle).toBe(false);
    expect(() => [handle.seek(5, true), handle.togglePause(), handle.setPaused(true), handle.destroy()]).not.toThrow();
    expect(video.getAttribute("src")).toBeNull();
    expect(log).not.toHaveBeenCalled();
  });

  it("plays an exempt internal host", () => {
    setExemptHost("192.168.1.10");
    const video = document.createElement("video");
    const handle = createEngine(video, "http://192.168.1.10/movie/u/p/7.mp4");
    expect(video.src).toBe("http://192.168.1.10/movie/u/p/7.mp4");
    handle.destroy();
  });

  it.each([
    // agent, logged line, address the element or library gets
    [SAFARI_MAC, "motor: nativ hlsNativ=true hardware=false flux=m3u8", `${PANEL}/live/u/p/123.m3u8`],
    [CHROME_MAC, "motor: mpegts hlsNativ=true hardware=false flux=ts", `${PANEL}/live/u/p/123.ts`],
    // WebKit on GStreamer plays the TS itself
    [WEBKITGTK, "motor: nativ hlsNativ=true hardware=false flux=ts", `${PANEL}/live/u/p/123.ts`],
  ])("with native HLS and MSE, a live TS address on %s", (agent, line, played) => {
    setAgent(agent);
    libraryState.mseLive = true;
    const video = withNativeHls(document.createElement("video"));
    const handle = createEngine(video, `${PANEL}/live/u/p/123.ts`);
    expect(log).toHaveBeenCalledExactlyOnceWith(line);
    const player = libraryState.mpegtsPlayers[0];
    expect(player?.source.url ?? video.src).toBe(played);
    handle.destroy();
  });

  it("starts mpegts.js with the live source, on the main thread until workers are known to run", () => {
    libraryState.mseLive = true;
    const video = document.createElement("video");
    const onError = vi.fn();
    const handle = createEngine(video, `${PANEL}/live/u/p/5.ts`, onError);
    const [player] = libraryState.mpegtsPlayers;
    expect(player.source).toEqual({ type: "mse", isLive: true, url: `${PANEL}/live/u/p/5.ts` });
    expect(player.config).toEqual({ enableWorker: false, enableStashBuffer: false, stashInitialSize: 128 });
    expect(player.calls).toEqual(["attach", "load", "play"]);
    expect(handle.kind).toBe("native");
    expect(handle.swap).toBeUndefined();

    const consoleError = vi.spyOn(console, "error").mockImplementation(() => undefined);
    player.listeners.get("error")?.("NetworkError", "HttpStatusCodeInvalid");
    expect(consoleError).toHaveBeenCalledWith("[mpegts] error", "NetworkError", "HttpStatusCodeInvalid");
    expect(onError).toHaveBeenCalledWith("playback error");
    consoleError.mockRestore();

    handle.destroy();
    expect(player.calls.slice(3)).toEqual(["unload", "detach", "destroy"]);
  });

  it.each([
    ["a film", `${PANEL}/movie/u/p/7.mkv`, "motor: nativ hlsNativ=false hardware=false flux=alt"],
    ["a playlist without hls.js", `${PANEL}/x/index.m3u8?a=1`, "motor: nativ hlsNativ=false hardware=false flux=m3u8"],
  ])("plays %s on the element and names it in the log", (_label, url, line) => {
    const video = document.createElement("video");
    const onError = vi.fn();
    const handle = createEngine(video, url, onError);
    expect(video.src).toBe(url);
    expect(log).toHaveBeenCalledExactlyOnceWith(line);
    expect(typeof handle.swap).toBe("function");
    video.dispatchEvent(new Event("error"));
    expect(onError).toHaveBeenCalledWith("playback error");
    handle.destroy();
    expect(video.getAttribute("src")).toBeNull();
    video.dispatchEvent(new Event("error"));
    expect(onError).toHaveBeenCalledTimes(1);
  });

  it("plays without the bridge, and survives a log call that throws", () => {
    delete (window as unknown as { appNative?: unknown }).appNative;
    const a = createEngine(document.createElement("video"), `${PANEL}/movie/u/p/7.mp4`);
    (window as unknown as { appNative: unknown }).appNative = {
      log: () => {
        throw new Error("host gone");
      },
    };
    const b = createEngine(document.createElement("video"), `${PANEL}/movie/u/p/7.mp4`);
    a.destroy();
    b.destroy();
  });
});

describe("films through the host's relay", () => {
  const RELAY = "http://127.0.0.1:41234/secret/velorafilm/";
  const relayed = (url: string) => `${RELAY}?u=${encodeURIComponent(url)}`;
  let log: ReturnType<typeof vi.fn>;
  function host(schemeUrl?: (path: string, scheme: string) => string) {
    (window as unknown as { __VELORA_HOST__?: unknown }).__VELORA_HOST__ = schemeUrl ? { schemeUrl } : undefined;
    forgetFilmRelay();
  }
  beforeEach(() => {
    resetLibraries();
    forgetEngineCapabilities();
    setAgent(WEBKITGTK);
    log = vi.fn(() => Promise.resolve());
    (window as unknown as { appNative: unknown }).appNative = { available: true, log };
    host((path, scheme) => (scheme === "velorafilm" ? RELAY + path : `${scheme}://localhost/${path}`));
  });
  afterEach(() => {
    delete (window as unknown as { appNative?: unknown }).appNative;
    delete (window as unknown as { __VELORA_HOST__?: unknown }).__VELORA_HOST__;
    delete (navigator as unknown as { userAgent?: string }).userAgent;
    forgetFilmRelay();
  });

  it.each([
    // label, address, on demand, what the element plays
    ["a TS film", `${PANEL}/movie/u/p/7.ts`, true, relayed(`${PANEL}/movie/u/p/7.ts`)],
    ["a catch-up programme with a query", `${PANEL}/timeshift/u/p/60/2024-05-01:20-00/1.ts?x=a&y=b`, true, relayed(`${PANEL}/timeshift/u/p/60/2024-05-01:20-00/1.ts?x=a&y=b`)],
    ["an MKV episode", `${PANEL}/series/u/p/3.mkv`, true, relayed(`${PANEL}/series/u/p/3.mkv`)],
    // An M3U line's films play from Live TV: their container says what they are.
    ["an MP4 from a live list", "http://films.example.com/a/Film.MP4?k=1", false, relayed("http://films.example.com/a/Film.MP4?k=1")],
    // Live channels and HLS keep their own address: a playlist's segments are relative to it.
    ["a live TS channel", `${PANEL}/live/u/p/1.ts`, false, `${PANEL}/live/u/p/1.ts`],
    ["a live channel without extension", "http://tv.example.com/ch/5", false, "http://tv.example.com/ch/5"],
    ["an HLS film", `${PANEL}/movie/u/p/7.m3u8`, true, `${PANEL}/movie/u/p/7.m3u8`],
  ])("plays %s from the right address", (_label, url, onDemand, played) => {
    const video = document.createElement("video");
    const handle = createEngine(video, url, undefined, { onDemand });
    expect(video.src).toBe(played);
    // The log names the stream, not the relay.
    expect(log.mock.calls[0][0]).toMatch(/flux=(ts|alt|m3u8)$/);
    expect(log.mock.calls[0][0]).not.toContain("127.0.0.1");
    handle.destroy();
  });

  it.each([
    ["no host (a browser)", undefined],
    ["a host that serves the scheme only as a custom scheme", (path: string, scheme: string) => `${scheme}://localhost/${path}`],
    [
      "a host whose page API throws",
      () => {
        throw new Error("gone");
      },
    ],
  ])("plays a film from its own address with %s", (_label, schemeUrl) => {
    host(schemeUrl);
    const video = document.createElement("video");
    const handle = createEngine(video, `${PANEL}/movie/u/p/7.ts`, undefined, { onDemand: true });
    expect(video.src).toBe(`${PANEL}/movie/u/p/7.ts`);
    handle.destroy();
  });

  it("guards the film's own address, not the relay's", () => {
    const video = document.createElement("video");
    const onError = vi.fn();
    createEngine(video, "http://192.168.1.10/movie/u/p/7.ts", onError, { onDemand: true });
    expect(onError).toHaveBeenCalledExactlyOnceWith(BLOCKED_STREAM);
    expect(video.getAttribute("src")).toBeNull();
  });
});

describe("hls.js engine", () => {
  beforeEach(() => {
    resetLibraries();
    forgetEngineCapabilities();
    libraryState.hlsSupported = true;
    vi.useFakeTimers();
  });
  afterEach(() => vi.useRealTimers());

  function start() {
    const video = document.createElement("video");
    const onError = vi.fn();
    const handle = createEngine(video, `${PANEL}/x/index.m3u8`, onError);
    return { video, onError, handle, hls: libraryState.hlsInstances[0] };
  }
  const fatal = (type: string, details = "") => ({ fatal: true, type, details });

  it("loads the source with the stream settings and reports its level", () => {
    const { video, handle, hls } = start();
    expect(handle.kind).toBe("hls");
    expect(hls.config).toEqual({
      lowLatencyMode: false,
      enableWorker: true,
      backBufferLength: 30,
      manifestLoadingMaxRetry: 4,
      levelLoadingMaxRetry: 4,
      fragLoadingMaxRetry: 6,
    });
    expect([hls.source, hls.media]).toEqual([`${PANEL}/x/index.m3u8`, video]);
    expect(handle.stats()).toEqual({ resolution: "", bitrate: "", net: "" });

    hls.levels = [{ width: 640, height: 360, bitrate: 800_000 }, { width: 1920, height: 1080, bitrate: 5_200_000 }];
    hls.currentLevel = 1;
    hls.bandwidthEstimate = 12_345_678;
    expect(handle.stats()).toEqual({ resolution: "1920x1080", bitrate: "5.2 Mbps", net: "12.3 Mb/s" });
    // The element's own size wins once it has a picture.
    Object.defineProperties(video, { videoWidth: { value: 1280 }, videoHeight: { value: 720 } });
    expect(handle.stats().resolution).toBe("1280x720");
    handle.destroy();
    expect(hls.destroyed).toBe(true);
  });

  it("reloads after 1, 2, 3 and 4 s and gives up at the fifth fatal network error", () => {
    const { onError, handle, hls } = start();
    for (const [n, wait] of [[1, 1_000], [2, 2_000], [3, 3_000], [4, 4_000]]) {
      hls.emit("hlsError", fatal("networkError"));
      vi.advanceTimersByTime(wait - 1);
      expect(hls.startLoads).toBe(n - 1); // just before the pause ends
      vi.advanceTimersByTime(1);
      expect(hls.startLoads).toBe(n);
    }
    expect(onError).not.toHaveBeenCalled();
    hls.emit("hlsError", fatal("networkError"));
    expect(onError).toHaveBeenCalledExactlyOnceWith("stream indisponibil");
    handle.destroy();
  });

  it("starts counting again once a fragment is buffered, and ignores errors that are not fatal", () => {
    const { onError, handle, hls } = start();
    for (let i = 0; i < 4; i++) {
      hls.emit("hlsError", fatal("networkError"));
      vi.runOnlyPendingTimers();
    }
    hls.emit("hlsFragBuffered");
    hls.emit("hlsError", { fatal: false, type: "networkError" });
    hls.emit("hlsError", fatal("networkError"));
    vi.advanceTimersByTime(1_000);
    expect(hls.startLoads).toBe(5);
    expect(onError).not.toHaveBeenCalled();
    handle.destroy();
  });

  it("recovers media errors twice, then reports them", () => {
    const { onError, handle, hls } = start();
    hls.emit("hlsError", fatal("mediaError"));
    hls.emit("hlsError", fatal("mediaError"));
    expect([hls.mediaRecoveries, onError.mock.calls.length]).toEqual([2, 0]);
    hls.emit("hlsError", fatal("mediaError"));
    expect(onError).toHaveBeenCalledExactlyOnceWith("eroare media");
    handle.destroy();
  });

  it.each([
    ["keySystemNoKeys", "keySystemNoKeys"],
    ["", "playback error"],
  ])("reports another fatal error by its details %j", (details, text) => {
    const { onError, handle, hls } = start();
    hls.emit("hlsError", fatal("otherError", details));
    expect(onError).toHaveBeenCalledExactlyOnceWith(text);
    handle.destroy();
  });

  it("does not reload a destroyed instance", () => {
    const { handle, hls } = start();
    hls.emit("hlsError", fatal("networkError"));
    handle.destroy();
    vi.advanceTimersByTime(10_000);
    expect(hls.startLoads).toBe(0);
  });
});

describe("pause while hidden", () => {
  let visibility: DocumentVisibilityState = "visible";
  beforeEach(() => {
    resetLibraries();
    forgetEngineCapabilities();
    Object.defineProperty(document, "visibilityState", { get: () => visibility, configurable: true });
  });
  afterEach(() => {
    visibility = "visible";
    delete (document as unknown as { visibilityState?: string }).visibilityState;
  });

  function playing() {
    const video = document.createElement("video");
    let paused = false;
    Object.defineProperty(video, "paused", { get: () => paused, configurable: true });
    video.play = vi.fn(async () => {
      paused = false;
    });
    video.pause = vi.fn(() => {
      paused = true;
    });
    const handle = createEngine(video, `${PANEL}/movie/u/p/7.mp4`);
    return { video, handle };
  }
  const setVisibility = (v: DocumentVisibilityState) => {
    visibility = v;
    document.dispatchEvent(new Event("visibilitychange"));
  };

  it("pauses every stream when the page hides and plays them all again on return", () => {
    const a = playing();
    const b = playing();
    b.handle.setPaused(true); // the user paused this one
    setVisibility("hidden");
    expect([a.handle.paused?.(), b.handle.paused?.()]).toEqual([true, true]);
    setVisibility("visible");
    expect([a.handle.paused?.(), b.handle.paused?.()]).toEqual([false, false]);
    a.handle.destroy();
    b.handle.destroy();
  });

  it("leaves a destroyed stream alone, and one broken handle does not stop the others", () => {
    const gone = playing();
    gone.handle.destroy();
    const broken = playing();
    broken.video.pause = () => {
      throw new Error("element gone");
    };
    const fine = playing();
    const pausesBefore = vi.mocked(gone.video.pause).mock.calls.length;
    setVisibility("hidden");
    expect(vi.mocked(gone.video.pause).mock.calls.length).toBe(pausesBefore);
    expect(fine.handle.paused?.()).toBe(true);
    setVisibility("visible");
    expect(fine.handle.paused?.()).toBe(false);
    broken.handle.destroy();
    fine.handle.destroy();
  });
});

describe("the external player", () => {
  afterEach(() => {
    delete (window as unknown as { mpvNative?: unknown }).mpvNative;
    vi.resetModules();
  });

  const bridge = () => ({
    available: true,
    play: vi.fn(async () => true),
    stop: vi.fn(async () => true),
    stats: vi.fn(async () => ({ resolution: "", bitrate: "", net: "" })),
    pause: vi.fn(async () => undefined),
    seek: vi.fn(async () => undefined),
  });

  it("is chosen when the bridge reports it available as the module loads", async () => {
    const mpv = bridge();
    (window as unknown as { mpvNative: unknown }).mpvNative = mpv;
    vi.resetModules();
    const fresh = await import("./urlFlux");
    const video = document.createElement("video");
    const handle = fresh.createEngine(video, `${PANEL}/live/u/p/1.ts`);
    expect(mpv.play).toHaveBeenCalledWith(`${PANEL}/live/u/p/1.ts`);
    expect(video.style.visibility).toBe("hidden");
    expect(video.getAttribute("src")).toBeNull();
    handle.destroy();
  });

  it("is never chosen when the bridge appears later, or says unavailable", async () => {
    vi.resetModules();
    const fresh = await import("./urlFlux");
    const late = bridge();
    (window as unknown as { mpvNative: unknown }).mpvNative = late;
    const handle = fresh.createEngine(document.createElement("video"), `${PANEL}/movie/u/p/7.mp4`);
    expect(late.play).not.toHaveBeenCalled();
    handle.destroy();

    const off = { ...bridge(), available: false };
    (window as unknown as { mpvNative: unknown }).mpvNative = off;
    vi.resetModules();
    const again = await import("./urlFlux");
    again.createEngine(document.createElement("video"), `${PANEL}/movie/u/p/7.mp4`).destroy();
    expect(off.play).not.toHaveBeenCalled();
  });
});
