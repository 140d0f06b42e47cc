// The page side of spatial navigation: key events, DOM focus and measuring
// sit here; the choice of target is the pure nextFocus/firstFocus.
import { runBackHandlers } from "./backHandlers";
import { currentScope } from "./focusScopes";
import { keyOf } from "./keyOf";
import { firstFocus, nextFocus, type Direction, type Rect } from "./nextFocus";
import { exitApp } from "./platformHooks";

export type Measure = (el: Element) => Rect;

const boundingBox: Measure = (el) => el.getBoundingClientRect();
let measure: Measure = boundingBox;

/**
 * Replaces how elements are measured (a page without layout, such as a test
 * DOM, has only zero boxes). Returns a function that restores the default.
 */
export function setMeasure(fn: Measure): () => void {
  measure = fn;
  return () => {
    measure = boundingBox;
  };
}

interface PlacedElement {
  el: HTMLElement;
  rect: Rect;
  autofocus: boolean;
}

function placedCandidates(): PlacedElement[] {
  const out: PlacedElement[] = [];
  for (const el of currentScope().querySelectorAll<HTMLElement>("[data-sn]")) {
    if (el.hasAttribute("disabled") || el.hasAttribute("data-sn-off")) continue;
    const rect = measure(el);
    // An element hidden from layout has an empty box.
    if (rect.width === 0 && rect.height === 0) continue;
    out.push({ el, rect, autofocus: el.hasAttribute("data-sn-autofocus") });
  }
  return out;
}

/** The elements navigation may focus now, in document order. */
export function navCandidates(): HTMLElement[] {
  return placedCandidates().map((c) => c.el);
}

/** The active element when it takes part in navigation; its scope is not tested. */
export function focusedCandidate(): HTMLElement | null {
  const active = document.activeElement;
  return active instanceof HTMLElement && active.hasAttribute("data-sn") ? active : null;
}

/** `from` may lie outside the current scope: it only gives the starting point. */
export function findNeighbour(from: Element, dir: Direction): HTMLElement | null {
  const candidates = placedCandidates().filter((c) => c.el !== from);
  return nextFocus(measure(from), candidates, dir)?.el ?? null;
}

/** Focuses a sensible first element unless the focus already rests on a candidate. */
export function focusFirst(): void {
  const candidates = placedCandidates();
  if (candidates.length === 0) return;
  const active = document.activeElement;
  if (candidates.some((c) => c.el === active)) return;
  firstFocus(candidates)?.el.focus();
}

// Focus-ring phase 1..6 over the whole page; the style sheet colours by it.
const GLOW_PHASES = 6;
let glow = 0;
let installed = false;

function onMouseOver(e: Event): void {
  const target = e.target;
  if (!(target instanceof Element)) return;
  const el = target.closest<HTMLElement>("[data-sn]");
  if (!el || el === document.activeElement) return;
  // Pointing past an open dialog must not pull the focus out of it.
  if (!currentScope().contains(el)) return;
  el.focus();
}

function onFocusIn(e: Event): void {
  const target = e.target;
  if (!(target instanceof Element) || !target.hasAttribute("data-sn")) return;
  glow = (glow % GLOW_PHASES) + 1;
  target.setAttribute("data-glow", String(glow));
}

function onKeyDown(e: KeyboardEvent): void {
  const key = keyOf(e);
  switch (key) {
    case "back":
    case "exit":
      e.preventDefault();
      if (!runBackHandlers() && key === "exit") exitApp();
      return;
    case "left":
    case "right":
    case "up":
    case "down": {
      const from = focusedCandidate();
      if (!from) {
        focusFirst();
        e.preventDefault();
        return;
      }
      const to = findNeighbour(from, key);
      // With no neighbour the default (page scrolling) is left alone.
      if (!to) return;
      // One scroll, not two: a plain focus() scrolls by its own rule and the
      // nearest-edge scroll then moves the page again, a second layout per key.
      to.focus({ preventScroll: true });
      if (typeof to.scrollIntoView === "function") to.scrollIntoView({ block: "nearest", inline: "nearest" });
      e.preventDefault();
      return;
    }
    case "enter": {
      // A dialog places its first focus a few tens of milliseconds after it
      // opens; until then the focus rests on the screen it covers, and OK
      // must not click there, nor let a button there take its own default.
      const active = document.activeElement;
      if (active && !currentScope().contains(active)) {
        e.preventDefault();
        return;
      }
      const focused = focusedCandidate();
      if (!focused) return;
      focused.click();
      e.preventDefault();
      return;
    }
    default:
      // Colour, media, channel keys and the rest belong to the screens.
      return;
  }
}

/**
 * Installs the page-wide pointer, focus and key listeners, once per page.
 * The key listener runs in the capture phase, ahead of the screens' own
 * listeners, and never stops propagation: screens still see every key.
 */
export function installNavigation(): void {
  if (installed || typeof window === "undefined") return;
  installed = true;
  window.addEventListener("mouseover", onMouseOver);
  window.addEventListener("focusin", onFocusIn);
  window.addEventListener("keydown", onKeyDown, true);
}
