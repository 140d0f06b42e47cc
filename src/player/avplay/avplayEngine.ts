// Samsung AVPlay: decodes in a video plane beneath the page, so the engine
// keeps that plane over the placeholder and clears the page above it.
import { isSafeMediaUrl } from "../../core/guard";
import { isAnamorphicSd } from "../../core/stores/playbackPrefs";
import { resolutionText } from "../engines/format";
import { PLAYBACK_ERROR, type EngineHandle, type EngineStats, type PlaybackPosition } from "../engines/types";
import { avPlayApi, parseExtraInfo, type AvPlayApi } from "./avplayApi";

export interface AvPlayCallbacks {
  onError: (message: string) => void;
  onEnded: () => void;
  onReady: () => void;
}

/** AVPlay places its plane in a fixed 1920 × 1080 space, whatever the page size. */
export const AVPLAY_WIDTH = 1920;
export const AVPLAY_HEIGHT = 1080;

// Adaptive streams start at their lowest bitrate, so the picture comes up fast.
const ADAPTIVE_INFO = "BITRATES=|STARTBITRATE=LOWEST";

export interface DisplayRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export function displayRectOf(el: Element): DisplayRect {
  try {
    const sx = AVPLAY_WIDTH / (window.innerWidth || AVPLAY_WIDTH);
    const sy = AVPLAY_HEIGHT / (window.innerHeight || AVPLAY_HEIGHT);
    const r = el.getBoundingClientRect();
    const rect = {
      x: Math.round(r.left * sx),
      y: Math.round(r.top * sy),
      width: Math.max(1, Math.round(r.width * sx)),
      height: Math.max(1, Math.round(r.height * sy)),
    };
    if (![rect.x, rect.y, rect.width, rect.height].every(Number.isFinite)) throw new Error("rectangle");
    return rect;
  } catch {
    return { x: 0, y: 0, width: AVPLAY_WIDTH, height: AVPLAY_HEIGHT };
  }
}

// Inline background colours as they were before the page went transparent.
const savedBackgrounds = new Map<HTMLElement, string>();

/** The picture shows only through transparent layers: the placeholder, its ancestors, body and root. */
export function makePageTransparent(placeholder: HTMLElement): void {
  const layers: HTMLElement[] = [];
  for (let el: HTMLElement | null = placeholder; el; el = el.parentElement) layers.push(el);
  layers.push(document.body, document.documentElement);
  for (const el of layers) {
    if (!el) continue;
    if (!savedBackgrounds.has(el)) savedBackgrounds.set(el, el.style.backgroundColor);
    el.style.backgroundColor = "transparent";
  }
}

export function restorePageBackgrounds(): void {
  for (const [el, colour] of savedBackgrounds) el.style.backgroundColor = colour;
  savedBackgrounds.clear();
}

export interface VideoInfo {
  width: number;
  height: number;
  resolution: string;
  bitrate: string;
}

const NO_VIDEO_INFO: VideoInfo = { width: 0, height: 0, resolution: "", bitrate: "" };

function num(v: unknown): number {
  return Number(v) || 0;
}

/** Picture size and bitrate of the playing stream's video track. */
export function readVideoInfo(api: AvPlayApi): VideoInfo {
  try {
    const video = (api.getCurrentStreamInfo() ?? []).find((s) => s.type === "VIDEO");
    if (!video) return NO_VIDEO_INFO;
    const extra = parseExtraInfo(video.extra_info);
    const width = num(extra.Width);
    const height = num(extra.Height);
    const bitRate = num(extra.Bit_rate);
    return {
      width,
      height,
      resolution: resolutionText(width, height),
      bitrate: bitRate > 0 ? (bitRate / 1_000_000).toFixed(1) + " Mbps" : "",
    };
  } catch {
    return NO_VIDEO_INFO;
  }
}

function quietly(step: () => void): void {
  try {
    step();
  } catch {
    // optional step; playback goes on without it
  }
}

function setRect(api: AvPlayApi, placeholder: HTMLElement): void {
  const r = displayRectOf(placeholder);
  api.setDisplayRect(r.x, r.y, r.width, r.height);
}

/**
 * Opens `url` in AVPlay over `placeholder`. Null when AVPlay is missing, the
 * address is refused or the open fails: the caller then plays it on the page's
 * own engines, which report a refused address to the viewer.
 */
