import { act, createElement } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { getCatalogueVersion } from "../core/catalogue/catalogue";
import type { ReloadOutcome } from "../core/device/deviceController";
import { setLang } from "../core/i18n";
import { APP_VERSION } from "../core/net/constants";
import { getToasts } from "../core/stores/toasts";
import { HOME_FOCUS_MS, HomeScreen, type HomeScreenProps } from "./HomeScreen";
import { fakeDevice, focusedLabel, m3uLine, mount, playlist, press, useTestLayout, xcLine, type Mounted } from "./testSupport";

let view: Mounted;

beforeAll(() => {
  useTestLayout();
  setLang("en");
});

beforeEach(() => {
  vi.useFakeTimers();
  view = mount();
});

afterEach(() => {
  view.unmount();
  act(() => vi.advanceTimersByTime(10_000));
  vi.useRealTimers();
});

function show(over: Partial<HomeScreenProps> = {}): HomeScreenProps {
  const props: HomeScreenProps = {
    device: fakeDevice(m3uLine(playlist(1, { name: "Acasă" }))),
    isXtream: false,
    open: vi.fn(),
    openSettings: vi.fn(),
    ...over,
  };
  view.render(createElement(HomeScreen, props));
  act(() => vi.advanceTimersByTime(HOME_FOCUS_MS));
  return props;
}

const tile = (name: string) => view.container.querySelector<HTMLElement>(`[aria-label="${name}"]`) as HTMLElement;
const exitShown = () => document.querySelector("#exit-confirm-title") !== null;

describe("home tiles", () => {
  // tile, enabled on an Xtream line, enabled on an M3U line
  it.each([
    ["Live TV", true, true],
    ["Movies", true, false],
    ["Series", true, false],
    ["Catch Up", true, false],
    ["Playlists", true, true],
    ["Favorites", true, true],
    ["TV Guide", true, true],
    ["My account", true, true],
    ["Settings", true, true],
    ["Search", true, true],
    ["Reload playlist", true, true],
    ["Contact", true, true],
  ])("%s: enabled on Xtream %s, on M3U %s", (label, onXtream, onM3u) => {
    for (const [isXtream, enabled] of [
      [true, onXtream],
      [false, onM3u],
    ] as const) {
      show({ isXtream });
      const el = tile(label);
      expect(el.hasAttribute("data-sn")).toBe(enabled);
      expect(el.tabIndex).toBe(enabled ? 0 : -1);
      expect(el.classList.contains("disabled")).toBe(!enabled);
      expect(el.getAttribute("aria-disabled")).toBe(enabled ? null : "true");
    }
  });

  it("a disabled tile does nothing when clicked, and arrows never land on it", () => {
    const props = show({ isXtream: false });
    act(() => tile("Movies").click());
    expect(props.open).not.toHaveBeenCalled();
    expect(view.container.querySelectorAll(".disabled[data-sn], .disabled[data-sn-autofocus]")).toHaveLength(0);
  });

  it.each([
    [true, ["epg"]],
    [false, []],
  ])("the TV Guide tile on an Xtream line %s opens %j", (isXtream, routes) => {
    const props = show({ isXtream });
    act(() => tile("TV Guide").click());
    expect(vi.mocked(props.open).mock.calls.map((c) => c[0])).toEqual(routes);
  });

  it.each<[string, ReloadOutcome, { kind: string; text: string } | null]>([
    ["has worked", "done", { kind: "success", text: "Playlist reloaded" }],
    ["has failed", "failed", { kind: "error", text: "Cannot reach the server" }],
    ["was overtaken by a newer one", "dropped", null],
  ])("Reload playlist empties the catalogue, registers again, and tells what came once the registration %s (%s)", async (_label, outcome, said) => {
    let settle!: (outcome: ReloadOutcome) => void;
    const reload = vi.fn(() => new Promise<ReloadOutcome>((ok) => (settle = ok)));
    const props = show({ device: fakeDevice(m3uLine(playlist(1)), undefined, { reload }) });
    const before = getCatalogueVersion();
    const lastId = getToasts().at(-1)?.id ?? 0;
    const added = () => getToasts().filter((t) => t.id > lastId);
    act(() => tile("Reload playlist").click());
    expect(getCatalogueVersion()).toBeGreaterThan(before);
    expect(props.device.reload).toHaveBeenCalledTimes(1);
    // nothing is said while the registration runs
    expect(added()).toEqual([]);

    // The device state leaves the ready phase meanwhile: home is gone when the answer comes.
    view.unmount();
    view = mount();
    await act(async () => settle(outcome));
    expect(added()).toEqual(said ? [expect.objectContaining(said)] : []);
  });
});

describe("home screen", () => {
  it("focuses Live TV once laid out", () => {
    view.render(createElement(HomeScreen, { device: fakeDevice(m3uLine(playlist(2))), isXtream: true, open: vi.fn(), openSettings: vi.fn() }));
    act(() => vi.advanceTimersByTime(HOME_FOCUS_MS - 1));
    expect(focusedLabel()).not.toBe("Live TV");
    act(() => vi.advanceTimersByTime(1));
    expect(focusedLabel()).toBe("Live TV");
  });

  it("Back toggles the exit dialog, and the focus returns to the menu", () => {
    show();
    press("back");
    expect(exitShown()).toBe(true);
    act(() => vi.advanceTimersByTime(30)); // the dialog's first focus
    expect(focusedLabel()).toBe("Cancel");
    press("back");
    expect(exitShown()).toBe(false);
    act(() => vi.advanceTimersByTime(HOME_FOCUS_MS));
    expect(focusedLabel()).toBe("Live TV");
    press("back");
    expect(exitShown()).toBe(true);
  });

  it("the power tile opens the exit dialog", () => {
    show();
    act(() => tile("Exit the app").click());
    expect(exitShown()).toBe(true);
  });

  it("leaves Back to others once unmounted", () => {
    show();
    view.unmount();
    view = mount();
    press("back");
    expect(exitShown()).toBe(false);
  });

  it.each([
    ["Acasă", "Playlist: Acasă"],
    ["", "Playlist: My playlist"],
  ])("the footer names the playlist %j", (name, text) => {
    show({ device: fakeDevice(xcLine(playlist(3, { name, type: "xc" }))) });
    expect(view.container.querySelector("[data-playlist-name]")?.textContent).toBe(text);
    expect(view.container.textContent).toContain("Velora Player v" + APP_VERSION);
    expect(view.container.querySelector(".brand")?.textContent).toBe("VELORA PLAYER");
    expect(view.container.querySelector("nav")?.getAttribute("aria-label")).toBe("Main menu");
  });
});
