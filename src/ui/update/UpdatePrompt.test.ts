import { act, createElement, useState } from "react";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { UpdatePromptSlot } from "../../app/UpdatePromptSlot";
import { focusedLabel, mount, press, useTestLayout, type Mounted } from "../../app/testSupport";
import { setLang } from "../../core/i18n";
import type { UpdateInfo } from "../../core/net/bridge";
import { getToasts } from "../../core/stores/toasts";
import { pushBackHandler } from "../../platform/backHandlers";
import { ExitDialog } from "../shared/ExitDialog";
import { UpdatePrompt, shownPercent, type UpdatePromptProps } from "./UpdatePrompt";

interface Deferred<T> {
  promise: Promise<T>;
  resolve(v: T): void;
  reject(e: unknown): void;
}

function deferred<T>(): Deferred<T> {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((ok, fail) => {
    resolve = ok;
    reject = fail;
  });
  return { promise, resolve, reject };
}

/** A stand-in for the host's bridge whose answers the test gives. */
function fakeBridge() {
  const checks: Deferred<UpdateInfo | null>[] = [];
  const installs: { progress: (p: number) => void; answer: Deferred<null> }[] = [];
  const bridge = {
    available: true,
    exit: vi.fn(() => Promise.resolve()),
    checkUpdate: vi.fn(() => {
      const d = deferred<UpdateInfo | null>();
      checks.push(d);
      return d.promise;
    }),
    installUpdate: vi.fn((progress: (p: number) => void) => {
      const answer = deferred<null>();
      installs.push({ progress, answer });
      return answer.promise;
    }),
  };
  (window as { appNative?: unknown }).appNative = bridge;
  return { bridge, checks, installs };
}

let view: Mounted;

beforeAll(() => {
  useTestLayout();
  setLang("en");
});

beforeEach(() => {
  vi.useFakeTimers();
  // What was installed is kept for the program's run: each test starts a run.
  sessionStorage.clear();
  view = mount();
});

afterEach(() => {
  view.unmount();
  delete (window as { appNative?: unknown }).appNative;
  act(() => vi.advanceTimersByTime(10_000));
  vi.useRealTimers();
});

function show(props: Partial<UpdatePromptProps> = {}): UpdatePromptProps {
  const all: UpdatePromptProps = { manualTrigger: 0, onToast: vi.fn(), ...props };
  view.render(createElement(UpdatePrompt, all));
  return all;
}

async function settle(): Promise<void> {
  await act(async () => {
    await Promise.resolve();
  });
}

// The dialog places its first focus 30 ms after it opens, once laid out.
const FIRST_FOCUS_MS = 30;

async function offer(d: Deferred<UpdateInfo | null>, info: UpdateInfo = { version: "1.0.30", notes: "Faster start\nFewer crashes" }) {
  d.resolve(info);
  await settle();
  act(() => vi.advanceTimersByTime(FIRST_FOCUS_MS));
}

const dialog = () => view.container.querySelector('[role="dialog"]');
const phase = () => view.container.querySelector("[data-update-prompt]")?.getAttribute("data-update-prompt") ?? "closed";
const buttons = () => [...view.container.querySelectorAll("button")].map((b) => b.textContent);
const progressLine = () => view.container.querySelector("[data-update-progress]")?.textContent ?? null;
const fillWidth = () => view.container.querySelector<HTMLElement>("[data-update-fill]")?.style.width ?? null;

