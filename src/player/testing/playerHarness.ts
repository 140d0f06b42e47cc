// Shared by the player's tests: a mounted player on the test DOM (no
// layout, no media pipeline), remote keys as the page delivers them, the
// shared element's duration and tracks set by hand, and a stand-in for the
// desktop bridge's window bus.
import { act, createElement, type ReactElement } from "react";
import { createRoot, type Root } from "react-dom/client";
import { vi } from "vitest";
import { setLang } from "../../core/i18n";
import { clearContinue } from "../../core/stores/continueWatching";
import { installNavigation, setMeasure } from "../../platform/navigation";
import { PlayerScreen, type PlayerScreenProps } from "../PlayerScreen";
import { dropSurface, surfaceVideo } from "../surface";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export const KEYS = {
  enter: { key: "Enter", keyCode: 13 },
  back: { key: "Backspace", keyCode: 8 },
  exit: { key: "Escape", keyCode: 27 },
  left: { key: "ArrowLeft", keyCode: 37 },
  up: { key: "ArrowUp", keyCode: 38 },
  right: { key: "ArrowRight", keyCode: 39 },
  down: { key: "ArrowDown", keyCode: 40 },
  playpause: { key: "MediaPlayPause", keyCode: 10252 },
  play: { key: "MediaPlay", keyCode: 415 },
  pause: { key: "MediaPause", keyCode: 19 },
  forward: { key: "MediaFastForward", keyCode: 417 },
  rewind: { key: "MediaRewind", keyCode: 412 },
  channelup: { key: "PageUp", keyCode: 33 },
  channeldown: { key: "PageDown", keyCode: 34 },
  green: { key: "Unidentified", keyCode: 404 },
  yellow: { key: "Unidentified", keyCode: 405 },
} as const;

export type KeyName = keyof typeof KEYS;

/** A remote key at the focused element, bubbling up to the window; digits by their own key codes. */
export function press(key: KeyName | number): KeyboardEvent {
  const init = typeof key === "number" ? { key: String(key), keyCode: 48 + key } : KEYS[key];
  const event = new KeyboardEvent("keydown", { ...init, bubbles: true, cancelable: true });
  act(() => {
    (document.activeElement ?? document.body).dispatchEvent(event);
  });
  return event;
}

export function advance(ms: number): void {
  act(() => {
    vi.advanceTimersByTime(ms);
  });
}

export function video(): HTMLVideoElement {
  return surfaceVideo();
}

/** The element's duration as a loaded stream reports it (NaN before, Infinity for live). */
export function setDuration(seconds: number): void {
  Object.defineProperty(video(), "duration", { get: () => seconds, configurable: true });
}

export function setPosition(seconds: number): void {
  video().currentTime = seconds;
}

export function fire(name: string): void {
  act(() => {
    video().dispatchEvent(new Event(name));
  });
}

interface FakeAudio {
  label: string;
  language: string;
  enabled: boolean;
}
interface FakeText {
  kind: string;
  label: string;
  language: string;
  mode: string;
}

/** Track lists on the element, as a webview with two audio tracks and subtitles has them. */
export function setElementTracks(audio: FakeAudio[], text: FakeText[]): void {
  Object.defineProperty(video(), "audioTracks", { get: () => audio, configurable: true });
  Object.defineProperty(video(), "textTracks", { get: () => text, configurable: true });
}

export function clearElement(): void {
  const v = video();
  for (const name of ["duration", "audioTracks", "textTracks", "paused"]) delete (v as unknown as Record<string, unknown>)[name];
  v.currentTime = 0;
}

export interface FakeBus {
  sent: { name: string; payload: unknown }[];
  /** Delivers a "player-cmd" as a controls bar would. */
  command(action: string): void;
  states(): unknown[];
}

