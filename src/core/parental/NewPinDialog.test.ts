import { act, createElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { setLang } from "../i18n";
import { installNavigation, setMeasure } from "../../platform/navigation";
import { NewPinDialog } from "./NewPinDialog";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLElement;
let root: Root;

beforeAll(() => {
  setMeasure(() => ({ left: 0, top: 0, width: 56, height: 56 }));
  installNavigation();
  setLang("en");
});

beforeEach(() => {
  vi.useFakeTimers();
  container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
  vi.useRealTimers();
});

function open() {
  const props = { onSuccess: vi.fn(), onCancel: vi.fn() };
  act(() => root.render(createElement(NewPinDialog, props)));
  act(() => vi.advanceTimersByTime(50));
  return props;
}

function type(pin: string): void {
  for (const d of pin) {
    act(() => {
      (document.activeElement ?? document.body).dispatchEvent(
        new KeyboardEvent("keydown", { key: d, keyCode: d.charCodeAt(0), bubbles: true, cancelable: true }),
      );
    });
  }
}

const title = () => {
  const dialog = container.querySelector('[role="dialog"]');
  return document.getElementById(dialog?.getAttribute("aria-labelledby") ?? "")?.textContent ?? null;
};
const alertText = () => container.querySelector('[role="alert"]')?.textContent ?? null;

describe("NewPinDialog", () => {
  it("asks for the new PIN, then for the same PIN again, and hands it on once both agree", () => {
    const props = open();
    expect([title(), alertText()]).toEqual(["Enter new PIN", null]);
    type("2580");
    expect(title()).toBe("Enter the new PIN again");
    expect(props.onSuccess).not.toHaveBeenCalled();
    type("2580");
    expect(props.onSuccess).toHaveBeenCalledExactlyOnceWith("2580");
  });

  it("starts over after a second entry that differs, and then takes a PIN typed twice alike", () => {
    const props = open();
    type("2580");
    type("2581"); // a typo
    expect([title(), alertText()]).toEqual(["Enter new PIN", "The two PINs differ. Start again."]);
    // The first entry is forgotten: repeating it alone is not enough.
    type("2581");
    expect([title(), alertText()]).toEqual(["Enter the new PIN again", null]);
    type("2581");
    expect(props.onSuccess).toHaveBeenCalledExactlyOnceWith("2581");
  });

  it.each([
    ["the first", ""],
    ["the second", "1234"],
  ])("cancels from %s entry with Back", (_label, before) => {
    const props = open();
    type(before);
    act(() => {
      (document.activeElement ?? document.body).dispatchEvent(
        new KeyboardEvent("keydown", { key: "Backspace", keyCode: 8, bubbles: true, cancelable: true }),
      );
    });
    expect(props.onCancel).toHaveBeenCalledTimes(1);
    expect(props.onSuccess).not.toHaveBeenCalled();
  });

  it("meets no lock-out: as many mismatches as the user makes, each only starts over", () => {
    const props = open();
    for (let i = 0; i < 6; i++) {
      type("1111");
      type("2222");
    }
    expect(alertText()).toBe("The two PINs differ. Start again.");
    type("3333");
    type("3333");
    expect(props.onSuccess).toHaveBeenCalledWith("3333");
  });
});
