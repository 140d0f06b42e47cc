import { elementResolution } from "./format";
import { playQuietly, videoElementOps } from "./videoOps";
import { PLAYBACK_ERROR, type EngineErrorCallback, type EngineHandle } from "./types";

/** The element plays the address itself (files, and HLS where the webview has it). */
export function startNativeEngine(video: HTMLVideoElement, url: string, onError?: EngineErrorCallback): EngineHandle {
  const onMediaError = () => onError?.(PLAYBACK_ERROR);
  video.src = url;
  video.addEventListener("error", onMediaError);
  playQuietly(video);
  return {
    kind: "native",
    stats: () => ({ resolution: elementResolution(video), bitrate: "", net: "" }),
    ...videoElementOps(video),
    swap: (next) => {
      video.src = next;
      playQuietly(video);
    },
    destroy: () => {
      try {
        video.removeEventListener("error", onMediaError);
        video.pause();
        video.removeAttribute("src");
        video.load();
      } catch {
        // the element is being torn down anyway
      }
    },
  };
}
