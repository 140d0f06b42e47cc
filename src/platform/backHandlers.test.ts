import { act, createElement, type ReactElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, describe, expect, it } from "vitest";
import { pushBackHandler, runBackHandlers, useBackHandler, type BackHandler } from "./backHandlers";

const removers: (() => void)[] = [];
function push(handler: BackHandler): () => void {
  const remove = pushBackHandler(handler);
  removers.push(remove);
  return remove;
}
afterEach(() => {
  for (const remove of removers.splice(0)) remove();
});

describe("the Back-handler stack", () => {
  it("reports false when the stack is empty", () => {
    expect(runBackHandlers()).toBe(false);
  });

  it("asks the newest handler first and stops at the first that consumes", () => {
    const asked: string[] = [];
    push(() => (asked.push("screen"), true));
    push(() => (asked.push("dialog"), true));
    expect(runBackHandlers()).toBe(true);
    expect(asked).toEqual(["dialog"]);
  });

  it("passes a declined Back on to older handlers", () => {
    const asked: string[] = [];
    push(() => (asked.push("oldest"), true));
    push(() => (asked.push("middle"), false));
    push(() => (asked.push("newest"), false));
    expect(runBackHandlers()).toBe(true);
    expect(asked).toEqual(["newest", "middle", "oldest"]);
  });

  it("reports false when every handler declines", () => {
    push(() => false);
    push(() => false);
    expect(runBackHandlers()).toBe(false);
  });

  it("lets a handler remove itself while the stack runs", () => {
    const asked: string[] = [];
    push(() => (asked.push("screen"), true));
    const removeDialog = push(() => {
      asked.push("dialog");
      removeDialog();
      return false;
    });
    expect(runBackHandlers()).toBe(true);
    expect(asked).toEqual(["dialog", "screen"]);
    asked.length = 0;
    runBackHandlers();
    expect(asked).toEqual(["screen"]);
  });

  it("acts once per remover", () => {
    const asked: string[] = [];
    push(() => (asked.push("a"), false));
    const b = () => (asked.push("b"), false);
    push(b);
    const removeSecondB = push(b);
    removeSecondB();
    removeSecondB(); // a second call must not take out the other b
    runBackHandlers();
    expect(asked).toEqual(["b", "a"]);
  });

  it("takes out the newer of two identical handlers", () => {
    const asked: string[] = [];
    const same = () => (asked.push("same"), false);
    const removeOlder = push(same);
    push(() => (asked.push("between"), false));
    push(same);
    removeOlder();
    runBackHandlers();
    expect(asked).toEqual(["between", "same"]);
  });
});

describe("useBackHandler", () => {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

  function Takes({ label, log, consume }: { label: string; log: string[]; consume: boolean }): null {
    useBackHandler(() => {
      log.push(label);
      return consume;
    });
    return null;
  }

  function mount(el: ReactElement): Root {
    const root = createRoot(document.createElement("div"));
    act(() => root.render(el));
    return root;
  }

  it("keeps the place of the mount and calls the latest render's handler", () => {
    const log: string[] = [];
    const screen = mount(createElement(Takes, { label: "screen v1", log, consume: true }));
    const dialog = mount(createElement(Takes, { label: "dialog", log, consume: false }));
    // A re-render of the older component must not move it ahead of the newer one.
    act(() => screen.render(createElement(Takes, { label: "screen v2", log, consume: true })));

    expect(runBackHandlers()).toBe(true);
    expect(log).toEqual(["dialog", "screen v2"]);

    log.length = 0;
    act(() => dialog.unmount());
    runBackHandlers();
    expect(log).toEqual(["screen v2"]);

    act(() => screen.unmount());
    expect(runBackHandlers()).toBe(false);
  });
});
