import { useEffect, useMemo, useState } from "react";

export const CLOCK_TICK_MS = 1000;

export interface ClockText {
  clock: string;
  date: string;
}

/** Time as two-digit hours and minutes, date as "weekday, day month year", both in the locale's own order. */
export function formatClock(now: Date, locale: string): ClockText {
  return {
    clock: new Intl.DateTimeFormat(locale, { hour: "2-digit", minute: "2-digit" }).format(now),
    date: new Intl.DateTimeFormat(locale, { weekday: "long", day: "2-digit", month: "short", year: "numeric" }).format(now),
  };
}

export function useClock(locale: string): ClockText {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), CLOCK_TICK_MS);
    return () => clearInterval(timer);
  }, []);
  // Formatted while rendering, so a failing formatter reaches the error boundary.
  return useMemo(() => formatClock(now, locale), [now, locale]);
}
