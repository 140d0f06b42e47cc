// The page side of spatial navigation: key events, DOM focus and measuring
// sit here; the choice of target is the pure nextFocus/firstFocus.
import { runBackHandlers } from "./backHandlers";
import { currentScope } from "./focusScopes";
import { keyOf } from "./keyOf";
import { centreOf, firstFocus, nextFocus, type Direction, type Rect } from "./nextFocus";
import { exitApp } from "./platformHooks";
import { rowStepHolds } from "./rowStep";
import { scrollsByDefault, takesTyping } from "./scrollKeys";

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

/**
 * Marks the box of a windowed list; the value is its row height in pixels.
 * Its rows are [data-sn] elements with a data-index, children of the box's
 * one child, all of one size, placed at index × row height within the box's
 * width; nothing else in the box is navigable, and nothing navigable from
 * outside it is drawn over it.
 */
export const ROW_LIST_ATTRIBUTE = "data-sn-rows";

/**
 * The boxes of the candidates outside `list` that might lie in `zone`. The
 * rows of another list lie within its box's width: a list off to the side of
 * the zone is passed over with one box measured, not one per row.
 */
function* boxesOutside(list: Element, zone: Rect): Generator<Rect> {
  const apart = new Map<Element, boolean>();
  for (const el of currentScope().querySelectorAll("[data-sn]")) {
    if (list.contains(el) || switchedOff(el)) continue;
    const other = listRowOf(el)?.list;
    if (other) {
      let away = apart.get(other);
      if (away === undefined) {
        const box = measure(other);
        away = box.left + box.width < zone.left || box.left > zone.left + zone.width;
        apart.set(other, away);
      }
      if (away) continue;
    }
    const rect = measure(el);
    if (rect.width !== 0 || rect.height !== 0) yield rect;
  }
}

interface ListRow {
  list: Element;
  rows: Element;
  index: number;
  rowHeight: number;
}

/** Where `el` sits when it is a row of a marked list. */
function listRowOf(el: Element): ListRow | null {
  const rows = el.parentElement;
  const list = rows?.parentElement;
  if (!rows || !list?.hasAttribute(ROW_LIST_ATTRIBUTE)) return null;
  const index = Number(el.getAttribute("data-index"));
  const rowHeight = Number(list.getAttribute(ROW_LIST_ATTRIBUTE));
  if (!el.hasAttribute("data-index") || !Number.isInteger(index) || !(rowHeight > 0)) return null;
  return { list, rows, index, rowHeight };
}

function switchedOff(el: Element): boolean {
  return el.hasAttribute("disabled") || el.hasAttribute("data-sn-off");
}

function within(r: Rect, p: { x: number; y: number }): boolean {
  return p.x >= r.left && p.x <= r.left + r.width && p.y >= r.top && p.y <= r.top + r.height;
}

/**
 * Up or down from a list row: the row beside it, found by its index and
 * settled by the two rows' boxes and the list's (and, when the row beside
 * is scrolled out of the list's box, those of the few candidates that might
 * lie beyond that edge) instead of every candidate's; undefined when only
 * the full search can tell.
 */
function rowBeside(from: Element, dir: Direction): HTMLElement | undefined {
  if (dir !== "up" && dir !== "down") return undefined;
  const at = listRowOf(from);
  if (!at) return undefined;
  const scope = currentScope();
  if (scope !== document && !scope.contains(at.list)) return undefined;
  const wanted = at.index + (dir === "down" ? 1 : -1);
  let beside: HTMLElement | undefined;
  for (const el of at.list.querySelectorAll<HTMLElement>("[data-sn]")) {
    // Anything else navigable in the box might sit between two rows.
    if (el.parentElement !== at.rows || !el.hasAttribute("data-index")) return undefined;
    if (Number(el.getAttribute("data-index")) === wanted) beside = el;
  }
  if (!beside || switchedOff(beside)) return undefined;
  const start = measure(from);
  const box = measure(at.list);
  if (!rowStepHolds(start, measure(beside), at.rowHeight, box, dir, (zone) => boxesOutside(at.list, zone))) return undefined;
  // A layer over the list (the player over the channels) brings candidates
  // of its own: the focused row must show, not something over it.
  const c = centreOf(start);
  if (!within(box, c)) return undefined;
  const top = typeof document.elementFromPoint === "function" ? document.elementFromPoint(c.x, c.y) : null;
  if (top && !at.list.contains(top)) return undefined;
  return beside;
}

const SCROLLING = new Set(["auto", "scroll", "overlay"]);
// A list's ancestors stay the same while it is mounted.
const scrollsAloneCache = new WeakMap<Element, boolean>();

/** Whether no box around the list but the page itself scrolls. */
function scrollsAlone(list: Element): boolean {
  let alone = scrollsAloneCache.get(list);
  if (alone === undefined) {
    alone = true;
    for (let el = list.parentElement; el && el !== document.body && el !== document.documentElement; el = el.parentElement) {
      const style = getComputedStyle(el);
      if (SCROLLING.has(style.overflowY) || SCROLLING.has(style.overflowX)) {
        alone = false;
        break;
      }
    }
    scrollsAloneCache.set(list, alone);
  }
  return alone;
}

/**
 * Whether the list around `el` scrolls it into view by itself when it takes
 * the focus, leaving nothing for a scroll of the page's: a list inside a
 * scrolling panel still needs the panel moved.
 */
function revealedByItsList(el: Element): boolean {
  const at = listRowOf(el);
  return at !== null && scrollsAlone(at.list);
}

interface PlacedElement {
  el: HTMLElement;
  rect: Rect;
  autofocus: boolean;
}

function placedCandidates(): PlacedElement[] {
  const out: PlacedElement[] = [];
  for (const el of currentScope().querySelectorAll<HTMLElement>("[data-sn]")) {
    if (switchedOff(el)) continue;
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
  const row = rowBeside(from, dir);
  if (row) return row;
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
  // Held here, once for every screen: a key the screen gives no action
  // (Page Down outside the player, End, an arrow with nowhere to go) would
  // otherwise scroll the list around the focus and leave the focus out of
  // view. The screens' own listeners still see the key.
  if (scrollsByDefault(e) && !takesTyping(e.target)) e.preventDefault();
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
      // With no neighbour the focus stays where it is, and so does the list.
      if (!to) return;
      // One scroll, not two: a plain focus() scrolls by its own rule and the
      // nearest-edge scroll then moves the page again, a second layout per
      // key. A windowed list's row is scrolled to by the list as it takes the
      // focus, at the same nearest edge.
      to.focus({ preventScroll: true });
      if (!revealedByItsList(to) && typeof to.scrollIntoView === "function") to.scrollIntoView({ block: "nearest", inline: "nearest" });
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
