import { act, createElement, type ReactElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MAC_KEY, DEVICE_KEY_KEY } from "../../core/device/deviceIdentity";
import { setLang } from "../../core/i18n";
import { setMeasure } from "../../platform/navigation";
import { DeviceIdBlock } from "./DeviceIdBlock";
import { DisclaimerNote } from "./DisclaimerNote";
import { ExitDialog } from "./ExitDialog";
import { Icon } from "./Icon";
import { ICON_SHAPES } from "./icons";
import { QrCode } from "./QrCode";
import { Spinner } from "./Spinner";
import { WaitingLine } from "./WaitingLine";
import * as standIns from "./widgetStandIns";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLElement;
let root: Root;
let restoreMeasure: () => void;

beforeEach(() => {
  container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
  // No layout here: give every element a box so that focusFirst sees it.
  restoreMeasure = setMeasure(() => ({ left: 0, top: 0, width: 10, height: 10 }));
});

afterEach(() => {
  act(() => root.unmount());
  container.remove();
  restoreMeasure();
  setLang("en");
  vi.useRealTimers();
});

function show(element: ReactElement): HTMLElement {
  act(() => root.render(element));
  return container.firstElementChild as HTMLElement;
}

describe("Spinner", () => {
  it.each<[string, number | undefined, { width: string; border: string }]>([
    ["the style sheet's size without a size", undefined, { width: "", border: "" }],
    ["a 2 px border at 17 px (1.9 rounds up)", 17, { width: "17px", border: "2px" }],
    ["a 2 px border at 22 px", 22, { width: "22px", border: "2px" }],
    ["a 3 px border at 27 px", 27, { width: "27px", border: "3px" }],
    ["a 7 px border at 60 px (6.7 rounds up)", 60, { width: "60px", border: "7px" }],
    ["a 7 px border at 58 px (6.4 rounds down)", 58, { width: "58px", border: "6px" }],
  ])("takes %s", (_label, size, want) => {
    const el = show(createElement(Spinner, { size }));
    expect([el.className, el.getAttribute("role")]).toEqual(["spinner", "progressbar"]);
    expect([el.style.width, el.style.height, el.style.borderWidth]).toEqual([want.width, want.width, want.border]);
  });

  it("labels itself in the current language", () => {
    expect(show(createElement(Spinner)).getAttribute("aria-label")).toBe("Loading…");
    act(() => setLang("ro"));
    expect(container.firstElementChild?.getAttribute("aria-label")).not.toBe("Loading…");
  });

  it("is what the older stand-in module hands out", () => {
    expect([standIns.Spinner, standIns.Icon]).toEqual([Spinner, Icon]);
  });
});

describe("Icon", () => {
  it("has the 23 drawings", () => {
    expect(Object.keys(ICON_SHAPES)).toHaveLength(23);
  });

  it.each<[string, number | undefined, string, string[]]>([
    ["live", undefined, "52", ["rect", "path"]],
    ["category", 30, "30", ["rect", "rect", "rect", "rect"]],
    ["empty", 24, "24", ["path", "path", "path"]],
    ["globe", 26, "26", ["circle", "path", "path"]],
    // outside the set: an empty square of the requested size
    ["nope", 40, "40", []],
    ["constructor", 40, "40", []],
  ])("draws %s", (name, size, px, shapes) => {
    const svg = show(createElement(Icon, { name, size }));
    expect([svg.getAttribute("width"), svg.getAttribute("height"), svg.getAttribute("viewBox")]).toEqual([px, px, "0 0 24 24"]);
    expect([svg.getAttribute("aria-hidden"), svg.getAttribute("focusable")]).toEqual(["true", "false"]);
    expect([svg.getAttribute("stroke"), svg.getAttribute("stroke-width"), svg.getAttribute("fill")]).toEqual(["currentColor", "2", "none"]);
    expect([svg.getAttribute("stroke-linecap"), svg.getAttribute("stroke-linejoin")]).toEqual(["round", "round"]);
    expect([...svg.children].map((c) => c.tagName.toLowerCase())).toEqual(shapes);
  });

  it("places shapes where the drawing says", () => {
    const svg = show(createElement(Icon, { name: "lock" }));
    const [box, shackle] = [...svg.children];
    expect(["x", "y", "width", "height", "rx"].map((a) => box.getAttribute(a))).toEqual(["4", "10", "16", "11", "2"]);
    expect(shackle.getAttribute("d")).toBe("M8 10V7a4 4 0 0 1 8 0v3");
  });
});