describe("checking", () => {
  it("never checks and never opens without the host's bridge", () => {
    show();
    expect(dialog()).toBeNull();
  });

  it("offers a newer release with its notes, Update focused first", async () => {
    const { checks } = fakeBridge();
    show();
    checks[0].resolve({ version: "1.0.30", notes: "Faster start\nFewer crashes" });
    await settle();
    act(() => vi.advanceTimersByTime(FIRST_FOCUS_MS - 1));
    expect(focusedLabel()).not.toBe("Update");
    act(() => vi.advanceTimersByTime(1));
    const titleId = dialog()?.getAttribute("aria-labelledby") ?? "";
    expect(document.getElementById(titleId)?.textContent).toBe("Update available v1.0.30");
    expect(view.container.querySelector(".muted")?.textContent).toBe("Faster start\nFewer crashes");
    expect(buttons()).toEqual(["Later", "Update"]);
    expect(focusedLabel()).toBe("Update");
  });

  it("shows only the title and the buttons for empty notes", async () => {
    const { checks } = fakeBridge();
    show();
    await offer(checks[0], { version: "2.0.0", notes: "" });
    expect(dialog()?.textContent).toBe("Update available v2.0.0LaterUpdate");
  });

  // manual trigger, the host's answer, what the caller is told
  it.each([
    [0, "nothing newer", null, []],
    [0, "a failed check", new Error("feed down"), []],
    [1, "nothing newer", null, [["You're up to date", "success"]]],
    [1, "a failed check", new Error("feed down"), [["Update failed", "error"]]],
  ])("with trigger %i, %s reports %j and opens nothing", async (manualTrigger, _label, answer, told) => {
    const { checks } = fakeBridge();
    const props = show({ manualTrigger });
    if (answer instanceof Error) checks[0].reject(answer);
    else checks[0].resolve(answer);
    await settle();
    expect(dialog()).toBeNull();
    expect(vi.mocked(props.onToast).mock.calls).toEqual(told);
  });

  it("checks again when the trigger moves, and drops an answer that comes after unmounting", async () => {
    const { bridge, checks } = fakeBridge();
    const props = show();
    view.render(createElement(UpdatePrompt, { ...props, manualTrigger: 1 }));
    expect(bridge.checkUpdate).toHaveBeenCalledTimes(2);
    // The first check was superseded: its late offer opens nothing.
    await offer(checks[0]);
    expect(dialog()).toBeNull();
    view.unmount();
    checks[1].resolve(null);
    await settle();
    expect(props.onToast).not.toHaveBeenCalled();
    view = mount();
  });

  it.each([
    ["what had the focus", "Movies", "Movies"],
    ["the screen's first place when nothing had it yet", null, "Live TV"],
  ])("gives the focus back on closing to %s", async (_label, before, after) => {
    const { checks } = fakeBridge();
    // A screen behind the prompt: two tiles, the first marked for the first focus.
    const tile = (label: string, autofocus: boolean) =>
      createElement("button", { key: label, "data-sn": "", "data-sn-autofocus": autofocus ? "" : undefined, "aria-label": label }, label);
    view.render(createElement("div", null, tile("Live TV", true), tile("Movies", false), createElement(UpdatePrompt, { manualTrigger: 0, onToast: vi.fn() })));
    (document.activeElement as HTMLElement | null)?.blur();
    if (before) view.container.querySelector<HTMLElement>(`[aria-label="${before}"]`)?.focus();
    await offer(checks[0]);
    expect(focusedLabel()).toBe("Update");
    press("back");
    expect(focusedLabel()).toBe(after);
  });

  it("Later closes the dialog, and the next mount offers again", async () => {
    const { checks } = fakeBridge();
    show();
    await offer(checks[0]);
    act(() => (view.container.querySelector("button") as HTMLButtonElement).click());
    expect(dialog()).toBeNull();
    view.unmount();
    view = mount();
    show();
    await offer(checks[1]);
    expect(phase()).toBe("offered");
  });
});

describe("installing", () => {
  async function startInstall() {
    const fake = fakeBridge();
    const props = show();
    await offer(fake.checks[0]);
    press("enter");
    expect(phase()).toBe("installing");
    return { ...fake, props, install: fake.installs[0] };
  }

  it("shows each reported percentage on the bar and in the line", async () => {
    const { install } = await startInstall();
    expect([progressLine(), fillWidth()]).toEqual(["Downloading… 0%", "0%"]);
    expect(buttons()).toEqual([]);
    for (const p of [0, 37, 100]) {
      act(() => install.progress(p));
      expect([progressLine(), fillWidth()]).toEqual([`Downloading… ${p}%`, `${p}%`]);
    }
  });

  it.each([
    ["reported progress", [25, 50, 100]],
    ["a download of unknown length (no progress at all)", []],
  ])("after an install with %s, shows 100%% and offers to quit", async (_label, reports) => {
    const { bridge, install, props } = await startInstall();
    for (const p of reports) act(() => install.progress(p));
    install.answer.resolve(null);
    await settle();
    act(() => vi.advanceTimersByTime(FIRST_FOCUS_MS));
    expect(phase()).toBe("installed");
    expect(fillWidth()).toBe("100%");
    expect(progressLine()).toBe("Version v1.0.30 is installed. Quit Velora Player to start it.");
    expect(focusedLabel()).toBe("Quit now");
    expect(props.onToast).not.toHaveBeenCalled();
    press("enter");
    expect(bridge.exit).toHaveBeenCalledTimes(1);
  });

  it("returns to the offer after a failed install and reports the failure as an error", async () => {
    const { bridge, install, props } = await startInstall();
    act(() => install.progress(40));
    install.answer.reject("the package signature does not match its contents");
    await settle();
    act(() => vi.advanceTimersByTime(FIRST_FOCUS_MS));
    expect(phase()).toBe("offered");
    expect(props.onToast).toHaveBeenCalledExactlyOnceWith("Update failed", "error");
    expect(focusedLabel()).toBe("Update");
    // and it can be tried again
    press("enter");
    expect(bridge.installUpdate).toHaveBeenCalledTimes(2);
  });

  it("starts one install however often Update is pressed", async () => {
    const { bridge } = await startInstall();
    const update = [...view.container.querySelectorAll("button")].find((b) => b.textContent === "Update");
    expect(update).toBeUndefined();
    press("enter");
    expect(bridge.installUpdate).toHaveBeenCalledTimes(1);
  });
});

