import { act, createElement, useState } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { DeviceState } from "../core/device/deviceController";
import type { Line } from "../core/device/lines";
import { isLocked, unlockPlaylist } from "../core/device/unlockedPlaylists";
import { setLang } from "../core/i18n";
import { getToasts } from "../core/stores/toasts";
import { HOME_FOCUS_MS } from "./HomeScreen";
import { SEARCH_FOCUS_MS } from "../screens/search/SearchScreen";
import { SETTINGS_FOCUS_MS } from "../screens/settings/SettingsScreen";
import { fakeDevice, m3uLine, mount, playlist, press, useTestLayout, xcLine, type Mounted } from "./testSupport";

const portal = vi.hoisted(() => ({ verifyPlaylistPin: vi.fn<(id: number, pin: string) => Promise<boolean>>() }));
vi.mock("../core/device/portalClient", async (original) => ({ ...(await original<object>()), ...portal }));
const platform = vi.hoisted(() => ({ exitApp: vi.fn() }));
vi.mock("../platform/platformHooks", async (original) => ({ ...(await original<object>()), ...platform }));

const { MainScreen } = await import("./MainScreen");

let view: Mounted;
// Unlocks last for the page, so every test takes playlist ids of its own.
let nextId = 100;
const freshId = () => ++nextId;

beforeAll(() => {
  useTestLayout();
  setLang("en");
});

beforeEach(() => {
  vi.useFakeTimers();
  // Screens behind the routes ask their line's panel for lists; the test
  // lines name hosts that exist nowhere, and a unit test makes no lookup.
  vi.stubGlobal("fetch", () => new Promise<Response>(() => undefined));
  portal.verifyPlaylistPin.mockReset();
  platform.exitApp.mockReset();
  view = mount();
});

afterEach(() => {
  view.unmount();
  vi.unstubAllGlobals();
  // let queued toasts expire
  act(() => vi.advanceTimersByTime(10_000));
  vi.useRealTimers();
});

const route = () => view.container.querySelector("[data-route]")?.getAttribute("data-route") ?? null;
const tile = (name: string) => view.container.querySelector<HTMLElement>(`[role=button][aria-label="${name}"]`) as HTMLElement;
const dialogTitle = () => document.querySelector("[role=dialog]")?.textContent ?? null;
const filledDots = () => document.querySelectorAll('[data-pin-dot="filled"]').length;

function showHome(device: DeviceState): void {
  view.render(createElement(MainScreen, { device }));
  act(() => vi.advanceTimersByTime(HOME_FOCUS_MS));
}

/** Holds the line the way the device state does, so setLine switches it. */
function Harness({ lines, first, setLine }: { lines: Line[]; first: Line; setLine: (l: Line) => void }) {
  const [line, setCurrent] = useState(first);
  const device = fakeDevice(line, lines, {
    setLine: (l) => {
      setLine(l);
      setCurrent(l);
    },
  });
  return createElement(MainScreen, { device });
}

