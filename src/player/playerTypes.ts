import type { ContinueItem } from "../core/stores/continueWatching";

/**
 * What a screen hands the player for a film or an episode that can be
 * resumed: the continue-watching entry without what only playback knows.
 * The line is always known here: it tells this line's film 7 from another's.
 */
export type ResumeInfo = Omit<ContinueItem, "url" | "positionMs" | "durationMs" | "savedAt" | "linie"> & { linie: string };

/** One entry of the queue the player steps through. */
export interface QueueItem {
  url: string;
  title: string;
  resume?: ResumeInfo;
}

/** What the controls bar shows and does for a live channel. */
export interface LiveContext {
  subtitle: string;
  favorite: boolean;
  hasPrev: boolean;
  hasNext: boolean;
  onPrev: () => void;
  onNext: () => void;
  onFav: () => void;
}