describe("after an install", () => {
  it.each([
    ["the installed version is offered no more", "1.0.30", "closed"],
    ["a newer one still is", "1.0.31", "offered"],
  ])("on the next return home %s", async (_label, version, shown) => {
    const { checks, installs } = fakeBridge();
    show();
    await offer(checks[0], { version: "1.0.30", notes: "" });
    press("enter");
    installs[0].answer.resolve(null);
    await settle();
    view.unmount();
    view = mount();
    show();
    await offer(checks[1], { version, notes: "" });
    expect(phase()).toBe(shown);
  });
});

describe("beside another dialog", () => {
  // The home screen with its exit dialog open when the offer comes in.
  function HomeWithExitDialog() {
    const [exitShown, setExitShown] = useState(true);
    return createElement(
      "div",
      null,
      exitShown ? createElement(ExitDialog, { onExit: () => undefined, onCancel: () => setExitShown(false) }) : null,
      createElement(UpdatePrompt, { manualTrigger: 0, onToast: vi.fn() }),
    );
  }

  it("an offer waits while the exit dialog holds the focus, so OK meant for Cancel installs nothing", async () => {
    const { bridge, checks } = fakeBridge();
    view.render(createElement(HomeWithExitDialog));
    act(() => vi.advanceTimersByTime(30)); // the exit dialog's first focus
    expect(focusedLabel()).toBe("Cancel");
    await offer(checks[0]);
    expect([phase(), focusedLabel()]).toEqual(["closed", "Cancel"]);

    press("enter");
    expect(bridge.installUpdate).not.toHaveBeenCalled();
    expect(view.container.querySelector("#exit-confirm-title")).toBeNull();
    // With the exit dialog gone the offer shows, its own button focused.
    act(() => vi.advanceTimersByTime(FIRST_FOCUS_MS));
    expect([phase(), focusedLabel()]).toEqual(["offered", "Update"]);
  });
});

describe("the Back key", () => {
  // What lies behind the prompt: the home screen's own handler, which opens the exit dialog.
  let behind: ReturnType<typeof vi.fn>;
  let pop: () => void;
  beforeEach(() => {
    behind = vi.fn(() => true);
    pop = pushBackHandler(behind);
  });
  afterEach(() => pop());

  it.each(["back", "exit"])("%s acts as Later while the update is offered", async (key) => {
    const { checks } = fakeBridge();
    show();
    await offer(checks[0]);
    press(key);
    expect(dialog()).toBeNull();
    expect(behind).not.toHaveBeenCalled();
    // Closed, the prompt leaves Back to the screen again.
    press(key);
    expect(behind).toHaveBeenCalledTimes(1);
  });

  it.each(["back", "exit"])("%s does nothing while installing, and reaches nothing behind", async (key) => {
    const { bridge, checks, installs } = fakeBridge();
    show();
    await offer(checks[0]);
    press("enter");
    press(key);
    press(key);
    expect(phase()).toBe("installing");
    expect(behind).not.toHaveBeenCalled();
    expect(bridge.exit).not.toHaveBeenCalled();
    installs[0].answer.resolve(null);
    await settle();
    press(key);
    expect(dialog()).toBeNull();
  });
});

describe("on the home screen", () => {
  it("a failed install becomes an error toast, not a success", async () => {
    const { checks, installs } = fakeBridge();
    const homeToast = vi.fn();
    view.render(createElement(UpdatePromptSlot, { manualTrigger: 0, onToast: homeToast }));
    await offer(checks[0]);
    press("enter");
    installs[0].answer.reject("Download request failed with status: 404");
    await settle();
    expect(homeToast).not.toHaveBeenCalled();
    expect(getToasts().at(-1)).toMatchObject({ kind: "error", text: "Update failed" });
  });
});

describe("shownPercent", () => {
  it.each([
    [0, 0],
    [37, 37],
    [100, 100],
    [37.9, 37], // the host sends whole numbers; anything else is cut
    [140, 100],
    [-3, 0],
    ["55", 55],
    [Number.NaN, null],
    [undefined, null],
  ])("%s → %s", (value, shown) => {
    expect(shownPercent(value)).toBe(shown);
  });
});
