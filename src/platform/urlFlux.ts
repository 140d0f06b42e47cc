// From a stream address to a playing engine on the shared video element.
import Hls from "hls.js";
import mpegts from "mpegts.js";
import { isSafeMediaUrl } from "../core/guard";
import { appNative } from "../core/net/bridge";
import { isFilmFileUrl, relayedFilmUrl } from "../core/net/filmRelay";
import { startHlsEngine } from "../player/engines/hlsEngine";
import { startMpegtsEngine } from "../player/engines/mpegtsEngine";
import { mpvNative, startMpvEngine } from "../player/engines/mpvEngine";
import { startNativeEngine } from "../player/engines/nativeEngine";
import { refusedHandle } from "../player/engines/refusedHandle";
import type { EngineErrorCallback, EngineHandle } from "../player/engines/types";
import { probeBlobWorkers } from "../player/engines/workerPolicy";
import { platformId } from "./platformId";

export type { EngineHandle, EngineStats, PlaybackPosition } from "../player/engines/types";

export type EngineChoice = "nativ" | "mpv" | "mpegts" | "hls";

export interface EngineCapabilities {
  mpv: boolean;
  mseLive: boolean;
  hlsSuportat: boolean;
  hlsNativ: boolean;
  /**
   * The element plays MPEG-TS itself, although its canPlayType answers ""
   * for it: WebKit over GStreamer (WebKitGTK, WPE), the desktop program's
   * webview among them.
   */
  tsNativ: boolean;
}

export const BLOCKED_STREAM = "Flux blocat: adresa duce in reteaua locala, nu la un server de streaming.";

const ENDS_TS = /\.ts(?:\?|$)/i;
const ENDS_M3U8 = /\.m3u8(?:\?|$)/i;
const LIVE_TS = /\/live\/.+\.ts(?:\?|$)/i;
const FIRST_TS_ENDING = /\.ts(?=\?|$)/i;

