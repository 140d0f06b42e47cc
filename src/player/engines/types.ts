import type { Track } from "../avplay/track";

/** An engine's statistics as display texts; an empty text means unknown. */
export interface EngineStats {
  resolution: string;
  bitrate: string;
  net: string;
}

/** Seconds; a duration of 0 means none (live, or not known yet). */
export interface PlaybackPosition {
  position: number;
  duration: number;
}

export type EngineKind = "native" | "hls" | "avplay";

/** What a started engine gives the player screen. */
export interface EngineHandle {
  kind: EngineKind;
  stats(): EngineStats;
  position(): PlaybackPosition;
  /** `secs` is a position when `absolute`, else a signed step. */
  seek(secs: number, absolute: boolean): void;
  togglePause(): void;
  setPaused(paused: boolean): void;
  paused?: () => boolean;
  /** Only the plain video-element engine can change its address in place. */
  swap?: (url: string) => void;
  /**
   * Audio renditions and subtitles the engine manages itself (hls.js loads
   * them from the master playlist); the player prefers these to the
   * element's own track lists when the handle has them.
   */
  tracks?: () => Track[];
  /** For "TEXT", an index of -1 turns subtitles off. */
  selectTrack?: (type: string, index: number) => void;
  destroy(): void;
}

export type EngineErrorCallback = (message: string) => void;

export const PLAYBACK_ERROR = "playback error";
/** The source gives nothing to play: refused, unreachable, or silent. */
export const STREAM_UNAVAILABLE = "stream indisponibil";
