import { elementResolution } from "./format";
import { playQuietly, videoElementOps } from "./videoOps";
import { PLAYBACK_ERROR, STREAM_UNAVAILABLE, type EngineErrorCallback, type EngineHandle } from "./types";

/**
 * How long an address may stay without an answer before it counts as
 * unavailable. The element waits on a server that accepts and never
 * answers for as long as the connection lives, with the spinner up and no
 * word; past this the attempt is stopped and the viewer told, with Retry.
 * Data coming in is an answer and starts the wait again: a film whose
 * index lies at its end, from a server that ignores byte ranges, shows
 * nothing until its download has come that far.
 */
export const NO_ANSWER_MS = 20_000;

// HAVE_METADATA: the source answered with something the element can play.
const HAVE_METADATA = 1;

function unload(video: HTMLVideoElement): void {
  video.pause();
  video.removeAttribute("src");
  video.load();
}

/** The element plays the address itself (files, TS, and HLS where the webview has it). */
export function startNativeEngine(video: HTMLVideoElement, url: string, onError?: EngineErrorCallback): EngineHandle {
  let noAnswer: ReturnType<typeof setTimeout> | undefined;
  const stopWaiting = () => {
    clearTimeout(noAnswer);
    noAnswer = undefined;
  };
  const onMediaError = () => {
    stopWaiting();
    onError?.(PLAYBACK_ERROR);
  };
  const onData = () => {
    if (noAnswer !== undefined) waitForAnswer();
  };
  const waitForAnswer = () => {
    stopWaiting();
    noAnswer = setTimeout(() => {
      noAnswer = undefined;
      if (video.readyState >= HAVE_METADATA || video.error) return;
      // Closes the connection, so a late answer plays nothing behind the
      // error view and a line that allows one connection is free again.
      try {
        unload(video);
      } catch {
        // already gone
      }
      onError?.(STREAM_UNAVAILABLE);
    }, NO_ANSWER_MS);
  };
  const load = (address: string) => {
    video.src = address;
    waitForAnswer();
    playQuietly(video);
  };
  video.addEventListener("error", onMediaError);
  video.addEventListener("loadedmetadata", stopWaiting);
  video.addEventListener("progress", onData);
  load(url);
  return {
    kind: "native",
    stats: () => ({ resolution: elementResolution(video), bitrate: "", net: "" }),
    ...videoElementOps(video),
    swap: load,
    destroy: () => {
      stopWaiting();
      try {
        video.removeEventListener("error", onMediaError);
        video.removeEventListener("loadedmetadata", stopWaiting);
        video.removeEventListener("progress", onData);
        unload(video);
      } catch {
        // the element is being torn down anyway
      }
    },
  };
}
