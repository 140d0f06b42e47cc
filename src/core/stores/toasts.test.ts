import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Toast, ToastKind } from "./toasts";

type Module = typeof import("./toasts");
let m: Module;

beforeEach(async () => {
  // Fake timers make the display durations exact steps rather than waits.
  vi.useFakeTimers();
  vi.resetModules();
  m = await import("./toasts");
});
afterEach(() => vi.useRealTimers());

const texts = (list: readonly Toast[]) => list.map((t) => t.text);

describe("toast", () => {
  it("numbers notices from 1 and defaults to info", () => {
    m.toast("saved", "success");
    m.toast("hello");
    expect(m.getToasts()).toEqual([
      { id: 1, kind: "success", text: "saved" },
      { id: 2, kind: "info", text: "hello" },
    ]);
  });

  it("ignores an empty text", () => {
    const listener = vi.fn();
    m.subscribeToasts(listener);
    m.toast("");
    expect(m.getToasts()).toEqual([]);
    expect(listener).not.toHaveBeenCalled();
  });

  it("keeps the last three of four quick notices and hands listeners the whole queue", () => {
    const seen: string[][] = [];
    m.subscribeToasts((list) => seen.push(texts(list)));
    for (const t of ["one", "two", "three", "four"]) m.toast(t);
    expect(texts(m.getToasts())).toEqual(["two", "three", "four"]);
    expect(seen).toEqual([["one"], ["one", "two"], ["one", "two", "three"], ["two", "three", "four"]]);
  });

  it.each<[ToastKind, number]>([
    ["info", 3000],
    ["success", 2600],
    ["error", 5000],
  ])("removes a %s notice after %i ms, notifying again", (kind, ms) => {
    const listener = vi.fn();
    m.toast("notice", kind);
    m.subscribeToasts(listener);
    vi.advanceTimersByTime(ms - 1);
    expect(m.getToasts()).toHaveLength(1); // just inside
    vi.advanceTimersByTime(1);
    expect(m.getToasts()).toEqual([]); // just outside
    expect(listener).toHaveBeenCalledTimes(1);
    expect(listener).toHaveBeenCalledWith([]);
  });

  it("lets each notice of a mixed queue go after its own duration", () => {
    m.toast("error", "error");
    m.toast("info", "info");
    m.toast("success", "success");
    vi.advanceTimersByTime(2600);
    expect(texts(m.getToasts())).toEqual(["error", "info"]);
    vi.advanceTimersByTime(400);
    expect(texts(m.getToasts())).toEqual(["error"]);
    vi.advanceTimersByTime(2000);
    expect(m.getToasts()).toEqual([]);
  });

  it("does not notify when a notice already pushed out of the queue expires", () => {
    m.toast("first", "success"); // expires at 2600
    m.toast("a", "error");
    m.toast("b", "error");
    m.toast("c", "error"); // pushes "first" out
    const listener = vi.fn();
    m.subscribeToasts(listener);
    vi.advanceTimersByTime(2600);
    expect(listener).not.toHaveBeenCalled();
    expect(texts(m.getToasts())).toEqual(["a", "b", "c"]);
  });
});