describe("QrCode", () => {
  it.each<[string, string, number | undefined, string, number]>([
    ["an https address at the default size", "https://portal.velora.test/", undefined, "QR code for portal.velora.test/", 200],
    ["an http address", "HTTP://portal.velora.test/x", 120, "QR code for portal.velora.test/x", 120],
    ["an empty text", "", 90, "QR code for ", 90],
  ])("frames %s", (_label, text, size, label, px) => {
    const box = show(createElement(QrCode, { text, size }));
    expect([box.getAttribute("role"), box.getAttribute("aria-label")]).toEqual(["img", label]);
    expect([box.style.padding, box.style.borderRadius, box.style.lineHeight]).toEqual(["10px", "12px", "0"]);
    const canvas = box.querySelector("canvas") as HTMLCanvasElement;
    expect([canvas.width, canvas.height, canvas.getAttribute("aria-hidden")]).toEqual([px, px, "true"]);
  });
});

describe("ExitDialog", () => {
  it("is a modal with Cancel first and focused, each tile calling its own handler", async () => {
    vi.useFakeTimers();
    const onExit = vi.fn();
    const onCancel = vi.fn();
    const overlay = show(createElement(ExitDialog, { onExit, onCancel }));
    const dialog = overlay.querySelector("[role=dialog]") as HTMLElement;
    expect([dialog.getAttribute("aria-modal"), dialog.getAttribute("aria-labelledby")]).toEqual(["true", "exit-confirm-title"]);
    expect(overlay.querySelector("#exit-confirm-title")?.textContent).toBe("Exit Velora Player?");
    expect([overlay.style.position, overlay.style.zIndex]).toEqual(["fixed", "70"]);
    const tiles = [...overlay.querySelectorAll<HTMLElement>("[role=button]")];
    expect(tiles.map((t) => [t.textContent, t.getAttribute("aria-label"), t.hasAttribute("data-sn-autofocus")])).toEqual([
      ["Cancel", "Cancel", true],
      ["Exit", "Exit", false],
    ]);

    // Cancel takes the focus 30 ms after the dialog opens, once it is laid out.
    await act(() => vi.advanceTimersByTimeAsync(29));
    expect(document.activeElement).not.toBe(tiles[0]);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(document.activeElement).toBe(tiles[0]);

    act(() => tiles[0].click());
    expect([onCancel.mock.calls.length, onExit.mock.calls.length]).toEqual([1, 0]);
    act(() => tiles[1].click());
    expect([onCancel.mock.calls.length, onExit.mock.calls.length]).toEqual([1, 1]);
  });
});

describe("DisclaimerNote", () => {
  it.each<[string, boolean | undefined, string, string, string]>([
    ["normal", undefined, "18px", "14px 20px", "0.9rem"],
    ["compact", true, "10px", "10px 14px", "0.8rem"],
  ])("has a %s form", (_label, compact, margin, padding, titleSize) => {
    const note = show(createElement(DisclaimerNote, { compact }));
    expect(note.getAttribute("role")).toBe("note");
    expect([note.style.marginTop, note.style.padding, note.style.maxWidth, note.style.flex]).toEqual([margin, padding, "760px", "0 0 auto"]);
    const [title, body] = [...note.children] as HTMLElement[];
    expect(title.style.fontSize).toBe(titleSize);
    expect(title.textContent).toBe("Velora Player does not sell playlists or subscriptions");
    expect(body.className).toBe("muted");
  });
});

describe("DeviceIdBlock and WaitingLine", () => {
  it("shows the stored MAC-like id in upper case and the key as stored", () => {
    localStorage.setItem(MAC_KEY, "02:7e:da:ab:0c:ef");
    localStorage.setItem(DEVICE_KEY_KEY, "004217");
    const block = show(createElement(DeviceIdBlock));
    const rows = [...block.children].map((row) => [...row.children].map((c) => c.textContent));
    expect(rows).toEqual([
      ["MAC", "02:7E:DA:AB:0C:EF"],
      ["KEY", "004217"],
    ]);
  });

  it("puts a 22 px spinner above the text", () => {
    const line = show(createElement(WaitingLine, { text: "Waiting" }));
    const [spinner, text] = [...line.children] as HTMLElement[];
    expect([spinner.className, spinner.style.width, spinner.style.borderWidth]).toEqual(["spinner", "22px", "2px"]);
    expect(text.textContent).toBe("Waiting");
  });
});
