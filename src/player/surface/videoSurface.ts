// The page's one video element, lent to whichever screen shows video: a box
// laid over the owner's placeholder, and the stream that plays in it.
import { isSafeMediaUrl } from "../../core/guard";
import { fitFor } from "../../core/stores/playbackPrefs";
import { createEngine, planEngine, type PlayOptions } from "../../platform/urlFlux";
import type { EngineErrorCallback, EngineHandle } from "../engines/types";
import { noteFrame, startWatchdog, stopWatchdog, watchVideo } from "./stallWatchdog";

export type SurfaceAspect = "fit" | "fill" | "zoom" | "cover";

export interface ClaimOptions {
  aspect?: SurfaceAspect;
  muted?: boolean;
  /** Stacking order of the box; the player passes 55. */
  layer?: number;
}

export const DEFAULT_LAYER = 5;
export const EXPANDED_LAYER = 55;
export const TRACK_MS = 250;

let box: HTMLDivElement | null = null;
let video: HTMLVideoElement | null = null;
let placeholder: Element | null = null;
let lastKey = "";
let trackTimer: ReturnType<typeof setInterval> | undefined;
let owner: unknown = null;
let releaseTimer: ReturnType<typeof setTimeout> | undefined;
let aspect: SurfaceAspect = "fit";
let handle: EngineHandle | null = null;
let streamUrl = "";
let streamOptions: PlayOptions = {};
let onErrorNow: EngineErrorCallback | null = null;

function ensureSurface(): HTMLVideoElement {
  if (video && box) return video;
  // Neither the box nor the element paints a background: the black around
  // and before the picture is the owner's (the preview's black pane, the
  // page while the player is open). WebKit composes the video's layer on
  // every frame, and every layer under it that the frame covers with it:
  // a black box and a black element cost a full-window black layer each,
  // 25 times a second, under a picture that hides them.
  box = document.createElement("div");
  Object.assign(box.style, {
    position: "fixed",
    left: "0px",
    top: "0px",
    width: "0px",
    height: "0px",
    display: "none",
    pointerEvents: "none",
    overflow: "hidden",
  });
  video = document.createElement("video");
  video.autoplay = true;
  video.setAttribute("playsinline", "");
  Object.assign(video.style, { width: "100%", height: "100%" });
  video.addEventListener("loadedmetadata", applyAspect);
  video.addEventListener("resize", applyAspect);
  video.addEventListener("timeupdate", noteFrame);
  box.appendChild(video);
  document.body.appendChild(box);
  watchVideo(video);
  return video;
}

function applyAspect(): void {
  if (!video) return;
  const vw = video.videoWidth || 0;
  const vh = video.videoHeight || 0;
  const fit = fitFor(aspect === "cover" ? "zoom" : aspect, vw, vh);
  if (fit !== "fill") {
    video.style.objectFit = fit;
    video.style.transform = "";
    return;
  }
  // Stretch by transform: object-fit "fill" is not honoured by every TV engine.
  video.style.objectFit = "contain";
  const rect = box?.getBoundingClientRect();
  if (!rect || !rect.width || !rect.height || !vw || !vh) {
    video.style.transform = "";
    return;
  }
  const s = rect.width / rect.height / (vw / vh);
  if (s > 1.001) video.style.transform = `scaleX(${s})`;
  else if (s < 0.999) video.style.transform = `scaleY(${1 / s})`;
  else video.style.transform = "";
}

function place(): void {
  if (!box || !placeholder || !placeholder.isConnected) return;
  const r = placeholder.getBoundingClientRect();
  if (r.width < 1 || r.height < 1) return;
  const [left, top, width, height] = [r.left, r.top, r.width, r.height].map(Math.round);
  const key = [left, top, width, height].join(",");
  if (key === lastKey && box.style.display !== "none") return;
  lastKey = key;
  Object.assign(box.style, { left: `${left}px`, top: `${top}px`, width: `${width}px`, height: `${height}px`, display: "block" });
  applyAspect();
}

function startTracking(): void {
  if (trackTimer !== undefined) return;
  trackTimer = setInterval(place, TRACK_MS);
  window.addEventListener("resize", place);
}

