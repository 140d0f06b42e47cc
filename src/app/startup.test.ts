import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { APP_VERSION, BUILD_STAMP } from "../core/net/constants";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const calls = vi.hoisted(() => [] as string[]);
vi.mock("../platform/navigation", async (original) => ({
  ...(await original<object>()),
  installNavigation: () => calls.push("installNavigation"),
}));
vi.mock("../platform/platformHooks", async (original) => ({
  ...(await original<object>()),
  registerTvKeys: () => calls.push("registerTvKeys"),
}));
// The application itself is tested elsewhere; here only what start-up mounts.
vi.mock("./AppRoot", async () => {
  const { createElement } = await import("react");
  return { AppRoot: () => createElement("main", { "data-app-root": "" }) };
});

const { buildText, isControlsPage, startApp } = await import("./startup");

describe("isControlsPage", () => {
  it.each([
    ["?controls=1", true],
    ["?a=2&controls=1", true],
    ["?controls=1&a=2", true],
    ["?controls=10", true], // only the text right after ? or & is tested
    ["?controls=0", false],
    ["?controls=", false],
    ["?xcontrols=1", false],
    ["?a=controls=1", false],
    ["", false],
    ["?", false],
  ])("%j → %s", (search, controls) => {
    expect(isControlsPage(search)).toBe(controls);
  });
});

describe("startApp", () => {
  let element: HTMLElement;
  let log: ReturnType<typeof vi.spyOn>;

  beforeEach(() => {
    calls.length = 0;
    element = document.createElement("div");
    document.body.appendChild(element);
    delete window.__BUILD__;
    log = vi.spyOn(console, "log").mockImplementation(() => calls.push("log"));
  });

  afterEach(() => {
    element.remove();
    log.mockRestore();
  });

  it("registers the remote keys and navigation first, then tells the build and mounts the application", () => {
    let root: ReturnType<typeof startApp> | undefined;
    act(() => {
      root = startApp("?lang=ro", element);
    });
    expect(calls).toEqual(["registerTvKeys", "installNavigation", "log"]);
    expect(log).toHaveBeenCalledWith("[velora] build", APP_VERSION, BUILD_STAMP);
    expect(window.__BUILD__).toBe(APP_VERSION + " · " + BUILD_STAMP);
    expect(buildText()).toBe(window.__BUILD__);
    expect(element.querySelector("[data-app-root]")).not.toBeNull();
    act(() => root?.unmount());
  });

  it("on the controls-bar page installs neither keys nor navigation, and shows the bar without the boundary", () => {
    // The bar draws only once the main window's player reports in, so the
    // page gets a bus to hear it on.
    const listeners = new Map<string, (payload: unknown) => void>();
    (window as { appNative?: unknown }).appNative = {
      available: true,
      on: (name: string, cb: (payload: unknown) => void) => (listeners.set(name, cb), () => listeners.delete(name)),
    };
    let root: ReturnType<typeof startApp> | undefined;
    try {
      act(() => {
        root = startApp("?x=1&controls=1", element);
      });
      expect(calls).toEqual(["log"]);
      expect(window.__BUILD__).toBe(buildText());
      expect(element.querySelector("[data-app-root]")).toBeNull();
      act(() => listeners.get("player-state")?.({ active: true, live: true, title: "Pro TV", position: 0, duration: 0 }));
      expect(element.querySelector("[data-controls-bar]")?.textContent).toContain("Pro TV");
      act(() => root?.unmount());
      expect(listeners.size).toBe(0);
    } finally {
      delete (window as { appNative?: unknown }).appNative;
    }
  });

  it("refuses a page without its root element", () => {
    expect(() => startApp("", null)).toThrow(/#root/);
  });
});
