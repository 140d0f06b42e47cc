import { beforeEach, describe, expect, it } from "vitest";
import { getReminders, saveReminders } from "../../core/stores/reminders";
import { programmeOf, toggleReminderAt } from "./reminderKey";

function block(attrs: Record<string, string>): HTMLElement {
  const el = document.createElement("button");
  for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, v);
  return el;
}

const BLOCK = { "data-prog-sid": "101", "data-prog-start": "1780000000", "data-prog-stop": "1780003600", "data-prog-titlu": "Jurnal", "data-prog-canal": "Digi 24" };

describe("the programme a focused element names", () => {
  it.each<[string, Record<string, string> | null, object | null]>([
    ["a programme block", BLOCK, { sid: 101, canal: "Digi 24", titlu: "Jurnal", start: 1780000000, stop: 1780003600 }],
    ["a block without a stop: half an hour", { ...BLOCK, "data-prog-stop": "0" }, { stop: 1780001800 }],
    ["a stop that is no number: half an hour", { ...BLOCK, "data-prog-stop": "x" }, { stop: 1780001800 }],
    ["no title or channel", { "data-prog-sid": "5", "data-prog-start": "9" }, { sid: 5, canal: "", titlu: "—", start: 9, stop: 1809 }],
    ["sid 0", { ...BLOCK, "data-prog-sid": "0" }, null],
    ["a start that is no number", { ...BLOCK, "data-prog-start": "soon" }, null],
    // a channel cell or a filter button carries no programme
    ["a channel cell", { "data-guide-cell": "0", "aria-label": "1. Digi 24" }, null],
    ["nothing focused", null, null],
  ])("%s", (_label, attrs, expected) => {
    const got = programmeOf(attrs ? block(attrs) : null);
    if (expected === null) expect(got).toBeNull();
    else expect(got).toMatchObject(expected);
  });
});

describe("the green key on a programme", () => {
  const p = { sid: 101, canal: "Digi 24", titlu: "Jurnal", start: 1000, stop: 4600 };
  beforeEach(() => saveReminders([]));

  it("sets the reminder, and pressed again removes it", () => {
    expect(toggleReminderAt(p, 500)).toEqual({ key: "reminder_set", params: { title: "Jurnal" }, kind: "success" });
    expect(getReminders().map((r) => r.id)).toEqual(["101|1000"]);
    expect(toggleReminderAt(p, 500)).toEqual({ key: "reminder_removed", kind: "success" });
    expect(getReminders()).toEqual([]);
  });

  it.each([
    ["at its stop", 4600],
    ["after it", 9000],
  ])("on a programme that has ended (%s) stores nothing and says so", (_label, now) => {
    expect(toggleReminderAt(p, now)).toEqual({ key: "reminder_past", kind: "error" });
    expect(getReminders()).toEqual([]);
  });

  it("may be set on a programme under way", () => {
    expect(toggleReminderAt(p, 4599).key).toBe("reminder_set");
  });
});