export function installFakeBus(): FakeBus {
  const listeners = new Map<string, Set<(payload: unknown) => void>>();
  const sent: FakeBus["sent"] = [];
  (window as unknown as { appNative?: unknown }).appNative = {
    available: true,
    send: (name: string, payload: unknown) => {
      sent.push({ name, payload });
      return Promise.resolve();
    },
    on: (name: string, cb: (payload: unknown) => void) => {
      const set = listeners.get(name) ?? new Set();
      set.add(cb);
      listeners.set(name, set);
      return () => set.delete(cb);
    },
    log: () => Promise.resolve(),
    toggleFullscreen: vi.fn(() => Promise.resolve(true)),
  };
  return {
    sent,
    command(action) {
      act(() => {
        for (const cb of [...(listeners.get("player-cmd") ?? [])]) cb({ action });
      });
    },
    states: () => sent.filter((s) => s.name === "player-state").map((s) => s.payload),
  };
}

export interface MountedPlayer {
  container: HTMLElement;
  props: PlayerScreenProps;
  onClose: ReturnType<typeof vi.fn>;
  onIndexChange: ReturnType<typeof vi.fn>;
  unmount(): void;
}

let root: Root | null = null;
let container: HTMLElement | null = null;

/** Renders any element in the test's one root; the teardown unmounts it. */
export function mountElement(element: ReactElement): HTMLElement {
  unmountPlayer();
  container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
  act(() => root?.render(element));
  return container;
}

export function mountPlayer(props: Partial<PlayerScreenProps> = {}): MountedPlayer {
  const onClose = vi.fn();
  const onIndexChange = vi.fn();
  const all: PlayerScreenProps = { onClose, onIndexChange, ...props };
  const mounted = mountElement(createElement(PlayerScreen, all));
  return {
    container: mounted,
    props: all,
    onClose: all.onClose as ReturnType<typeof vi.fn>,
    onIndexChange: all.onIndexChange as ReturnType<typeof vi.fn>,
    unmount: unmountPlayer,
  };
}

export function unmountPlayer(): void {
  act(() => root?.unmount());
  root = null;
  container?.remove();
  container = null;
}

let restoreMeasure: (() => void) | null = null;

/** The element's play state, which the test DOM would otherwise flip with events of its own. */
export const media = { paused: true };

// The test DOM answers play() with "play" and "playing" at once, which no
// real stream does; here playing and pausing change the state only, and
// tests fire the element's events themselves.
function stubMedia(): void {
  const v = video();
  media.paused = true;
  Object.defineProperty(v, "paused", { get: () => media.paused, configurable: true });
  vi.spyOn(v, "play").mockImplementation(() => {
    media.paused = false;
    return Promise.resolve();
  });
  vi.spyOn(v, "pause").mockImplementation(() => {
    media.paused = true;
  });
}

/** Before each test: English, fake timers, navigation with every element given a box. */
export function setUpPlayerTest(): void {
  setLang("en");
  vi.useFakeTimers();
  installNavigation();
  restoreMeasure = setMeasure((el) => {
    // Rows of a dialog stacked, so that Up and Down move between them.
    const rows = [...document.querySelectorAll("[role=option]")];
    const i = rows.indexOf(el);
    return { left: 0, top: Math.max(0, i) * 50, width: 100, height: 40 };
  });
  stubMedia();
}

export function tearDownPlayerTest(): void {
  unmountPlayer();
  act(() => {
    vi.runOnlyPendingTimers();
  });
  dropSurface();
  clearElement();
  clearContinue("movie");
  clearContinue("episode");
  restoreMeasure?.();
  restoreMeasure = null;
  vi.restoreAllMocks();
  delete (window as unknown as { appNative?: unknown }).appNative;
  vi.useRealTimers();
}

/** The player's visible parts, by what they are. */
export const view = {
  osd: () => document.querySelector("[data-osd]"),
  spinner: () => document.querySelector("[data-player] [role=status] .spinner")?.parentElement ?? null,
  badge: () => [...document.querySelectorAll("[data-player] [role=status]")].find((el) => !el.querySelector(".spinner")) ?? null,
  dialog: () => document.querySelector("[data-player] [role=dialog]"),
  error: () => document.querySelector("[data-player-error]"),
  buttons: () => [...document.querySelectorAll<HTMLButtonElement>("[data-player-error] button")].map((b) => b.textContent),
};
