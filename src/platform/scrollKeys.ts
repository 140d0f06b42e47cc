// The keys whose default action scrolls the box around the focus, or the
// page: the arrows, Page Up and Down, Home, End and the space bar. The app
// gives them meanings of its own (navigation, channel keys, play/pause) or
// none, and the browser's scrolling would carry a list away from its focus;
// only in a field that takes typing do they keep their own use.
import type { KeyLike } from "./keyOf";

const SCROLLING_KEYS: ReadonlySet<string> = new Set(["ArrowLeft", "ArrowUp", "ArrowRight", "ArrowDown", "PageUp", "PageDown", "Home", "End", " "]);

// The same keys by code, for remotes that send no key value: the space bar
// is 32, then Page Up, Page Down, End, Home and the four arrows up to 40.
const FIRST_SCROLLING_CODE = 32;
const LAST_SCROLLING_CODE = 40;

/** Whether the browser scrolls on this key when nothing prevents it. */
export function scrollsByDefault(e: KeyLike): boolean {
  return SCROLLING_KEYS.has(e.key) || (e.keyCode >= FIRST_SCROLLING_CODE && e.keyCode <= LAST_SCROLLING_CODE);
}

// Inputs that are pressed, not typed into: these keys mean nothing there.
const PRESSED_INPUTS: ReadonlySet<string> = new Set(["button", "submit", "reset", "image", "checkbox", "radio"]);

/** Whether `target` is a field that uses these keys itself: moving the caret, stepping a value. */
export function takesTyping(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target instanceof HTMLInputElement) return !PRESSED_INPUTS.has(target.type);
  return target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement || target.isContentEditable;
}
