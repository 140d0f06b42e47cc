import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { getReminders, saveReminders, toggleReminder, type Reminder } from "../../core/stores/reminders";
import { ANNOUNCE_LATE_S, CHECK_EVERY_MS, nextLookMs, startReminderAnnouncer, startedBetween } from "./reminderAnnouncer";

const T0 = 1_780_000_000;

function r(sid: number, start: number, stop = start + 3600): Reminder {
  return { id: `${sid}|${start}`, sid, canal: `Canal ${sid}`, titlu: `Emisiune ${sid}`, start, stop };
}

describe("which starts are announced", () => {
  const list = [r(1, 100), r(2, 200), r(3, 300, 310), r(4, 50, 100)];
  it.each<[string, number, number, number[]]>([
    ["a start inside the window", 150, 250, [2]],
    ["the window's end counts, its beginning does not", 100, 200, [2]],
    ["several, oldest start first", 0, 305, [1, 2, 3]],
    ["an ended programme is not announced", 0, 320, [1, 2]],
    // a start missed by more than the grace is not announced late
    ["a start missed by more than the grace", 0, 200 + ANNOUNCE_LATE_S + 1, []],
    ["a start one second inside the grace", 0, 200 + ANNOUNCE_LATE_S - 1, [2]],
    ["a start exactly the grace ago", 0, 200 + ANNOUNCE_LATE_S, []],
  ])("%s", (_label, since, now, sids) => {
    expect(startedBetween(list, since, now).map((x) => x.sid)).toEqual(sids);
  });

  it.each<[string, Reminder[], number]>([
    ["nothing ahead: the longest wait", [r(1, 50)], CHECK_EVERY_MS],
    ["a start in 12.5 s", [r(1, 112.5), r(2, 500)], 12_500],
    ["a start far ahead", [r(1, 100 + 3600)], CHECK_EVERY_MS],
  ])("next look: %s", (_label, l, ms) => {
    expect(nextLookMs(l, 100)).toBe(ms);
  });
});

describe("the announcer on a fake clock", () => {
  let stop: (() => void) | undefined;
  const heard: string[] = [];
  const announce = (x: Reminder) => heard.push(`${x.titlu} · ${x.canal}`);

  beforeEach(() => {
    localStorage.clear();
    saveReminders([]);
    heard.length = 0;
    vi.useFakeTimers({ now: T0 * 1000 });
  });

  afterEach(() => {
    stop?.();
    stop = undefined;
    vi.useRealTimers();
  });

  it("announces a programme at its start, once, and drops it when it ends", () => {
    toggleReminder({ sid: 101, canal: "Digi 24", titlu: "Jurnal", start: T0 + 600, stop: T0 + 2400 });
    stop = startReminderAnnouncer(announce);
    vi.advanceTimersByTime(599_000);
    expect(heard).toEqual([]);
    vi.advanceTimersByTime(1_000);
    expect(heard).toEqual(["Jurnal · Digi 24"]);
    vi.advanceTimersByTime(1_799_000);
    expect(heard).toHaveLength(1);
    expect(getReminders()).toHaveLength(1);
    vi.advanceTimersByTime(CHECK_EVERY_MS);
    expect(getReminders()).toEqual([]);
  });

  it("announces a reminder set while it runs when its programme starts later", () => {
    stop = startReminderAnnouncer(announce);
    vi.advanceTimersByTime(60_000);
    toggleReminder({ sid: 5, canal: "TV5", titlu: "Télé Matin", start: T0 + 75, stop: T0 + 900 });
    vi.advanceTimersByTime(14_999);
    expect(heard).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(heard).toEqual(["Télé Matin · TV5"]);
  });

  it("says nothing for a programme already under way when its reminder is set", () => {
    stop = startReminderAnnouncer(announce);
    vi.advanceTimersByTime(20_000);
    toggleReminder({ sid: 7, canal: "A3", titlu: "În desfășurare", start: T0 + 10, stop: T0 + 3600 });
    vi.advanceTimersByTime(10 * CHECK_EVERY_MS);
    expect(heard).toEqual([]);
    expect(getReminders()).toHaveLength(1);
  });

  it("at start-up announces a start of the last minutes, not one missed long ago, and drops what ended", () => {
    saveReminders([r(1, T0 - 120), r(2, T0 - ANNOUNCE_LATE_S - 60), r(3, T0 - 7200, T0 - 10)]);
    stop = startReminderAnnouncer(announce);
    expect(heard).toEqual(["Emisiune 1 · Canal 1"]);
    expect(getReminders().map((x) => x.sid)).toEqual([1, 2]);
  });

  it("does not repeat a start when the clock is set back", () => {
    saveReminders([r(1, T0 + 30)]);
    stop = startReminderAnnouncer(announce);
    vi.advanceTimersByTime(30_000);
    expect(heard).toHaveLength(1);
    vi.setSystemTime((T0 + 10) * 1000);
    vi.advanceTimersByTime(3 * CHECK_EVERY_MS);
    expect(heard).toHaveLength(1);
  });

  it("stops looking once stopped", () => {
    saveReminders([r(1, T0 + 30)]);
    startReminderAnnouncer(announce)();
    vi.advanceTimersByTime(60_000);
    expect(heard).toEqual([]);
  });
});