describe("main router", () => {
  it.each([
    // tile label, route, settings section, what has the first focus
    ["Playlists", "settings", "playlists", "Playlists"],
    ["My account", "settings", "general", "General info"],
    ["Settings", "settings", "player", "Player settings"],
    ["Search", "search", null, "‹ Back"],
    ["Contact", "settings", "contact", "Contact"],
  ])("the %s tile opens %s (section %s) with %s focused, and Back returns home", (label, to, section, focused) => {
    showHome(fakeDevice(xcLine(playlist(freshId(), { type: "xc" }))));
    expect(route()).toBe("home");
    act(() => tile(label).click());
    expect(route()).toBe(to);
    expect(view.container.querySelector(".screen")?.getAttribute("data-section")).toBe(section);
    expect(view.container.querySelector(".topbar .title")?.textContent).toBe(to === "settings" ? "Settings" : label);
    act(() => vi.advanceTimersByTime(Math.max(SETTINGS_FOCUS_MS, SEARCH_FOCUS_MS)));
    expect(document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.textContent).toBe(focused);

    press("back");
    expect(route()).toBe("home");
  });

  it.each([
    ["Catch Up", "catchup"],
    ["TV Guide", "epg"],
  ])("the %s tile opens the %s screen of an Xtream line and Back returns home", (label, to) => {
    showHome(fakeDevice(xcLine(playlist(freshId(), { type: "xc" }))));
    act(() => tile(label).click());
    expect(route()).toBe(to);
    expect(view.container.querySelector(".topbar .title")?.textContent).toBe(label);
    press("back");
    expect(route()).toBe("home");
  });

  it.each([
    ["Movies", "movies"],
    ["Series", "series"],
  ])("the %s tile opens the %s browser and Back returns home", (label, to) => {
    showHome(fakeDevice(xcLine(playlist(freshId(), { type: "xc" }))));
    act(() => tile(label).click());
    expect(route()).toBe(to);
    expect(view.container.querySelector(".topbar .title")?.textContent).toBe(label);
    press("back");
    expect(route()).toBe("home");
  });

  it.each([
    // tile label, route, the group Live TV opens on (none until the lists arrive)
    ["Live TV", "live", ""],
    ["Favorites", "favorites", "__fav__"],
  ])("the %s tile opens Live TV on route %s and Back returns home", (label, to, group) => {
    showHome(fakeDevice(m3uLine(playlist(freshId()))));
    act(() => tile(label).click());
    expect(route()).toBe(to);
    expect(view.container.querySelector(".screen")?.getAttribute("data-group")).toBe(group);
    expect(view.container.querySelector("[data-heading]")?.textContent).toBe("Live TV");
    press("back");
    expect(route()).toBe("home");
  });

  it("keeps the route when the device state refreshes with the same line", () => {
    const line = m3uLine(playlist(freshId()));
    showHome(fakeDevice(line));
    act(() => tile("Search").click());
    view.render(createElement(MainScreen, { device: fakeDevice(line) }));
    expect(route()).toBe("search");
  });

  it("shows the new line's name when a status replaces the line", () => {
    showHome(fakeDevice(m3uLine(playlist(freshId(), { name: "Old" }))));
    view.render(createElement(MainScreen, { device: fakeDevice(m3uLine(playlist(freshId(), { name: "New" }))) }));
    expect(view.container.querySelector("[data-playlist-name]")?.textContent).toBe("Playlist: New");
  });
});

