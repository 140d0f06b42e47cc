import { act, createElement } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { DeviceState } from "../core/device/deviceController";
import { setLang } from "../core/i18n";
import { fakeDevice, m3uLine, mount, playlist, press, useTestLayout, type Mounted } from "./testSupport";

const state = vi.hoisted(() => ({ device: null as DeviceState | null }));
vi.mock("../core/device/useDevice", () => ({ useDevice: () => state.device }));

const { AppRoot } = await import("./AppRoot");

let view: Mounted;
const open = m3uLine(playlist(1, { name: "Acasă" }));

beforeAll(() => {
  useTestLayout();
  setLang("en");
});

beforeEach(() => {
  vi.useFakeTimers();
  // Home asks for the line's lists; here nothing answers, and no request
  // (nor the name lookup before it) leaves the test.
  vi.stubGlobal("fetch", () => new Promise<Response>(() => undefined));
  view = mount();
});

afterEach(() => {
  view.unmount();
  delete (window as { appNative?: unknown }).appNative;
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

function show(device: DeviceState): void {
  state.device = device;
  view.render(createElement(AppRoot));
}

const route = () => view.container.querySelector("[data-route]")?.getAttribute("data-route") ?? null;

describe("AppRoot", () => {
  it.each([
    ["ready with a line", fakeDevice(open), "home"],
    ["ready without a line", fakeDevice(open, [open], { line: null }), null],
    ["loading", fakeDevice(open, [open], { phase: "loading" }), null],
    ["needing a playlist", fakeDevice(open, [], { phase: "need_playlist", line: null }), null],
    ["failed", fakeDevice(open, [], { phase: "error", line: null, error: "HTTP 503" }), null],
  ])("a device %s shows route %s", (_, device, shown) => {
    show(device);
    expect(route()).toBe(shown);
    // the toast region is there on every screen
    expect(view.container.querySelectorAll("[data-toasts]")).toHaveLength(1);
  });

  it("starts the router at home again when the device returns to ready", () => {
    const device = fakeDevice(open);
    show(device);
    act(() => (view.container.querySelector('[aria-label="Search"]') as HTMLElement).click());
    expect(route()).toBe("search");
    show({ ...device, phase: "loading" });
    show(device);
    expect(route()).toBe("home");
  });

  it("F11 toggles fullscreen through the bridge and is kept from the page", () => {
    const toggleFullscreen = vi.fn(() => Promise.resolve(true));
    (window as { appNative?: unknown }).appNative = { toggleFullscreen };
    show(fakeDevice(open));
    const event = press("F11");
    expect(toggleFullscreen).toHaveBeenCalledTimes(1);
    expect(event.defaultPrevented).toBe(true);
    press("a");
    expect(toggleFullscreen).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["no bridge", undefined],
    ["a bridge without the command", { available: true }],
  ])("with %s F11 keeps its usual meaning", (_, bridge) => {
    (window as { appNative?: unknown }).appNative = bridge;
    show(fakeDevice(open));
    expect(press("F11").defaultPrevented).toBe(false);
  });

  it("a refused toggle does not break the page", async () => {
    (window as { appNative?: unknown }).appNative = { toggleFullscreen: () => Promise.reject(new Error("no window")) };
    show(fakeDevice(open));
    expect(press("F11").defaultPrevented).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(route()).toBe("home");
  });
});
