import { describe, expect, it, vi } from "vitest";
import { createStore } from "./store";

describe("createStore", () => {
  it("starts with the initial value", () => {
    expect(createStore({ n: 1 }).getState()).toEqual({ n: 1 });
  });

  it("notifies every listener once per change", () => {
    const store = createStore(0);
    const a = vi.fn();
    const b = vi.fn();
    store.subscribe(a);
    store.subscribe(b);
    store.setState(1);
    store.setState((n) => n + 1);
    expect(store.getState()).toBe(2);
    expect(a).toHaveBeenCalledTimes(2);
    expect(b).toHaveBeenCalledTimes(2);
  });

  it.each<[string, unknown, unknown, boolean]>([
    ["the same object", "same", "same", false],
    ["NaN again", Number.NaN, Number.NaN, false],
    ["the same number", 5, 5, false],
    ["-0 after +0", 0, -0, true], // Object.is tells them apart
    ["an equal but new object", { a: 1 }, { a: 1 }, true],
  ])("setting %s notifies: %s", (_label, first, second, notifies) => {
    const shared = { a: 1 };
    const pick = (v: unknown) => (v === "same" ? shared : v);
    const store = createStore<unknown>(pick(first));
    const listener = vi.fn();
    store.subscribe(listener);
    store.setState(pick(second));
    expect(listener).toHaveBeenCalledTimes(notifies ? 1 : 0);
  });

  it("stops notifying after unsubscribe, and unsubscribing twice is harmless", () => {
    const store = createStore(0);
    const listener = vi.fn();
    const unsubscribe = store.subscribe(listener);
    unsubscribe();
    unsubscribe();
    store.setState(1);
    expect(listener).not.toHaveBeenCalled();
  });

  it("lets a listener unsubscribe itself while the others are still notified", () => {
    const store = createStore(0);
    const calls: string[] = [];
    const off = store.subscribe(() => {
      calls.push("once");
      off();
    });
    store.subscribe(() => calls.push("always"));
    store.setState(1);
    store.setState(2);
    expect(calls).toEqual(["once", "always", "always"]);
  });
});