describe("playlist gate", () => {
  async function typePin(pin: string): Promise<void> {
    for (const d of pin) press(d);
    await act(() => vi.advanceTimersByTimeAsync(0));
  }

  function openGate(lines: Line[], first = lines[0]): ReturnType<typeof vi.fn> {
    const setLine = vi.fn();
    view.render(createElement(Harness, { lines, first, setLine }));
    act(() => vi.advanceTimersByTime(60)); // first focus in the pad
    return setLine;
  }

  it.each([
    ["its name", "Sport", "“Sport” is protected. Enter its PIN to open it."],
    ["my_playlist when nameless", "", "“My playlist” is protected. Enter its PIN to open it."],
  ])("asks for the PIN over any route, titled with %s", (_, name, title) => {
    const id = freshId();
    openGate([m3uLine(playlist(id, { name, protected: true }))]);
    expect(dialogTitle()).toContain(title);
    expect(route()).toBeNull();
  });

  it("a right PIN unlocks the playlist and shows home", async () => {
    const id = freshId();
    portal.verifyPlaylistPin.mockResolvedValue(true);
    openGate([m3uLine(playlist(id, { protected: true }))]);
    await typePin("4321");
    expect(portal.verifyPlaylistPin).toHaveBeenCalledWith(id, "4321");
    expect(isLocked(playlist(id, { protected: true }))).toBe(false);
    expect(route()).toBe("home");
  });

  it.each([
    ["a wrong PIN", () => Promise.resolve(false), "Wrong PIN"],
    ["a failed request", () => Promise.reject(new TypeError("Failed to fetch")), "Cannot reach your provider. Check the television’s internet connection."],
  ])("%s gives an error toast and an empty pad, as often as the user tries", async (_, answer, text) => {
    portal.verifyPlaylistPin.mockImplementation(answer);
    openGate([m3uLine(playlist(freshId(), { protected: true }))]);
    for (let round = 1; round <= 3; round++) {
      await typePin("1");
      expect(filledDots()).toBe(1);
      await typePin("999");
      expect(getToasts().at(-1)).toMatchObject({ kind: "error", text });
      expect(filledDots()).toBe(0);
      expect(dialogTitle()).toContain("is protected");
    }
    // no lock-out: every attempt reached the portal
    expect(portal.verifyPlaylistPin).toHaveBeenCalledTimes(3);
    expect(route()).toBeNull();
  });

  it("a PIN typed while the first is checked is not sent", async () => {
    let answer: (ok: boolean) => void = () => undefined;
    portal.verifyPlaylistPin.mockImplementation(() => new Promise((ok) => (answer = ok)));
    openGate([m3uLine(playlist(freshId(), { protected: true }))]);
    await typePin("1111");
    await typePin("2222");
    expect(portal.verifyPlaylistPin).toHaveBeenCalledTimes(1);
    await act(async () => answer(false));
    await typePin("3333");
    expect(portal.verifyPlaylistPin).toHaveBeenCalledTimes(2);
  });

  it("cancel switches to the first line that is not locked", () => {
    const locked = m3uLine(playlist(freshId(), { protected: true }));
    const otherLocked = m3uLine(playlist(freshId(), { protected: true }));
    const unlocked = m3uLine(playlist(freshId(), { protected: true }));
    const open = m3uLine(playlist(freshId()));
    unlockPlaylist(unlocked.playlist.id);
    const setLine = openGate([locked, otherLocked, unlocked, open]);
    act(() => (document.querySelector('[data-pin-key="✕"]') as HTMLElement).click());
    expect(setLine).toHaveBeenCalledWith(unlocked);
    expect(route()).toBe("home");
  });

  it("with every line locked, Back shows the exit dialog, keeps it shown, and only its cancel hides it", () => {
    openGate([m3uLine(playlist(freshId(), { protected: true })), m3uLine(playlist(freshId(), { protected: true }))]);
    press("back");
    expect(dialogTitle()).toContain("is protected");
    expect(document.querySelector("#exit-confirm-title")?.textContent).toBe("Exit Velora Player?");
    press("back");
    press("back");
    expect(document.querySelector("#exit-confirm-title")).not.toBeNull();

    act(() => vi.advanceTimersByTime(30));
    expect(document.activeElement?.textContent).toBe("Cancel");
    press("enter");
    expect(document.querySelector("#exit-confirm-title")).toBeNull();
    // the pad takes the focus back
    act(() => vi.advanceTimersByTime(30));
    expect(document.activeElement?.getAttribute("data-pin-key")).toBe("1");
    expect(platform.exitApp).not.toHaveBeenCalled();
  });

  it("digits typed while the exit dialog covers the pad reach neither the pad nor the portal", async () => {
    portal.verifyPlaylistPin.mockResolvedValue(true);
    const id = freshId();
    openGate([m3uLine(playlist(id, { protected: true }))]);
    press("back");
    act(() => vi.advanceTimersByTime(30));
    await typePin("4321");
    expect(portal.verifyPlaylistPin).not.toHaveBeenCalled();
    expect(isLocked(playlist(id, { protected: true }))).toBe(true);

    press("enter"); // the exit dialog's Cancel
    await typePin("4321");
    expect(portal.verifyPlaylistPin).toHaveBeenCalledWith(id, "4321");
  });

  it("a check that fails while the exit dialog is open leaves the dialog on top", async () => {
    let answer: (ok: boolean) => void = () => undefined;
    portal.verifyPlaylistPin.mockImplementation(() => new Promise((ok) => (answer = ok)));
    openGate([m3uLine(playlist(freshId(), { protected: true }))]);
    await typePin("1111");
    press("back"); // cancel while the portal checks
    act(() => vi.advanceTimersByTime(30));
    await act(async () => answer(false));
    expect(getToasts().at(-1)).toMatchObject({ kind: "error", text: "Wrong PIN" });

    await typePin("2222");
    expect(portal.verifyPlaylistPin).toHaveBeenCalledTimes(1);
    act(() => vi.advanceTimersByTime(30));
    expect(document.activeElement?.textContent).toBe("Cancel");
  });

  it("the exit dialog's confirmation quits the program", () => {
    openGate([m3uLine(playlist(freshId(), { protected: true }))]);
    press("back");
    act(() => (document.querySelector('[aria-label="Exit"]') as HTMLElement).click());
    expect(platform.exitApp).toHaveBeenCalledTimes(1);
  });
});
