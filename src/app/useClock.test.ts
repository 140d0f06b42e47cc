import { act, createElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { LANGUAGE_LOCALES } from "../core/i18n";
import { CLOCK_TICK_MS, formatClock, useClock, type ClockText } from "./useClock";
import { mount, type Mounted } from "./testSupport";

// Local times, so the rows hold in every time zone.
const MORNING = new Date(2026, 7, 12, 9, 5, 0);
const EVENING = new Date(2026, 0, 3, 21, 45, 59);

describe("formatClock", () => {
  it.each([
    ["en", MORNING, "09:05 AM", "Wednesday, Aug 12, 2026"],
    ["en", EVENING, "09:45 PM", "Saturday, Jan 03, 2026"],
    ["ro", MORNING, "09:05", "miercuri, 12 aug. 2026"],
    ["es", MORNING, "09:05", "miércoles, 12 de ago de 2026"],
    ["fr", MORNING, "09:05", "mercredi 12 août 2026"],
    ["de", MORNING, "09:05", "Mittwoch, 12. Aug. 2026"],
    ["de", EVENING, "21:45", "Samstag, 03. Jan. 2026"],
  ] as const)("%s at %s: %s, %s", (lang, when, clock, date) => {
    expect(formatClock(when, LANGUAGE_LOCALES[lang])).toEqual({ clock, date });
  });
});

describe("useClock", () => {
  let view: Mounted;
  let seen: ClockText[];

  function Probe({ locale }: { locale: string }) {
    seen.push(useClock(locale));
    return null;
  }

  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2026, 7, 12, 9, 5, 58));
    seen = [];
    view = mount();
  });

  afterEach(() => {
    view.unmount();
    vi.useRealTimers();
  });

  it("moves on with the time, once a second, and follows the locale", () => {
    view.render(createElement(Probe, { locale: "de-DE" }));
    expect(seen.at(-1)?.clock).toBe("09:05");
    act(() => vi.advanceTimersByTime(CLOCK_TICK_MS));
    expect(seen.at(-1)?.clock).toBe("09:05");
    act(() => vi.advanceTimersByTime(CLOCK_TICK_MS));
    expect(seen.at(-1)?.clock).toBe("09:06");
    view.render(createElement(Probe, { locale: "en-US" }));
    expect(seen.at(-1)).toEqual({ clock: "09:06 AM", date: "Wednesday, Aug 12, 2026" });
  });

  it("stops ticking when unmounted", () => {
    view.render(createElement(Probe, { locale: "en-US" }));
    view.unmount();
    view = mount();
    expect(vi.getTimerCount()).toBe(0);
  });
});
