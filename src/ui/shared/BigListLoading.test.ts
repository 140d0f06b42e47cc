import { act, createElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setLang } from "../../core/i18n";
import { BigListLoading } from "./BigListLoading";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLElement;
let root: Root;

beforeEach(() => {
  vi.useFakeTimers();
  act(() => setLang("en"));
  container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
  act(() => root.render(createElement(BigListLoading)));
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
  vi.useRealTimers();
});

const shown = () => container.querySelector(".muted")?.textContent;

describe("BigListLoading", () => {
  it.each([
    [0, "Loading…"],
    [2999, "Loading…"],
    [3000, "Loading your list — this one is large…"],
    [7999, "Loading your list — this one is large…"],
    [8000, "Almost there, a big list takes a moment…"],
    [60_000, "Almost there, a big list takes a moment…"],
  ])("after %i ms of the same mount shows %j", (ms, text) => {
    act(() => vi.advanceTimersByTime(ms));
    expect(shown()).toBe(text);
  });

  it("is a polite live status around a spinner labelled in the current language", () => {
    act(() => setLang("ro"));
    const status = container.firstElementChild as HTMLElement;
    expect(status.getAttribute("role")).toBe("status");
    expect(status.getAttribute("aria-live")).toBe("polite");
    expect(status.querySelector('[role="progressbar"]')?.getAttribute("aria-label")).toBe("Se încarcă…");
    act(() => vi.advanceTimersByTime(3000));
    expect(shown()).toBe("Se încarcă lista ta — e una mare…");
  });

  it("counts from its own mount and leaves no timer behind", () => {
    act(() => vi.advanceTimersByTime(9000));
    act(() => root.render(createElement("div", null, createElement(BigListLoading, { key: "again" }))));
    expect(shown()).toBe("Loading…");
    act(() => root.render(createElement("div")));
    expect(vi.getTimerCount()).toBe(0);
  });
});