export function createAvPlay(placeholder: HTMLElement, url: string, callbacks: AvPlayCallbacks): EngineHandle | null {
  const api = avPlayApi();
  if (!api) return null;
  // AVPlay fetches from the TV itself: an internal address must not reach it.
  if (!isSafeMediaUrl(url)) return null;

  let destroyed = false;
  let live = true;
  let stats: EngineStats = { resolution: "", bitrate: "", net: "" };
  // A torn-down player must not report on the stream that replaced it.
  const fail = (line: string, err: unknown) => {
    if (destroyed) return;
    console.error(line, err);
    callbacks.onError(PLAYBACK_ERROR);
  };
  const storeVideoInfo = () => {
    const info = readVideoInfo(api);
    stats = { resolution: info.resolution, bitrate: info.bitrate, net: "" };
    return info;
  };

  const onPrepared = () => {
    if (destroyed) return;
    try {
      makePageTransparent(placeholder);
      const duration = Number(api.getDuration());
      live = !(Number.isFinite(duration) && duration > 0);
      const info = storeVideoInfo();
      api.setDisplayMethod(isAnamorphicSd(info.width, info.height) ? "PLAYER_DISPLAY_MODE_FULL_SCREEN" : "PLAYER_DISPLAY_MODE_LETTER_BOX");
      api.play();
      callbacks.onReady();
    } catch (err) {
      fail("[avplay] play failed", err);
    }
  };

  try {
    api.open(url);
    quietly(() => api.setStreamingProperty("ADAPTIVE_INFO", ADAPTIVE_INFO));
    setRect(api, placeholder);
    quietly(() => api.setSilentSubtitle(false));
    api.setListener({
      onstreamcompleted: () => {
        if (!destroyed) callbacks.onEnded();
      },
      onerror: (err) => fail("[avplay] error", err),
      onbufferingstart: () => undefined,
      onbufferingcomplete: () => undefined,
    });
    api.prepareAsync(onPrepared, (err) => fail("[avplay] prepare failed", err));
  } catch (err) {
    console.error("[avplay] open failed, cad pe motorul pe <video>", err);
    quietly(() => api.close());
    restorePageBackgrounds();
    return null;
  }

  const state = () => String(api.getState());

  return {
    kind: "avplay",
    stats: () => {
      if (destroyed) return stats;
      storeVideoInfo();
      // The player screen polls this, so the plane follows its placeholder.
      quietly(() => setRect(api, placeholder));
      return stats;
    },
    position: (): PlaybackPosition => {
      if (destroyed) return { position: 0, duration: 0 };
      try {
        const position = Number(api.getCurrentTime()) / 1000;
        const duration = live ? 0 : Number(api.getDuration()) / 1000;
        const counted = (v: number) => (Number.isFinite(v) && v > 0 ? v : 0);
        return { position: counted(position), duration: counted(duration) };
      } catch {
        return { position: 0, duration: 0 };
      }
    },
    seek: (secs, absolute) => {
      if (destroyed || live) return;
      quietly(() => {
        const target = absolute ? secs : (Number(api.getCurrentTime()) || 0) / 1000 + secs;
        if (!Number.isFinite(target)) return;
        api.seekTo(Math.max(0, Math.round(target * 1000)), () => undefined, () => undefined);
      });
    },
    togglePause: () => {
      if (destroyed) return;
      quietly(() => {
        if (state() === "PAUSED") api.play();
        else api.pause();
      });
    },
    paused: () => {
      if (destroyed) return false;
      try {
        return state() === "PAUSED";
      } catch {
        return false;
      }
    },
    setPaused: (p) => {
      if (destroyed) return;
      quietly(() => {
        const s = state();
        if (p && s === "PLAYING") api.pause();
        else if (!p && s === "PAUSED") api.play();
      });
    },
    destroy: () => {
      // AVPlay is one player per TV: a second close would end the next stream.
      if (destroyed) return;
      destroyed = true;
      quietly(() => {
        const s = state();
        if (s === "PLAYING" || s === "PAUSED") api.stop();
      });
      quietly(() => api.close());
      restorePageBackgrounds();
    },
  };
}
