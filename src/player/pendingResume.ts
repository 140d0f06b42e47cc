// A resume seek that AVPlay or the external player performs once the stream
// is ready. Until it has landed the position still reads near 0, and a save
// then would take the viewer's place for "not started" and drop the entry.

/** A landed seek reads at least this close to its target. */
export const LANDED_TOLERANCE_S = 2;
/** A seek that has not landed by then failed; playback stays at the start. */
export const LANDING_GRACE_MS = 5_000;

export class PendingResume {
  private issuedAt: number | null = null;

  /** `target` in seconds; 0 means there is nothing to resume. */
  constructor(private target: number) {}

  /** The seek to perform, or 0 once it was issued or when there is none. */
  due(): number {
    return this.issuedAt === null ? this.target : 0;
  }

  issued(now: number): void {
    if (this.target > 0 && this.issuedAt === null) this.issuedAt = now;
  }

  /** For engines whose seek lands at once (the video element). */
  settle(): void {
    this.target = 0;
  }

  /** True while saving would read a position from before the resume. */
  blocksSave(position: number, now: number): boolean {
    if (this.target <= 0) return false;
    if (this.issuedAt === null) return true;
    if (position >= this.target - LANDED_TOLERANCE_S || now - this.issuedAt >= LANDING_GRACE_MS) {
      this.target = 0;
      return false;
    }
    return true;
  }
}
