import { act, createElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { setLang } from "../i18n";
import { installNavigation, setMeasure } from "../../platform/navigation";
import { ExitDialog } from "../../ui/shared/ExitDialog";
import { PinDialog, type PinDialogProps } from "./PinDialog";
import { PinPad } from "./PinPad";
import { failureCount } from "./pinLockout";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const RIGHT = "2468";
let container: HTMLElement;
let root: Root | null;
let subjectNo = 0;

beforeAll(() => {
  // No layout in the test DOM: every element gets the same visible box.
  setMeasure(() => ({ left: 0, top: 0, width: 56, height: 56 }));
  installNavigation();
  setLang("en");
});

beforeEach(() => {
  vi.useFakeTimers();
  container = document.createElement("div");
  document.body.appendChild(container);
  root = null;
});

afterEach(() => {
  close();
  container.remove();
  vi.useRealTimers();
});

/** The dialog places its first focus 50 ms after it opens, once laid out. */
const FIRST_FOCUS_MS = 50;

function open(props: Partial<PinDialogProps> = {}, firstFocus = true): PinDialogProps {
  const all: PinDialogProps = { title: "Enter PIN", onSuccess: vi.fn(), onCancel: vi.fn(), ...props };
  root = createRoot(container);
  act(() => root?.render(createElement(PinDialog, all)));
  if (firstFocus) act(() => vi.advanceTimersByTime(FIRST_FOCUS_MS));
  return all;
}

function close(): void {
  act(() => root?.unmount());
  root = null;
}

const KEYS = {
  enter: { key: "Enter", keyCode: 13 },
  backspace: { key: "Backspace", keyCode: 8 },
  tizenBack: { key: "XF86Back", keyCode: 10009 },
  numpad7: { key: "Unidentified", keyCode: 103 },
} as const;

function press(key: string | keyof typeof KEYS): void {
  const init = key in KEYS ? KEYS[key as keyof typeof KEYS] : { key, keyCode: key.charCodeAt(0) };
  act(() => {
    (document.activeElement ?? document.body).dispatchEvent(
      new KeyboardEvent("keydown", { ...init, bubbles: true, cancelable: true }),
    );
  });
}

/** Types the digits and lets a started check finish. */
async function typePin(pin: string, checks: Promise<unknown>[] = []): Promise<void> {
  for (const d of pin) press(d);
  await act(async () => {
    await Promise.allSettled(checks);
  });
}

/** Whole seconds, one act each: React schedules the next tick only once it has rendered. */
function tick(seconds: number): void {
  for (let i = 0; i < seconds; i++) act(() => vi.advanceTimersByTime(1000));
}

const filledDots = () => container.querySelectorAll('[data-pin-dot="filled"]').length;
const alertText = () => container.querySelector('[role="alert"]')?.textContent ?? null;
const focusedKey = () => (document.activeElement as HTMLElement | null)?.getAttribute("data-pin-key") ?? null;

/** A verify that opens with RIGHT and remembers its pending answers. */
function checker() {
  const checks: Promise<boolean>[] = [];
  const verify = vi.fn((pin: string) => {
    const answer = Promise.resolve(pin === RIGHT);
    checks.push(answer);
    return answer;
  });
  return { checks, verify };
}

describe("PinDialog layout", () => {
  it("names the dialog by its title and puts the first focus on 1, 50 ms after it opens", () => {
    open({}, false);
    const dialog = container.querySelector('[role="dialog"]');
    const titleId = dialog?.getAttribute("aria-labelledby") ?? "";
    expect(document.getElementById(titleId)?.textContent).toBe("Enter PIN");
    act(() => vi.advanceTimersByTime(FIRST_FOCUS_MS - 1));
    expect(focusedKey()).toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(focusedKey()).toBe("1");
    const keys = [...container.querySelectorAll("[data-pin-key]")].map((b) => [b.textContent, b.getAttribute("aria-label")]);
    expect(keys.slice(9)).toEqual([
      ["⌫", "Delete last digit"],
      ["0", "0"],
      ["✕", "Cancel"],
    ]);
    expect(container.querySelector('[role="status"]')?.getAttribute("aria-label")).toBe("0 of 4 digits entered");
  });

  it("leaves an empty cell instead of ✕ when the pad cannot be cancelled", () => {
    root = createRoot(container);
    act(() => root?.render(createElement(PinPad, { title: "PIN", onComplete: vi.fn() })));
    expect(container.querySelector('[data-pin-key="✕"]')).toBeNull();
    expect(container.querySelectorAll("[data-pin-key]")).toHaveLength(11);
  });
});

describe("PinDialog keys", () => {
  it.each([
    ["the digit keys", ["1", "2", "3", "4"], "1234"],
    ["Enter on the focused key", ["enter", "enter", "enter", "enter"], "1111"],
    ["a numeric keypad's key codes", ["numpad7", "7", "7", "7"], "7777"],
  ])("takes a PIN from %s and empties the dots", (_label, keys, pin) => {
    const props = open();
    for (const k of keys.slice(0, 3)) press(k);
    expect(filledDots()).toBe(3);
    press(keys[3]);
    expect(props.onSuccess).toHaveBeenCalledWith(pin);
    expect(filledDots()).toBe(0);
  });

  it("deletes the last digit with ⌫", () => {
    open();
    press("5");
    press("6");
    const erase = container.querySelector<HTMLElement>('[data-pin-key="⌫"]');
    erase?.focus();
    press("enter");
    expect(filledDots()).toBe(1);
  });

  it.each(["backspace", "tizenBack"] as const)("cancels on %s and leaves no Back handler behind", (key) => {
    const props = open();
    press("1");
    press(key);
    expect(props.onCancel).toHaveBeenCalledTimes(1);
    close();
    press(key);
    expect(props.onCancel).toHaveBeenCalledTimes(1);
  });
});

describe("a pad under another dialog", () => {
  it("takes no digit keys while a dialog covers it, and takes them again once it is gone", () => {
    const onSuccess = vi.fn();
    const onExit = vi.fn();
    root = createRoot(container);
    const render = (covered: boolean) =>
      act(() =>
        root?.render(
          createElement(
            "div",
            null,
            createElement(PinDialog, { title: "Enter PIN", onSuccess, onCancel: vi.fn() }),
            covered ? createElement(ExitDialog, { onExit, onCancel: vi.fn() }) : null,
          ),
        ),
      );
    render(false);
    act(() => vi.advanceTimersByTime(FIRST_FOCUS_MS));
    press("1");
    expect(filledDots()).toBe(1);

    render(true);
    act(() => vi.advanceTimersByTime(30)); // the exit dialog's first focus
    for (const digit of ["2", "3", "4", "numpad7"]) press(digit);
    expect(filledDots()).toBe(1);
    expect(onSuccess).not.toHaveBeenCalled();
    expect(onExit).not.toHaveBeenCalled();

    render(false);
    for (const digit of ["2", "3", "4"]) press(digit);
    expect(onSuccess).toHaveBeenCalledWith("1234");
  });

  it("leaves a covered pad's digit keys to the page", () => {
    root = createRoot(container);
    act(() =>
      root?.render(
        createElement(
          "div",
          null,
          createElement(PinPad, { title: "PIN", onComplete: vi.fn() }),
          createElement(ExitDialog, { onExit: vi.fn(), onCancel: vi.fn() }),
        ),
      ),
    );
    const event = new KeyboardEvent("keydown", { key: "5", keyCode: 53, bubbles: true, cancelable: true });
    act(() => void document.body.dispatchEvent(event));
    expect(event.defaultPrevented).toBe(false);
  });
});

describe("PinDialog wrong entries", () => {
  it("locks for 2, 4 and 8 s after the third to fifth wrong PIN, across close and reopen", async () => {
    const subject = `parental-${++subjectNo}`;
    const { checks, verify } = checker();
    let props = open({ verify, subject });

    await typePin("1111", checks);
    await typePin("1112", checks);
    expect(alertText()).toBe("Wrong PIN");
    await typePin("1113", checks);
    expect(alertText()).toBe("Too many attempts — wait 2s");

    // Typing during the lock-out is ignored.
    await typePin(RIGHT, checks);
    expect([verify.mock.calls.length, filledDots()]).toEqual([3, 0]);
    act(() => vi.advanceTimersByTime(1000));
    expect(alertText()).toBe("Too many attempts — wait 1s");
    act(() => vi.advanceTimersByTime(1000));
    expect(alertText()).toBeNull();

    await typePin("1114", checks);
    expect(alertText()).toBe("Too many attempts — wait 4s");
    act(() => vi.advanceTimersByTime(1500));

    // Closing and reopening does not start afresh.
    close();
    props = open({ verify, subject });
    expect(alertText()).toBe("Too many attempts — wait 3s");
    await typePin(RIGHT, checks);
    expect(verify).toHaveBeenCalledTimes(4);
    act(() => vi.advanceTimersByTime(500 - FIRST_FOCUS_MS)); // the first focus took its share
    expect(alertText()).toBe("Too many attempts — wait 2s");
    tick(2);
    expect(alertText()).toBeNull();

    await typePin("1115", checks);
    expect(alertText()).toBe("Too many attempts — wait 8s");
    expect(failureCount(subject)).toBe(5);
    tick(8);

    // A right PIN clears the record: the next wrong one is a first one.
    await typePin(RIGHT, checks);
    expect(props.onSuccess).toHaveBeenCalledWith(RIGHT);
    expect(failureCount(subject)).toBe(0);
    await typePin("1116", checks);
    expect(alertText()).toBe("Wrong PIN");
  });

  it("keeps a wrong-entry record per subject", async () => {
    const { checks, verify } = checker();
    const locked = `playlist-${++subjectNo}`;
    open({ verify, subject: locked });
    for (const pin of ["1111", "1112", "1113"]) await typePin(pin, checks);
    close();
    open({ verify, subject: `playlist-${++subjectNo}` });
    expect(alertText()).toBeNull();
    await typePin(RIGHT, checks);
    expect(failureCount(locked)).toBe(3);
  });

  it("counts nothing when the check itself fails", async () => {
    const subject = `parental-${++subjectNo}`;
    const failing = Promise.reject(new Error("no digest"));
    const verify = vi.fn(() => failing);
    const props = open({ verify, subject });
    await typePin("1111", [failing]);
    expect([failureCount(subject), alertText()]).toEqual([0, null]);
    expect(props.onSuccess).not.toHaveBeenCalled();
    await typePin("2222", [failing]);
    expect(verify).toHaveBeenCalledTimes(2);
  });

  it.each([
    ["a playlist PIN the portal checks", { subject: "parental" }],
    ["a new PIN", {}],
  ])("lets %s through while the parental PIN is locked out", async (_label, extra) => {
    const { checks, verify } = checker();
    open({ verify });
    for (const pin of ["1111", "1112", "1113"]) await typePin(pin, checks);
    expect(alertText()).toBe("Too many attempts — wait 2s");
    close();

    const props = open(extra);
    expect(alertText()).toBeNull();
    await typePin("4826");
    expect(props.onSuccess).toHaveBeenCalledWith("4826");
    // The parental lock-out itself still holds.
    close();
    open({ verify });
    expect(alertText()).toBe("Too many attempts — wait 2s");
    tick(2);
    await typePin(RIGHT, checks);
  });

  it("hands the PIN on unchecked when there is no verify", async () => {
    const props = open({ subject: `playlist-${++subjectNo}` });
    await typePin("9876");
    expect(props.onSuccess).toHaveBeenCalledWith("9876");
  });
});
