import { act, createElement } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { m3uLine, mount, playlist, press, useTestLayout, type Mounted } from "../../app/testSupport";
import { setLang } from "../../core/i18n";
import { MESSAGE_FOCUS_MS, MoviesScreen, SeriesScreen } from "./VodScreens";

const platform = vi.hoisted(() => ({ exitApp: vi.fn() }));
vi.mock("../../platform/platformHooks", async (original) => ({ ...(await original<object>()), ...platform }));

let view: Mounted;

beforeAll(() => {
  useTestLayout();
  setLang("en");
});

beforeEach(() => {
  vi.useFakeTimers();
  platform.exitApp.mockReset();
  view = mount();
});

afterEach(() => {
  view.unmount();
  vi.useRealTimers();
});

// Live TV's colour keys lead here from an M3U line too.
describe("an M3U line", () => {
  it.each([
    ["Movies", MoviesScreen, "Movies require an Xtream playlist."],
    ["Series", SeriesScreen, "Series require an Xtream playlist."],
  ])("%s shows only its message, with a way back", (_label, Screen, message) => {
    const onBack = vi.fn();
    view.render(createElement(Screen, { line: m3uLine(playlist(1)), onBack }));
    expect(view.container.querySelector("[data-need-xc]")?.textContent).toBe(message);
    act(() => vi.advanceTimersByTime(MESSAGE_FOCUS_MS));
    expect(document.activeElement?.textContent).toBe("‹ Back");

    // the Exit key goes back instead of quitting the program
    press("exit");
    expect(onBack).toHaveBeenCalledTimes(1);
    expect(platform.exitApp).not.toHaveBeenCalled();
    press("back");
    press("enter");
    expect(onBack).toHaveBeenCalledTimes(3);
  });
});
