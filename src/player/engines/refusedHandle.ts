import { emptyStats } from "./format";
import type { EngineHandle } from "./types";

/** Stands in for a stream the page guard refused: nothing plays, nothing fails. */
export function refusedHandle(): EngineHandle {
  return {
    kind: "native",
    stats: emptyStats,
    position: () => ({ position: 0, duration: 0 }),
    seek: () => undefined,
    togglePause: () => undefined,
    setPaused: () => undefined,
    destroy: () => undefined,
  };
}
