import { act, createElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { DevicePhase } from "../../core/device/deviceController";
import { installNavigation, setMeasure } from "../../platform/navigation";
import { ONBOARDING_FOCUS_MS, OnboardingScreen } from "./OnboardingScreen";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLElement;
let root: Root;
let restoreMeasure: () => void;
let reload: ReturnType<typeof vi.fn>;
let exit: ReturnType<typeof vi.fn>;

beforeAll(() => installNavigation());

beforeEach(() => {
  vi.useFakeTimers();
  container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
  restoreMeasure = setMeasure(() => ({ left: 0, top: 0, width: 10, height: 10 }));
  reload = vi.fn();
  exit = vi.fn(() => Promise.resolve());
  (window as unknown as { appNative?: unknown }).appNative = { exit };
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
  restoreMeasure();
  vi.useRealTimers();
  delete (window as unknown as { appNative?: unknown }).appNative;
});

async function show(phase: DevicePhase, error = ""): Promise<void> {
  act(() => root.render(createElement(OnboardingScreen, { device: { phase, error, reload } })));
  await act(() => vi.advanceTimersByTimeAsync(ONBOARDING_FOCUS_MS));
}

function press(key: string): void {
  act(() => {
    window.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
  });
}

const card = () => container.querySelector(".card") as HTMLElement;
const dialog = () => container.querySelector("[role=dialog]");
const text = (el: Element | null) => el?.textContent ?? "";

describe("OnboardingScreen phases", () => {
  it("shows the brand and the device identity above every phase view", async () => {
    await show("loading");
    expect(text(card().querySelector(".brand"))).toBe("Velora Player");
    expect(text(card().querySelector(".brand .dot"))).toBe(" Player");
    expect(card().textContent).toMatch(/MAC02:7E:DA(:[0-9A-F]{2}){3}KEY[0-9]{6}/);
    expect(container.querySelector("[role=note]")).not.toBeNull();
  });

  it("shows a spinner while loading", async () => {
    await show("loading");
    const view = card().querySelector("[role=status]");
    expect(view?.querySelector(".spinner")).not.toBeNull();
    expect(text(view)).toBe("Getting ready…");
  });

  it("shows the error with a focused Retry that registers again", async () => {
    await show("error", "HTTP 503");
    const view = card().querySelector("[role=alert]") as HTMLElement;
    expect([...view.children].map(text)).toEqual(["Cannot reach the server", "HTTP 503", "Retry"]);
    const retry = view.querySelector("button") as HTMLButtonElement;
    expect(document.activeElement).toBe(retry);
    act(() => retry.click());
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it("shows the portal's QR code and address while waiting for a playlist", async () => {
    await show("need_playlist");
    const qr = card().querySelector("[role=img]");
    expect(qr?.getAttribute("aria-label")).toBe("QR code for portal.velora.test/");
    expect(text(card().querySelector(".mono.green:not([data-device-key])"))).toBe("portal.velora.test/");
    expect(text(card())).toContain("Waiting for you to add the playlist…");
    const refresh = card().querySelector("button") as HTMLButtonElement;
    expect(text(refresh)).toBe("I added it — refresh");
    expect(document.activeElement).toBe(refresh);
    act(() => refresh.click());
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it("shows no phase view when ready", async () => {
    await show("ready");
    expect(card().querySelectorAll("[role=status], [role=alert], button, canvas")).toHaveLength(0);
  });
});

describe("OnboardingScreen exit dialog", () => {
  it.each([
    ["Back", "Backspace"],
    ["Exit", "Escape"],
  ])("opens on %s with Cancel focused and closes on the same key", async (_label, key) => {
    await show("need_playlist");
    press(key);
    await act(() => vi.advanceTimersByTimeAsync(30));
    expect(dialog()).not.toBeNull();
    expect(text(document.activeElement)).toBe("Cancel");
    press(key);
    expect(dialog()).toBeNull();
    expect(exit).not.toHaveBeenCalled();
  });

  it("closes on Cancel and leaves only through the Exit tile", async () => {
    await show("loading");
    press("Backspace");
    const tiles = () => [...container.querySelectorAll<HTMLElement>("[role=dialog] [role=button]")];
    act(() => tiles()[0].click());
    expect(dialog()).toBeNull();
    press("Backspace");
    act(() => tiles()[1].click());
    expect(exit).toHaveBeenCalledTimes(1);
  });

  it("stays open across a phase change and keeps the focus inside", async () => {
    await show("loading");
    press("Escape");
    await act(() => vi.advanceTimersByTimeAsync(30));
    const cancel = document.activeElement;
    await show("error", "HTTP 500");
    expect(dialog()).not.toBeNull();
    expect(document.activeElement).toBe(cancel);
    // the handler pushed for the new phase still toggles the same flag
    press("Escape");
    expect(dialog()).toBeNull();
  });
});
