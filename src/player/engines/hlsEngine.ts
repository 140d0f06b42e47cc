import Hls, { type ErrorData } from "hls.js";
import { bitrateText, elementResolution, netText, resolutionText } from "./format";
import { listHlsTracks, selectHlsTrack } from "./hlsTracks";
import { playQuietly, videoElementOps } from "./videoOps";
import { PLAYBACK_ERROR, STREAM_UNAVAILABLE, type EngineErrorCallback, type EngineHandle } from "./types";

export const HLS_CONFIG = {
  lowLatencyMode: false,
  // The ES module build carries no inline worker, so hls.js transmuxes on the
  // main thread under a CSP that refuses blob: workers; nothing to probe here.
  enableWorker: true,
  backBufferLength: 30,
  manifestLoadingMaxRetry: 4,
  levelLoadingMaxRetry: 4,
  fragLoadingMaxRetry: 6,
} as const;

// Four reloads with a growing pause (1 s, 2 s, 3 s, 4 s); the fifth fatal
// network error in a row ends the stream.
export const NETWORK_RETRIES = 4;
export const NETWORK_RETRY_STEP_MS = 1_000;
export const MEDIA_RETRIES = 2;

export const MEDIA_FAILED = "eroare media";

/** hls.js on the element, for HLS where the webview has no native HLS. */
export function startHlsEngine(video: HTMLVideoElement, url: string, onError?: EngineErrorCallback): EngineHandle {
  const hls = new Hls({ ...HLS_CONFIG });
  let networkFailures = 0;
  let mediaFailures = 0;
  let retryTimer: ReturnType<typeof setTimeout> | undefined;
  let destroyed = false;

  hls.on(Hls.Events.FRAG_BUFFERED, () => {
    networkFailures = 0;
    mediaFailures = 0;
  });
  hls.on(Hls.Events.MANIFEST_PARSED, () => playQuietly(video));
  hls.on(Hls.Events.ERROR, (_event, data: ErrorData) => {
    if (!data.fatal || destroyed) return;
    if (data.type === Hls.ErrorTypes.NETWORK_ERROR) {
      if (networkFailures < NETWORK_RETRIES) {
        networkFailures += 1;
        clearTimeout(retryTimer);
        retryTimer = setTimeout(() => {
          if (destroyed) return;
          try {
            hls.startLoad();
          } catch {
            // the next fatal error takes it from here
          }
        }, NETWORK_RETRY_STEP_MS * networkFailures);
      } else {
        onError?.(STREAM_UNAVAILABLE);
      }
    } else if (data.type === Hls.ErrorTypes.MEDIA_ERROR) {
      if (mediaFailures < MEDIA_RETRIES) {
        mediaFailures += 1;
        try {
          hls.recoverMediaError();
        } catch {
          // as above
        }
      } else {
        onError?.(MEDIA_FAILED);
      }
    } else {
      onError?.(data.details ? String(data.details) : PLAYBACK_ERROR);
    }
  });
  hls.loadSource(url);
  hls.attachMedia(video);

  const currentLevel = () => {
    const index = hls.currentLevel;
    return index >= 0 ? hls.levels[index] : undefined;
  };
  return {
    kind: "hls",
    stats: () => {
      const level = currentLevel();
      return {
        resolution: elementResolution(video) || resolutionText(level?.width ?? 0, level?.height ?? 0),
        bitrate: bitrateText(level?.bitrate ?? 0),
        net: netText(hls.bandwidthEstimate),
      };
    },
    ...videoElementOps(video),
    tracks: () => listHlsTracks(hls),
    selectTrack: (type, index) => selectHlsTrack(hls, type, index),
    destroy: () => {
      destroyed = true;
      // A pending reload must not wake a destroyed instance.
      clearTimeout(retryTimer);
      try {
        hls.destroy();
      } catch {
        // already torn down
      }
    },
  };
}
