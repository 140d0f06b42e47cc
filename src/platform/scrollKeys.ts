// The keys whose default action scrolls the box around the focus, or the
// page: the arrows, Page Up and Down, Home, End and the space bar. The app
// gives them meanings of its own (navigation, channel keys, play/pause) or
// none, and the browser's scrolling would carry a list away from its focus;
// the space bar would also press a focused button, which is OK's work here.
// Only in a field that takes typing do they keep their own use.
import type { KeyLike } from "./keyOf";

// Key value → key code; a remote may send the code alone.
const SCROLLING_KEYS: ReadonlyMap<string, number> = new Map([
  [" ", 32],
  ["PageUp", 33],
  ["PageDown", 34],
  ["End", 35],
  ["Home", 36],
  ["ArrowLeft", 37],
  ["ArrowUp", 38],
  ["ArrowRight", 39],
  ["ArrowDown", 40],
]);
const SCROLLING_CODES: ReadonlySet<number> = new Set(SCROLLING_KEYS.values());

/** Whether the browser scrolls on this key when nothing prevents it. */
export function scrollsByDefault(e: KeyLike): boolean {
  return SCROLLING_KEYS.has(e.key) || SCROLLING_CODES.has(e.keyCode);
}

// Inputs that are pressed, not typed into: these keys mean nothing there.
const PRESSED_INPUTS: ReadonlySet<string> = new Set(["button", "submit", "reset", "image", "checkbox", "radio"]);

/** Whether `target` is a field that uses these keys itself: moving the caret, stepping a value. */
export function takesTyping(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target instanceof HTMLInputElement) return !PRESSED_INPUTS.has(target.type);
  return target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement || target.isContentEditable;
}
