import { act, createElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { setLang } from "../core/i18n";
import { installNavigation, setMeasure } from "../platform/navigation";
import type { Track } from "./avplay/track";
import { TrackPicker, type TrackPickerProps } from "./TrackPicker";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLElement;
let root: Root;

beforeAll(() => {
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

const track = (index: number, label: string, activa = false, type = "TEXT"): Track => ({ index, type, language: "und", label, activa });

/** The dialog places its first focus 40 ms after it opens, once laid out. */
const FIRST_FOCUS_MS = 40;

function open(props: Partial<TrackPickerProps> = {}): TrackPickerProps {
  const all: TrackPickerProps = { tip: "TEXT", piste: [track(0, "Română"), track(1, "English")], onAlege: vi.fn(), onInchide: vi.fn(), ...props };
  act(() => root.render(createElement(TrackPicker, all)));
  return all;
}

function show(props: Partial<TrackPickerProps> = {}): TrackPickerProps {
  const all = open(props);
  act(() => vi.advanceTimersByTime(FIRST_FOCUS_MS));
  return all;
}

function press(key: string, keyCode: number): void {
  act(() => {
    (document.activeElement ?? document.body).dispatchEvent(new KeyboardEvent("keydown", { key, keyCode, bubbles: true, cancelable: true }));
  });
}

const rows = () => [...container.querySelectorAll<HTMLElement>("[role=option]")];

describe("TrackPicker", () => {
  let restore: () => void;
  beforeEach(() => {
    // Rows stacked 50 px apart, so Up and Down have somewhere to go.
    restore = setMeasure((el) => {
      const i = rows().indexOf(el as HTMLElement);
      return { left: 0, top: i * 50, width: 300, height: 40 };
    });
  });
  afterEach(() => restore());

  it.each([
    // type, title
    ["AUDIO", "Audio track"],
    ["TEXT", "Subtitles"],
  ] as const)("titles the %s dialog %j", (tip, title) => {
    show({ tip });
    const dialog = container.querySelector("[role=dialog]")!;
    expect(dialog.getAttribute("aria-modal")).toBe("true");
    expect(dialog.getAttribute("aria-label")).toBe(title);
    expect(dialog.querySelector("[role=heading]")?.textContent).toBe(title);
    expect(dialog.querySelector("[role=listbox]")?.getAttribute("aria-label")).toBe(title);
  });

  it("marks the active track and gives it the first focus 40 ms after opening", () => {
    open({ piste: [track(0, "Română"), track(3, "English", true)] });
    expect(rows().map((r) => [r.getAttribute("aria-label"), r.getAttribute("aria-selected"), r.textContent])).toEqual([
      ["Română", "false", "Română"],
      ["English", "true", "English✓"],
    ]);
    act(() => vi.advanceTimersByTime(FIRST_FOCUS_MS - 1));
    expect(document.activeElement).not.toBe(rows()[1]);
    act(() => vi.advanceTimersByTime(1));
    expect(document.activeElement).toBe(rows()[1]);
    expect(rows()[1].querySelector("[aria-hidden=true]")?.textContent).toBe("✓");
  });

  it("focuses the first row when no track is active", () => {
    show();
    expect(document.activeElement).toBe(rows()[0]);
  });

  it("hands back the chosen track's own index, moving with the arrows and OK", () => {
    const props = show({ piste: [track(2, "Română", true), track(5, "English")] });
    press("ArrowDown", 40);
    expect(document.activeElement).toBe(rows()[1]);
    press("Enter", 13);
    expect(props.onAlege).toHaveBeenCalledWith(5);
    expect(props.onInchide).not.toHaveBeenCalled();
  });

  it("closes on Back without a choice, and lets go of Back and the focus scope when it goes", () => {
    const props = show();
    press("Backspace", 8);
    expect(props.onInchide).toHaveBeenCalledTimes(1);
    expect(props.onAlege).not.toHaveBeenCalled();
    act(() => root.render(createElement("div")));
    press("Backspace", 8);
    expect(props.onInchide).toHaveBeenCalledTimes(1);
  });
});
