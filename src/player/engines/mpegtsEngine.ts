import mpegts from "mpegts.js";
import { elementResolution } from "./format";
import { blobWorkersAllowed } from "./workerPolicy";
import { playQuietly, videoElementOps } from "./videoOps";
import { PLAYBACK_ERROR, type EngineErrorCallback, type EngineHandle } from "./types";

export function mpegtsConfig() {
  return {
    // Transmuxing in a worker only where the page lets blob: workers run; an
    // inline worker the CSP refuses would leave the stream silent.
    enableWorker: blobWorkersAllowed(),
    enableStashBuffer: false,
    stashInitialSize: 128,
  };
}

/** mpegts.js over MSE, for live TS that the element cannot play itself. */
export function startMpegtsEngine(video: HTMLVideoElement, url: string, onError?: EngineErrorCallback): EngineHandle {
  const player = mpegts.createPlayer({ type: "mse", isLive: true, url }, mpegtsConfig());
  player.on(mpegts.Events.ERROR, (type: unknown, detail: unknown) => {
    console.error("[mpegts] error", type, detail);
    onError?.(PLAYBACK_ERROR);
  });
  player.attachMediaElement(video);
  player.load();
  try {
    const pending = player.play() as Promise<void> | void;
    if (pending && typeof pending.catch === "function") pending.catch(() => undefined);
  } catch {
    playQuietly(video);
  }
  return {
    kind: "native",
    stats: () => ({ resolution: elementResolution(video), bitrate: "", net: "" }),
    ...videoElementOps(video),
    destroy: () => {
      for (const step of [() => player.unload(), () => player.detachMediaElement(), () => player.destroy()]) {
        try {
          step();
        } catch {
          // keep tearing down
        }
      }
    },
  };
}
