import { emptyStats } from "./format";
import type { EngineHandle, EngineStats, PlaybackPosition } from "./types";

/** The page bridge's external player, `window.mpvNative`. */
export interface MpvNative {
  available: boolean;
  play(url: string, live?: boolean): Promise<unknown>;
  stop(): Promise<unknown>;
  stats(): Promise<EngineStats>;
  pause(): Promise<unknown>;
  setPaused?: (paused: boolean) => Promise<unknown>;
  position?: () => Promise<PlaybackPosition>;
  seek(secs: number, absolute: boolean): Promise<unknown>;
  /** The external player's own on-screen controller: "auto" or "never". */
  osc?: (mode: string) => Promise<unknown>;
  /** 0 to 100. */
  volume?: (value: number) => Promise<unknown>;
  /** Events of the external player ("loaded", "ended", "error", "activity"); returns the unsubscribe. */
  onEvent?: (callback: (event: MpvEvent) => void) => () => void;
}

/** One "mpv-event" as the bridge hands it on. */
export interface MpvEvent {
  type?: string;
  text?: string;
  [key: string]: unknown;
}

export const MPV_POLL_MS = 500;

export function mpvNative(): MpvNative | undefined {
  const bridge = (globalThis as { mpvNative?: MpvNative }).mpvNative;
  return bridge && typeof bridge === "object" ? bridge : undefined;
}

function quiet(call: () => unknown): void {
  try {
    const pending = call() as Promise<unknown> | undefined;
    if (pending && typeof pending.catch === "function") pending.catch(() => undefined);
  } catch {
    // the host answers for itself
  }
}

/** The external player draws in its own window; the element only keeps the place. */
export function startMpvEngine(video: HTMLVideoElement, url: string, bridge: MpvNative): EngineHandle {
  let stats = emptyStats();
  let position: PlaybackPosition = { position: 0, duration: 0 };
  let paused = false;
  video.style.visibility = "hidden";
  const poll = setInterval(() => {
    void (async () => {
      try {
        stats = await bridge.stats();
      } catch {
        // keep the last values
      }
      if (typeof bridge.position === "function") {
        try {
          position = await bridge.position();
        } catch {
          // as above
        }
      }
    })();
  }, MPV_POLL_MS);
  // No live flag: the bridge works that out itself.
  quiet(() => bridge.play(url));
  return {
    kind: "native",
    stats: () => stats,
    position: () => position,
    seek: (secs, absolute) => quiet(() => bridge.seek(secs, Boolean(absolute))),
    togglePause: () => {
      quiet(() => bridge.pause());
      paused = !paused;
    },
    setPaused: (p) => {
      quiet(() => (typeof bridge.setPaused === "function" ? bridge.setPaused(p) : bridge.pause()));
      paused = p;
    },
    paused: () => paused,
    destroy: () => {
      clearInterval(poll);
      quiet(() => bridge.stop());
      video.style.visibility = "";
    },
  };
}
