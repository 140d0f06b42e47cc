import { act, createElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setLang } from "../core/i18n";
import { TOAST_MS, toast } from "../core/stores/toasts";
import { ToastView } from "./ToastView";
import { mount, type Mounted } from "./testSupport";

let view: Mounted;

beforeEach(() => {
  setLang("en");
  vi.useFakeTimers();
  view = mount();
  view.render(createElement(ToastView));
});

afterEach(() => {
  view.unmount();
  act(() => vi.advanceTimersByTime(10_000));
  vi.useRealTimers();
});

const region = () => view.container.querySelector("[data-toasts]") as HTMLElement;
const shown = () => [...region().querySelectorAll<HTMLElement>("[data-toast]")].map((el) => [el.dataset.toast, el.textContent]);

describe("toast view", () => {
  it("is a polite live region bottom-centred above the safe area, even when empty", () => {
    expect(region().getAttribute("role")).toBe("status");
    expect(region().getAttribute("aria-live")).toBe("polite");
    expect(region().getAttribute("aria-label")).toBe("Notifications");
    expect(region().style.bottom).toBe("var(--safe-y)");
    expect(region().style.left).toBe("50%");
    expect(shown()).toEqual([]);
  });

  it("shows the last three notices in order", () => {
    act(() => {
      toast("one");
      toast("two", "success");
      toast("three", "error");
      toast("four");
    });
    expect(shown()).toEqual([
      ["success", "two"],
      ["error", "three"],
      ["info", "four"],
    ]);
  });

  it.each([
    ["success", "var(--green)"],
    ["error", "var(--danger)"],
    ["info", "var(--line)"],
  ] as const)("a %s notice is edged in %s and leaves after its time", (kind, colour) => {
    act(() => toast("note", kind));
    const el = region().querySelector<HTMLElement>("[data-toast]") as HTMLElement;
    expect(el.style.borderColor).toBe(colour);
    act(() => vi.advanceTimersByTime(TOAST_MS[kind] - 1));
    expect(shown()).toHaveLength(1);
    act(() => vi.advanceTimersByTime(1));
    expect(shown()).toHaveLength(0);
  });
});