function stopTracking(): void {
  if (trackTimer !== undefined) clearInterval(trackTimer);
  trackTimer = undefined;
  window.removeEventListener("resize", place);
}

function hideSurface(): void {
  placeholder = null;
  lastKey = "";
  stopTracking();
  if (box) box.style.display = "none";
}

function cancelRelease(): void {
  if (releaseTimer !== undefined) clearTimeout(releaseTimer);
  releaseTimer = undefined;
}

export function surfaceVideo(): HTMLVideoElement {
  return ensureSurface();
}

export function claimSurface(newOwner: unknown, holder: Element, options: ClaimOptions = {}): HTMLVideoElement {
  cancelRelease();
  owner = newOwner;
  const v = ensureSurface();
  aspect = options.aspect ?? "fit";
  applyAspect();
  v.muted = options.muted === true;
  box!.style.zIndex = String(options.layer ?? DEFAULT_LAYER);
  placeholder = holder;
  lastKey = "";
  place();
  startTracking();
  return v;
}

// Deferred by one turn, so that the next screen can claim in the same turn
// and take over the running stream.
export function releaseSurface(oldOwner: unknown): void {
  if (owner === null || oldOwner !== owner) return;
  cancelRelease();
  releaseTimer = setTimeout(() => {
    releaseTimer = undefined;
    if (owner !== oldOwner) return;
    owner = null;
    hideSurface();
    stopStream();
  }, 0);
}

export function dropSurface(): void {
  cancelRelease();
  owner = null;
  hideSurface();
  stopStream();
}

export function expandSurface(layer = EXPANDED_LAYER): void {
  if (!box || box.style.display === "none") return;
  placeholder = null;
  lastKey = "";
  Object.assign(box.style, {
    zIndex: String(layer),
    left: "0px",
    top: "0px",
    width: `${window.innerWidth}px`,
    height: `${window.innerHeight}px`,
  });
}

export function setSurfaceAspect(mode: SurfaceAspect): void {
  aspect = mode;
  applyAspect();
}

export function currentStreamUrl(): string {
  return streamUrl;
}

export function currentOwner(): unknown {
  return owner;
}

// Swapping the address in place only suits the plain element engine, and
// only for an address the guard lets through that this engine would also be
// chosen for; anything else needs the full engine start.
function swapTarget(v: HTMLVideoElement, url: string, options: PlayOptions): string | null {
  if (!isSafeMediaUrl(url)) return null;
  const plan = planEngine(v, url, options);
  return plan.choice === "nativ" ? plan.url : null;
}

/** `options.onDemand`: a film, an episode or a catch-up programme, not a live channel. */
export function playStream(url: string, onError?: EngineErrorCallback | null, options: PlayOptions = {}): EngineHandle | null {
  const v = ensureSurface();
  onErrorNow = onError ?? null;
  if (!url) {
    stopStream();
    return null;
  }
  if (url === streamUrl && handle) return handle;
  if (handle?.swap) {
    const target = swapTarget(v, url, options);
    if (target !== null) {
      try {
        streamUrl = url;
        streamOptions = options;
        handle.swap(target);
        startWatchdog();
        return handle;
      } catch {
        // fall through to a fresh engine
      }
    }
  }
  if (handle) {
    try {
      handle.destroy();
    } catch {
      // the new engine replaces it either way
    }
    handle = null;
  }
  streamUrl = url;
  streamOptions = options;
  handle = createEngine(v, url, (message) => onErrorNow?.(message), options);
  startWatchdog();
  return handle;
}

export function stopStream(): void {
  if (handle) {
    try {
      handle.destroy();
    } catch {
      // stopping must always succeed
    }
  }
  handle = null;
  streamUrl = "";
  streamOptions = {};
  onErrorNow = null;
  stopWatchdog();
}

/** The player's Retry: the same address from scratch. */
export function restartStream(onError?: EngineErrorCallback | null): EngineHandle | null {
  if (!streamUrl) return null;
  const [url, options] = [streamUrl, streamOptions];
  stopStream();
  return playStream(url, onError, options);
}
