// Announces reminders while the program runs: when a reminded programme
// starts, one notice with its title and channel; programmes that have ended
// leave the list. Nothing outside a running page can announce anything, as
// the guide's hint says.
import { dropEndedReminders, getReminders, reminderEnd, subscribeReminders, type Reminder } from "../../core/stores/reminders";

/** The longest wait between two looks at the list, so a changed clock is noticed soon. */
export const CHECK_EVERY_MS = 30_000;
/**
 * A start missed by more than this (the program was closed, or the device's
 * clock jumped ahead) is not announced late: "starting now" would be untrue.
 */
export const ANNOUNCE_LATE_S = 5 * 60;
/** Timers that fire a little early must not wait a whole round for the start. */
const MIN_WAIT_MS = 200;

/**
 * The reminders whose programme started after `since` and by `now` (Unix
 * seconds), oldest start first, and that have not ended yet. A start more
 * than ANNOUNCE_LATE_S before `now` counts as missed.
 */
export function startedBetween(list: readonly Reminder[], since: number, now: number): Reminder[] {
  const from = Math.max(since, now - ANNOUNCE_LATE_S);
  return list.filter((r) => r.start > from && r.start <= now && reminderEnd(r) > now).sort((a, b) => a.start - b.start);
}

/** Milliseconds until the next look: the next start after `now`, at most CHECK_EVERY_MS. */
export function nextLookMs(list: readonly Reminder[], now: number): number {
  let wait = CHECK_EVERY_MS;
  for (const r of list) {
    if (r.start > now) wait = Math.min(wait, (r.start - now) * 1000);
  }
  return Math.max(MIN_WAIT_MS, Math.ceil(wait));
}

/**
 * Looks at the reminders now and then until the returned function is
 * called; `announce` is called once per programme that starts meanwhile.
 * A start within the last ANNOUNCE_LATE_S before the first look counts too;
 * a reminder set on a programme already under way is not announced.
 */
export function startReminderAnnouncer(announce: (r: Reminder) => void): () => void {
  const nowSec = () => Date.now() / 1000;
  let since = nowSec() - ANNOUNCE_LATE_S;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let stopped = false;
  // Ids announced, or set after their start: never announced (again).
  const done = new Set<string>();
  let known = new Set(getReminders().map((r) => r.id));

  const schedule = () => {
    clearTimeout(timer);
    if (stopped) return;
    timer = setTimeout(look, nextLookMs(getReminders(), nowSec()));
  };

  function look(): void {
    const now = nowSec();
    // A clock set back starts the window afresh instead of repeating starts.
    const due = startedBetween(getReminders(), Math.min(since, now), now).filter((r) => !done.has(r.id));
    since = now;
    for (const r of due) {
      done.add(r.id);
      try {
        announce(r);
      } catch {
        // One failed notice must not stop the others or the clock.
      }
    }
    dropEndedReminders(now);
    schedule();
  }

  const onChange = () => {
    const list = getReminders();
    const now = nowSec();
    const ids = new Set(list.map((r) => r.id));
    for (const id of done) if (!ids.has(id)) done.delete(id);
    for (const r of list) if (!known.has(r.id) && r.start <= now) done.add(r.id);
    known = ids;
    // A reminder set or removed may move the next start closer.
    schedule();
  };

  const unsubscribe = subscribeReminders(onChange);
  look();
  return () => {
    stopped = true;
    unsubscribe();
    clearTimeout(timer);
  };
}
