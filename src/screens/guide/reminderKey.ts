// The green key on a programme block: what it stores, and what it says.
import type { TextKey, TextParams } from "../../core/i18n";
import { DEFAULT_PROGRAMME_S, toggleReminder, type NewReminder } from "../../core/stores/reminders";
import type { ToastKind } from "../../core/stores/toasts";

/** The programme a focused block names, or null when the element is no block or names no programme. */
export function programmeOf(el: Element | null): NewReminder | null {
  if (!el || !el.hasAttribute("data-prog-start")) return null;
  const sid = Number(el.getAttribute("data-prog-sid"));
  const start = Number(el.getAttribute("data-prog-start"));
  if (!sid || !start || !Number.isFinite(sid) || !Number.isFinite(start)) return null;
  const stopRead = Number(el.getAttribute("data-prog-stop"));
  const stop = !stopRead || !Number.isFinite(stopRead) ? start + DEFAULT_PROGRAMME_S : stopRead;
  return {
    sid,
    canal: el.getAttribute("data-prog-canal") ?? "",
    titlu: el.getAttribute("data-prog-titlu") || "—",
    start,
    stop,
  };
}

export interface ReminderNotice {
  key: TextKey;
  params?: TextParams;
  kind: ToastKind;
}

/**
 * Sets or removes the reminder of a programme at `nowSec`; an ended
 * programme stores nothing. Answers the notice to show.
 */
export function toggleReminderAt(p: NewReminder, nowSec: number): ReminderNotice {
  if (nowSec >= p.stop) return { key: "reminder_past", kind: "error" };
  return toggleReminder(p) ? { key: "reminder_set", params: { title: p.titlu }, kind: "success" } : { key: "reminder_removed", kind: "success" };
}