export function isHlsUrl(url: string): boolean {
  return !ENDS_TS.test(url) && (ENDS_M3U8.test(url) || /\/tkn\//i.test(url) || /\/live\//i.test(url));
}

// "/live/" is matched case-sensitively here on purpose: an upper-case panel
// path without an extension is treated as HLS only.
export function isTsUrl(url: string): boolean {
  return !ENDS_M3U8.test(url) && (ENDS_TS.test(url) || url.includes("/live/"));
}

export function isLiveTsUrl(url: string): boolean {
  return LIVE_TS.test(url);
}

/** A panel's live TS address as its HLS twin; the query stays. */
export function liveTsToM3u8(url: string): string {
  return isLiveTsUrl(url) ? url.replace(FIRST_TS_ENDING, ".m3u8") : url;
}

const APPLE_DEVICES = ["Macintosh", "Mac OS X", "iPhone", "iPad", "iPod"];
const NOT_SAFARI = ["Chrome", "Chromium", "Edg/"];

/** Safari's engine: plays panel HLS natively, but not MSE-fed live TS well. */
export function esteWebKitApple(userAgent: string): boolean {
  const ua = String(userAgent ?? "");
  if (!APPLE_DEVICES.some((d) => ua.includes(d))) return false;
  return ua.includes("AppleWebKit") && !NOT_SAFARI.some((b) => ua.includes(b));
}

/**
 * WebKit on GStreamer: WebKit's and Safari's marks without Chromium's,
 * on no Apple device.
 */
export function esteWebKitGStreamer(userAgent: string): boolean {
  const ua = String(userAgent ?? "");
  if (APPLE_DEVICES.some((d) => ua.includes(d)) || ua.includes("Android")) return false;
  return ua.includes("AppleWebKit") && ua.includes("Safari/") && !NOT_SAFARI.some((b) => ua.includes(b));
}

export function chooseEngine(url: string, platform: string, caps: EngineCapabilities): EngineChoice {
  if (platform === "tizen" || platform === "webos") return "nativ";
  if (caps.mpv) return "mpv";
  // mpegts.js fetches the stream from the page, under CORS, which IPTV
  // servers rarely answer; the element loads media with no CORS check,
  // so where it plays TS itself every TS plays, MPEG-2 video and MP2
  // audio included, which Media Source cannot take.
  if (isTsUrl(url) && caps.tsNativ) return "nativ";
  if (isTsUrl(url) && caps.mseLive) return "mpegts";
  if (isHlsUrl(url) && caps.hlsSuportat && !caps.hlsNativ) return "hls";
  return "nativ";
}

// Read once: the bridge script runs before the page's own scripts.
const MPV_AVAILABLE = mpvNative()?.available === true;

probeBlobWorkers();

function safely(read: () => boolean): boolean {
  try {
    return read();
  } catch {
    return false;
  }
}

// What the page's engines can do does not change while it runs, and asking
// is slow in WebKitGTK (mpegts.js builds media elements to probe codecs):
// some 12 ms on every channel switch before anything was fetched.
let capabilities: EngineCapabilities | null = null;

export function engineCapabilities(video: HTMLVideoElement): EngineCapabilities {
  capabilities ??= {
    mpv: MPV_AVAILABLE,
    mseLive: safely(() => mpegts.getFeatureList().mseLivePlayback === true),
    hlsSuportat: safely(() => Hls.isSupported()),
    hlsNativ: safely(() => video.canPlayType("application/vnd.apple.mpegurl") !== ""),
    tsNativ: safely(() => esteWebKitGStreamer(navigator.userAgent)),
  };
  return capabilities;
}

/** For tests, whose stand-in libraries change what they report between cases. */
export function forgetEngineCapabilities(): void {
  capabilities = null;
}

export interface EnginePlan {
  choice: EngineChoice;
  /** The address the engine is given, after the Apple rewrite and the host's film relay. */
  url: string;
  /** The stream's own address the engine plays, after the Apple rewrite. */
  stream: string;
  hlsNativ: boolean;
}

export interface PlayOptions {
  /** A film, an episode or a catch-up programme: it has a length and is read by byte ranges. */
  onDemand?: boolean;
}

/** The choice and final address for `url`, with no side effect. */
export function planEngine(video: HTMLVideoElement, url: string, options: PlayOptions = {}): EnginePlan {
  const caps = engineCapabilities(video);
  const platform = platformId();
  let choice = chooseEngine(url, platform, caps);
  let finalUrl = url;
  const agent = typeof navigator === "undefined" ? "" : navigator.userAgent;
  if (choice === "mpegts" && caps.hlsNativ && esteWebKitApple(agent)) {
    const rewritten = liveTsToM3u8(url);
    if (rewritten !== url) {
      finalUrl = rewritten;
      choice = chooseEngine(finalUrl, platform, caps);
    }
  }
  // The element reads films through the host's relay where there is one;
  // HLS (a playlist whose segment addresses are relative to it) and live
  // channels keep their own address.
  const film = choice === "nativ" && !isHlsUrl(finalUrl) && (options.onDemand === true || isFilmFileUrl(finalUrl));
  return { choice, url: film ? relayedFilmUrl(finalUrl) : finalUrl, stream: finalUrl, hlsNativ: caps.hlsNativ };
}

function streamKind(url: string): string {
  if (ENDS_M3U8.test(url)) return "m3u8";
  if (ENDS_TS.test(url)) return "ts";
  return "alt";
}

function logChoice(plan: EnginePlan): void {
  try {
    const pending = appNative()?.log(`motor: ${plan.choice} hlsNativ=${plan.hlsNativ} hardware=false flux=${streamKind(plan.stream)}`);
    if (pending && typeof pending.catch === "function") pending.catch(() => undefined);
  } catch {
    // the log is a diagnosis aid only
  }
}

// Handles that follow the page's visibility, each with its "resume" mark.
const registered = new Map<EngineHandle, boolean>();
let visibilityListening = false;

function onVisibilityChange(): void {
  const hidden = document.visibilityState === "hidden";
  for (const [handle, marked] of registered) {
    try {
      if (hidden) {
        // Also a stream the user paused: it starts again on return.
        registered.set(handle, true);
        handle.setPaused(true);
      } else if (marked) {
        registered.set(handle, false);
        handle.setPaused(false);
      }
    } catch {
      // one broken handle must not keep the others playing in the background
    }
  }
}

function register(handle: EngineHandle): EngineHandle {
  registered.set(handle, false);
  if (!visibilityListening) {
    visibilityListening = true;
    document.addEventListener("visibilitychange", onVisibilityChange);
  }
  const destroy = handle.destroy;
  handle.destroy = () => {
    registered.delete(handle);
    destroy();
  };
  return handle;
}

export function createEngine(video: HTMLVideoElement, url: string, onError?: EngineErrorCallback, options: PlayOptions = {}): EngineHandle {
  if (!isSafeMediaUrl(url)) {
    onError?.(BLOCKED_STREAM);
    return refusedHandle();
  }
  const plan = planEngine(video, url, options);
  logChoice(plan);
  switch (plan.choice) {
    case "mpv": {
      const bridge = mpvNative();
      if (bridge) return startMpvEngine(video, plan.url, bridge);
      return register(startNativeEngine(video, plan.url, onError));
    }
    case "mpegts":
      return register(startMpegtsEngine(video, plan.url, onError));
    case "hls":
      return register(startHlsEngine(video, plan.url, onError));
    default:
      return register(startNativeEngine(video, plan.url, onError));
  }
}
