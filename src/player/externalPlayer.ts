// The player's side of the external player (`window.mpvNative`): its events
// for the current stream and its own on-screen controller. The desktop host
// reports it unavailable, so all of this stays idle there.
import { PLAYBACK_ERROR } from "./engines/types";
import { mpvNative, type MpvEvent, type MpvNative } from "./engines/mpvEngine";

export interface ExternalPlayerHandlers {
  loaded(): void;
  ended(): void;
  error(message: string): void;
}

function available(): MpvNative | undefined {
  const bridge = mpvNative();
  return bridge?.available === true ? bridge : undefined;
}

export function externalPlayerAvailable(): boolean {
  return available() !== undefined;
}

function noop(): void {}

/** Follows one stream's events; the returned function ends that. */
export function followExternalPlayer(handlers: ExternalPlayerHandlers): () => void {
  const bridge = available();
  if (!bridge || typeof bridge.onEvent !== "function") return noop;
  let stop: unknown;
  try {
    stop = bridge.onEvent((event: MpvEvent) => {
      switch (event?.type) {
        case "loaded":
          handlers.loaded();
          return;
        case "ended":
          handlers.ended();
          return;
        case "error":
          handlers.error(typeof event.text === "string" && event.text !== "" ? event.text : PLAYBACK_ERROR);
          return;
        default:
          // "activity" and the rest are the controls bar's
          return;
      }
    });
  } catch {
    return noop;
  }
  return () => {
    try {
      if (typeof stop === "function") stop();
    } catch {
      // the bridge has let go already
    }
  };
}

/** "auto" while the stream has a duration, "never" otherwise and after closing. */
export function setExternalOsc(mode: "auto" | "never"): void {
  const bridge = available();
  if (!bridge || typeof bridge.osc !== "function") return;
  try {
    const pending = bridge.osc(mode);
    if (pending && typeof pending.catch === "function") pending.catch(() => undefined);
  } catch {
    // the controller keeps its mode
  }
}
