// Test page: the shared video surface and the engines in a real browser,
// served under the program's content security policy.
import type { EngineHandle, EngineStats, PlaybackPosition } from "../../../src/platform/urlFlux";
import Hls from "hls.js";
import { listTracks, selectTrack, type Track } from "../../../src/player/avplay";
import {
  claimSurface,
  currentStreamUrl,
  expandSurface,
  onStallState,
  playStream,
  releaseSurface,
  stopStream,
  restartStream,
  surfaceVideo,
  type StallState,
} from "../../../src/player/surface";

export interface PlaybackPage {
  /** Lines the engine choice wrote to the (stand-in) host log. */
  log: string[];
  errors: string[];
  cspViolations: string[];
  stallStates: StallState[];
  restarts: number;
  /** Takes native HLS away, as in a webview without it. */
  withoutNativeHls(): void;
  /** Runs as webOS, where the stall watchdog is on, and restarts a dead stream as the player's Retry does. */
  watchStalls(): void;
  start(url: string): { kind: string };
  position(): PlaybackPosition;
  stats(): EngineStats;
  streamUrl(): string;
  audioTracks(): { language: string; label: string; enabled: boolean }[];
  stop(): void;
  /** The Live TV preview's claim: muted, behind the interface. */
  preview(url: string): { kind: string };
  /**
   * In one turn, as the Live TV screen opens the player: the preview lets go,
   * the surface fills the window and the player claims it and asks for `url`.
   * Answers whether the player got the preview's own handle.
   */
  openPlayer(url: string, releaseOnly?: boolean): { sameHandle: boolean };
  /** The element's audio and subtitle tracks as the track dialog lists them. */
  tracks(): Track[];
  selectTrack(type: string, index: number): void;
  /** Cue texts of the showing subtitle track. */
  cueTexts(): string[];
  /** The audio renditions of the hls.js instance the engine made, if any. */
  hlsAudioTracks(): { name: string; lang: string }[] | null;
  hlsAudioTrack(): number;
  setHlsAudioTrack(index: number): void;
}

declare global {
  interface Window {
    playback: PlaybackPage;
  }
}

const log: string[] = [];
const errors: string[] = [];
const cspViolations: string[] = [];
const stallStates: StallState[] = [];
let handle: EngineHandle | null = null;
let lastHls: Hls | null = null;

// The engine keeps its hls.js instance to itself; catching it as it loads
// lets the page reach the master playlist's renditions.
const loadSource = Hls.prototype.loadSource;
Hls.prototype.loadSource = function (this: Hls, url: string) {
  lastHls = this;
  return loadSource.call(this, url);
};

// Only the log of the host bridge; the page has no host otherwise.
(window as unknown as { appNative: unknown }).appNative = { available: true, log: (m: string) => void log.push(m) };
document.addEventListener("securitypolicyviolation", (e) => cspViolations.push(`${e.effectiveDirective} ${e.blockedURI}`));

const onError = (message: string) => void errors.push(message);

window.playback = {
  log,
  errors,
  cspViolations,
  stallStates,
  restarts: 0,
  withoutNativeHls() {
    const original = HTMLMediaElement.prototype.canPlayType;
    HTMLMediaElement.prototype.canPlayType = function (type: string) {
      return /mpegurl/i.test(type) ? "" : original.call(this, type);
    };
  },
  watchStalls() {
    (window as unknown as { webOS: unknown }).webOS = {};
    onStallState((state) => {
      stallStates.push(state);
      if (state === "mort") {
        window.playback.restarts += 1;
        handle = restartStream(onError);
      }
    });
  },
  start(url) {
    claimSurface("test", document.getElementById("slot")!, { muted: true });
    handle = playStream(url, onError);
    return { kind: handle?.kind ?? "" };
  },
  position: () => handle?.position() ?? { position: 0, duration: 0 },
  stats: () => handle?.stats() ?? { resolution: "", bitrate: "", net: "" },
  streamUrl: currentStreamUrl,
  audioTracks() {
    const list = (surfaceVideo() as HTMLVideoElement & { audioTracks?: ArrayLike<{ language: string; label: string; enabled: boolean }> }).audioTracks;
    return Array.from(list ?? [], (t) => ({ language: t.language, label: t.label, enabled: t.enabled }));
  },
  stop() {
    stopStream();
    handle = null;
  },
  preview(url) {
    claimSurface("preview", document.getElementById("slot")!, { muted: true });
    handle = playStream(url, onError);
    return { kind: handle?.kind ?? "" };
  },
  openPlayer(url, releaseOnly = false) {
    const before = handle;
    releaseSurface("preview");
    if (releaseOnly) return { sameHandle: false };
    expandSurface();
    claimSurface("player", document.getElementById("player")!, { muted: true, layer: 55 });
    handle = playStream(url, onError);
    return { sameHandle: handle !== null && handle === before };
  },
  tracks: () => listTracks(surfaceVideo()),
  selectTrack: (type, index) => selectTrack(surfaceVideo(), type, index),
  cueTexts() {
    const showing = Array.from(surfaceVideo().textTracks).find((t) => t.mode === "showing");
    return Array.from(showing?.cues ?? [], (c) => (c as VTTCue).text);
  },
  hlsAudioTracks: () => (lastHls ? lastHls.audioTracks.map((t) => ({ name: t.name, lang: t.lang ?? "" })) : null),
  hlsAudioTrack: () => lastHls?.audioTrack ?? -1,
  setHlsAudioTrack(index) {
    if (lastHls) lastHls.audioTrack = index;
  },
};
document.documentElement.dataset.ready = "1";
