import { afterEach, describe, expect, it, vi } from "vitest";
import type { Reminder } from "./reminders";

type Module = typeof import("./reminders");

const NOW = 1_780_000_000;

async function loadWith(stored: string | null, nowSec = NOW): Promise<Module> {
  localStorage.clear();
  if (stored !== null) localStorage.setItem("mementouri", stored);
  vi.useFakeTimers({ now: nowSec * 1000, toFake: ["Date"] });
  vi.resetModules();
  return import("./reminders");
}

const stored = () => JSON.parse(localStorage.getItem("mementouri") ?? "null") as unknown;

function entry(sid: number, start: number, over: Partial<Reminder> = {}): Reminder {
  return { id: `${sid}|${start}`, sid, canal: `Canal ${sid}`, titlu: `Emisiune ${start}`, start, stop: start + 3600, ...over };
}

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("reading the stored reminders", () => {
  it.each<[string, string | null, string[]]>([
    ["nothing stored", null, []],
    ["unreadable JSON", "[{", []],
    ["an object instead of a list", JSON.stringify({ id: "1|2", start: 2 }), []],
    ["entries without a text id or a numeric start dropped", JSON.stringify([entry(1, NOW), { id: 5, start: NOW }, { id: "2|x", start: "x" }, null, "3|4", entry(4, NOW + 60)]), ["1|" + NOW, "4|" + (NOW + 60)]],
    // only the id and the start are required, as earlier builds wrote them
    ["an entry of an earlier build without stop, channel or title kept", JSON.stringify([{ id: "7|" + NOW, start: NOW }]), ["7|" + NOW]],
    // pruning on load: ended more than a day ago goes, a day ago or less stays
    ["ended 24 hours and one second ago dropped", JSON.stringify([entry(1, NOW - 86_401 - 3600)]), []],
    ["ended 23 hours ago kept", JSON.stringify([entry(1, NOW - 23 * 3600 - 3600)]), ["1|" + (NOW - 86_400)]],
    ["without a stop, ended by the default half hour", JSON.stringify([{ id: "1|1", start: NOW - 86_400 - 1801 }, { id: "2|2", start: NOW - 86_400 - 1799 }]), ["2|2"]],
  ])("%s", async (_label, raw, ids) => {
    const m = await loadWith(raw);
    expect(m.getReminders().map((r) => r.id)).toEqual(ids);
  });

  it("leaves the stored text as it was until the list changes", async () => {
    const raw = JSON.stringify([entry(1, NOW - 3 * 86_400), entry(2, NOW + 60)]);
    const m = await loadWith(raw);
    expect(m.getReminders()).toHaveLength(1);
    expect(localStorage.getItem("mementouri")).toBe(raw);
  });
});

describe("toggling a reminder", () => {
  it("adds it with the id sid|start at the end, and a second toggle removes it", async () => {
    const m = await loadWith(JSON.stringify([entry(9, NOW + 10)]));
    const r = { sid: 101, canal: "Digi 24", titlu: "Știrile serii", start: NOW + 600, stop: NOW + 4200 };
    expect(m.toggleReminder(r)).toBe(true);
    expect(m.hasReminder(101, NOW + 600)).toBe(true);
    expect(stored()).toEqual([entry(9, NOW + 10), { id: `101|${NOW + 600}`, ...r }]);
    expect(m.toggleReminder(r)).toBe(false);
    expect(m.hasReminder(101, NOW + 600)).toBe(false);
    expect(stored()).toEqual([entry(9, NOW + 10)]);
  });

  it("writes ids in plain decimal form", async () => {
    const m = await loadWith(null);
    expect(m.reminderId(1_000_000, 1_780_000_000)).toBe("1000000|1780000000");
  });

  it("tells listeners and moves the version on every change, and on no read", async () => {
    const m = await loadWith(null);
    const heard = vi.fn();
    m.subscribeReminders(heard);
    const before = m.getRemindersVersion();
    m.hasReminder(1, 2);
    expect(heard).not.toHaveBeenCalled();
    m.toggleReminder({ sid: 1, canal: "", titlu: "—", start: NOW + 1, stop: NOW + 2 });
    m.toggleReminder({ sid: 1, canal: "", titlu: "—", start: NOW + 1, stop: NOW + 2 });
    expect(heard).toHaveBeenCalledTimes(2);
    expect(m.getRemindersVersion()).toBe(before + 2);
  });

  it("still changes the list in memory when storage refuses the write", async () => {
    const m = await loadWith(null);
    vi.spyOn(localStorage, "setItem").mockImplementation(() => {
      throw new DOMException("full", "QuotaExceededError");
    });
    expect(m.toggleReminder({ sid: 5, canal: "c", titlu: "t", start: NOW + 60, stop: NOW + 120 })).toBe(true);
    expect(m.hasReminder(5, NOW + 60)).toBe(true);
    expect(localStorage.getItem("mementouri")).toBeNull();
  });
});

describe("dropping ended reminders", () => {
  it("keeps what has not ended and writes only when something went", async () => {
    const m = await loadWith(JSON.stringify([entry(1, NOW - 3600), entry(2, NOW - 1800), { id: "3|" + (NOW - 1799), start: NOW - 1799 }]));
    const version = m.getRemindersVersion();
    m.dropEndedReminders(NOW);
    // 1 ended at NOW exactly; 2 runs until NOW + 1800; 3 has no stop and runs its default half hour
    const kept = [`2|${NOW - 1800}`, `3|${NOW - 1799}`];
    expect(m.getReminders().map((r) => r.id)).toEqual(kept);
    expect((stored() as Reminder[]).map((r) => r.id)).toEqual(kept);
    expect(m.getRemindersVersion()).toBe(version + 1);
    m.dropEndedReminders(NOW);
    expect(m.getRemindersVersion()).toBe(version + 1);
  });
});
