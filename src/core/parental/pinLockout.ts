// Wrong-entry counts and lock-outs per PIN subject ("parental", a playlist...).
// They live at module level for the page's lifetime, so closing and reopening
// the PIN dialog does not buy a fresh set of tries.

/** The longest lock-out, reached at the seventh wrong entry in a row. */
export const MAX_LOCKOUT_S = 30;
/** Wrong entries allowed before the first lock-out. */
const FREE_TRIES = 2;

interface Tries {
  failures: number;
  lockedUntil: number;
}

const records = new Map<string, Tries>();

/** Seconds of lock-out after the `failures`-th wrong entry in a row: 0, 0, 2, 4, 8, 16, 30, 30... */
export function lockoutSeconds(failures: number): number {
  if (failures <= FREE_TRIES) return 0;
  return Math.min(MAX_LOCKOUT_S, 2 ** (failures - FREE_TRIES));
}

export function failureCount(subject: string): number {
  return records.get(subject)?.failures ?? 0;
}

/** Milliseconds left of the subject's lock-out at `now`; 0 when not locked. */
export function lockoutLeftMs(subject: string, now: number = Date.now()): number {
  const until = records.get(subject)?.lockedUntil ?? 0;
  return Math.max(0, until - now);
}

/** Counts one more wrong entry and answers the lock-out it starts, in ms (0 for none). */
export function recordWrongPin(subject: string, now: number = Date.now()): number {
  const failures = failureCount(subject) + 1;
  const ms = lockoutSeconds(failures) * 1000;
  records.set(subject, { failures, lockedUntil: ms > 0 ? now + ms : 0 });
  return ms;
}

export function recordRightPin(subject: string): void {
  records.delete(subject);
}
