// Test page: the shared video surface and the engines in a real browser,
// served under the program's content security policy.
import type { EngineHandle, EngineStats, PlaybackPosition } from "../../../src/platform/urlFlux";
import { claimSurface, currentStreamUrl, onStallState, playStream, stopStream, restartStream, surfaceVideo, type StallState } from "../../../src/player/surface";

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
};
document.documentElement.dataset.ready = "1";
