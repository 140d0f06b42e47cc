// Reminders set from the TV guide: one entry per programme, kept under
// "mementouri" as a JSON array in the format earlier builds wrote, so a list
// saved by any build reads back unchanged.
import { isRecord, loadJson, saveJson } from "./localJson";
import { createStore, useStore } from "./store";

export const REMINDERS_KEY = "mementouri";
/** A programme whose guide entry has no end is taken to last this long. */
export const DEFAULT_PROGRAMME_S = 1800;
/**
 * Entries whose programme ended longer ago than this are dropped when the
 * list is read: the announcer drops ended ones while the program runs, so
 * only a list left from a run long past holds them, and nothing shows them.
 */
export const ENDED_KEEP_S = 24 * 60 * 60;

export interface Reminder {
  /** The stream id, "|" and the start: one reminder per programme. */
  id: string;
  sid: number;
  /** Channel name. */
  canal: string;
  /** Programme title. */
  titlu: string;
  /** Unix seconds. */
  start: number;
  stop: number;
}

export type NewReminder = Omit<Reminder, "id">;

interface RemindersState {
  list: readonly Reminder[];
  version: number;
}

const nowSec = () => Date.now() / 1000;

/** When the entry's programme ends; an entry without a usable stop lasts the default length. */
export function reminderEnd(r: Pick<Reminder, "start" | "stop">): number {
  return typeof r.stop === "number" && Number.isFinite(r.stop) && r.stop > r.start ? r.stop : r.start + DEFAULT_PROGRAMME_S;
}

// Entries come from storage that older builds and people may have written:
// only a text id and a numeric start are required, as before; the other
// fields are kept as they were stored.
function isStoredReminder(v: unknown): v is Reminder {
  return isRecord(v) && typeof v.id === "string" && typeof v.start === "number" && Number.isFinite(v.start);
}

/** The stored list, without entries that ended more than a day before `now` (Unix seconds). */
export function loadReminders(now: number = nowSec()): Reminder[] {
  const raw = loadJson(REMINDERS_KEY);
  if (!Array.isArray(raw)) return [];
  return raw.filter(isStoredReminder).filter((r) => reminderEnd(r) > now - ENDED_KEEP_S);
}

const store = createStore<RemindersState>({ list: loadReminders(), version: 0 });

export function getReminders(): readonly Reminder[] {
  return store.getState().list;
}

/** Makes `list` current, stores it (a failed write is ignored) and tells every listener. */
export function saveReminders(list: readonly Reminder[]): void {
  const next = list.slice();
  saveJson(REMINDERS_KEY, next);
  store.setState((s) => ({ list: next, version: s.version + 1 }));
}

export function reminderId(sid: number, start: number): string {
  return String(sid) + "|" + String(start);
}

export function hasReminder(sid: number, start: number): boolean {
  const id = reminderId(sid, start);
  return getReminders().some((r) => r.id === id);
}

/** Adds the programme's reminder, or removes it when there is one; true when it was added. */
export function toggleReminder(r: NewReminder): boolean {
  const id = reminderId(r.sid, r.start);
  const list = getReminders();
  if (list.some((x) => x.id === id)) {
    saveReminders(list.filter((x) => x.id !== id));
    return false;
  }
  saveReminders([...list, { id, ...r }]);
  return true;
}

/** Drops the entries whose programme has ended at `now`; nothing is written when none has. */
export function dropEndedReminders(now: number = nowSec()): void {
  const list = getReminders();
  const kept = list.filter((r) => reminderEnd(r) > now);
  if (kept.length !== list.length) saveReminders(kept);
}

export function getRemindersVersion(): number {
  return store.getState().version;
}

export const subscribeReminders = store.subscribe;

export function useRemindersVersion(): number {
  return useStore(store, (s) => s.version);
}
