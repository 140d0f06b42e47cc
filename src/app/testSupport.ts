// Shared by this folder's tests: a mounted React root on a test DOM without
// layout, remote keys as the navigation listener reads them, and a fake device.
import { act, type ReactElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { vi } from "vitest";
import type { DeviceState } from "../core/device/deviceController";
import type { Line } from "../core/device/lines";
import type { PortalPlaylist } from "../core/device/portalClient";
import { installNavigation, setMeasure } from "../platform/navigation";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface Mounted {
  container: HTMLElement;
  render(element: ReactElement): void;
  unmount(): void;
}

let restoreMeasure: (() => void) | null = null;

/** Every element gets the same visible box, so navigation sees candidates. */
export function useTestLayout(): void {
  installNavigation();
  restoreMeasure ??= setMeasure(() => ({ left: 0, top: 0, width: 40, height: 40 }));
}

/**
 * The test DOM lays nothing out: elements carrying `attribute` get a view
 * height of `px`, every other element none, so a scroll box draws a view's
 * worth of rows. Returns what puts the real property back.
 */
export function giveViewHeight(attribute: string, px: number): () => void {
  const own = Object.getOwnPropertyDescriptor(HTMLElement.prototype, "clientHeight");
  Object.defineProperty(HTMLElement.prototype, "clientHeight", {
    configurable: true,
    get(this: HTMLElement) {
      return this.hasAttribute(attribute) ? px : 0;
    },
  });
  return () => {
    if (own) Object.defineProperty(HTMLElement.prototype, "clientHeight", own);
  };
}

export function mount(): Mounted {
  const container = document.createElement("div");
  document.body.appendChild(container);
  let root: Root | null = createRoot(container);
  return {
    container,
    render: (element) => act(() => root?.render(element)),
    unmount() {
      act(() => root?.unmount());
      root = null;
      container.remove();
    },
  };
}

const KEYS = {
  back: { key: "Backspace", keyCode: 8 },
  exit: { key: "Escape", keyCode: 27 },
  enter: { key: "Enter", keyCode: 13 },
  F11: { key: "F11", keyCode: 122 },
} as const;

/** A key as the remote sends it: at the focused element, bubbling up to the window. */
export function press(key: keyof typeof KEYS | string): KeyboardEvent {
  const init = key in KEYS ? KEYS[key as keyof typeof KEYS] : { key, keyCode: key.charCodeAt(0) };
  const event = new KeyboardEvent("keydown", { ...init, bubbles: true, cancelable: true });
  act(() => {
    (document.activeElement ?? document.body).dispatchEvent(event);
  });
  return event;
}

export function playlist(id: number, over: Partial<PortalPlaylist> = {}): PortalPlaylist {
  return { id, name: "List " + id, url: "http://lists.example.test/" + id + ".m3u", type: "m3u", protected: false, ...over };
}

export function m3uLine(p: PortalPlaylist): Line {
  return { kind: "m3u", url: p.url, playlist: p };
}

export function xcLine(p: PortalPlaylist): Line {
  return { kind: "xc", session: { baseUrl: "http://panel.example.test:8080/", username: "u", password: "p" }, playlist: p };
}

export function fakeDevice(line: Line, lines: Line[] = [line], over: Partial<DeviceState> = {}): DeviceState {
  return { phase: "ready", status: null, line, lines, error: "", setLine: vi.fn(), reload: vi.fn(() => Promise.resolve("done" as const)), ...over };
}

/** The name of the focused element, as a screen reader would say it. */
export function focusedLabel(): string | null {
  const el = document.activeElement;
  return el?.getAttribute("aria-label") ?? el?.textContent ?? null;
}
