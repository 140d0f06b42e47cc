import { useEffect } from "react";
import { currentLanguage, translate } from "../../core/i18n";
import { toast } from "../../core/stores/toasts";
import { startReminderAnnouncer } from "./reminderAnnouncer";

/** Mounted once at the root: reminders are announced on every screen, the player included. */
export function ReminderAnnouncer() {
  useEffect(
    () =>
      startReminderAnnouncer((r) => {
        // Read at the moment of the notice, so a language changed meanwhile is used.
        toast(translate(currentLanguage(), "reminder_now", { title: r.titlu || "—", channel: r.canal }), "info");
      }),
    [],
  );
  return null;
}
