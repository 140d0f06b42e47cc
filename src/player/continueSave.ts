// When a film or an episode is worth a continue-watching entry, and where a
// stored entry resumes it.
import type { ContinueItem } from "../core/stores/continueWatching";
import type { ResumeInfo } from "./playerTypes";

/** Positions below this are not worth resuming: saving removes the entry instead. */
export const RESUME_MIN_MS = 10_000;
/** Past this share of the duration the item counts as watched. */
export const WATCHED_FRACTION = 0.95;
/** A resume point this close to the end would only show the credits. */
export const RESUME_TAIL_S = 5;

export type ContinueStep =
  | { kind: "none" }
  | { kind: "remove" }
  | { kind: "save"; item: Omit<ContinueItem, "savedAt"> };

/** Position and duration in seconds; a duration of 0 means none (live). */
export function continueStep(resume: ResumeInfo, url: string, position: number, duration: number): ContinueStep {
  const positionMs = Math.floor((Number(position) || 0) * 1000);
  const durationMs = duration > 0 ? Math.floor(duration * 1000) : 0;
  if (durationMs === 0) return { kind: "none" };
  if (positionMs < RESUME_MIN_MS || positionMs / durationMs > WATCHED_FRACTION) return { kind: "remove" };
  return { kind: "save", item: { ...resume, url, positionMs, durationMs } };
}

/** Seconds to resume at from a stored entry's position, or 0 for none. */
export function resumeSeconds(entry: Pick<ContinueItem, "positionMs"> | undefined): number {
  return entry && entry.positionMs > RESUME_MIN_MS ? entry.positionMs / 1000 : 0;
}

/** The element applies a resume point only with a known duration and short of the tail. */
export function resumeFits(point: number, duration: number): boolean {
  return point > 0 && Number.isFinite(duration) && point < duration - RESUME_TAIL_S;
}
