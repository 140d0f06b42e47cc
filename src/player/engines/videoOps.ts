import { elementPosition } from "./format";
import type { EngineHandle } from "./types";

// A refused play() is an autoplay refusal; the user can still press play.
export function playQuietly(video: HTMLVideoElement): void {
  try {
    const pending = video.play() as Promise<void> | undefined;
    if (pending && typeof pending.catch === "function") pending.catch(() => undefined);
  } catch {
    // same as a refused promise
  }
}

/** The playback controls every engine on the video element shares. */
export function videoElementOps(video: HTMLVideoElement): Pick<EngineHandle, "position" | "seek" | "togglePause" | "setPaused" | "paused"> {
  return {
    position: () => elementPosition(video),
    seek: (secs, absolute) => {
      try {
        video.currentTime = absolute ? secs : (Number(video.currentTime) || 0) + secs;
      } catch {
        // not seekable yet
      }
    },
    togglePause: () => {
      if (video.paused) playQuietly(video);
      else video.pause();
    },
    setPaused: (p) => {
      if (p) video.pause();
      else playQuietly(video);
    },
    paused: () => video.paused,
  };
}
