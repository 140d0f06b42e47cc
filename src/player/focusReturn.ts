// Where the focus goes back when the player closes: the element that had it,
// or, when the screen has re-rendered that row, its successor found by the
// row's identity (screens mark channel rows data-ch and poster tiles
// data-poster).

import { attributeSelector } from "../platform/attributeSelector";

const IDENTITY_ATTRIBUTES = ["data-ch", "data-poster"] as const;

/** A selector that finds the same row again after a re-render, or null when the element has no identity. */
export function focusSelectorOf(el: Element | null): string | null {
  if (!el || el === document.body || el === document.documentElement) return null;
  for (const name of IDENTITY_ATTRIBUTES) {
    const value = el.getAttribute(name);
    if (value !== null) return attributeSelector(name, value);
  }
  if (el.id) return attributeSelector("id", el.id);
  const label = el.getAttribute("aria-label");
  if (label && el.hasAttribute("data-sn")) return "[data-sn]" + attributeSelector("aria-label", label);
  return null;
}

export interface FocusReturn {
  /** True when the focus landed. */
  restore(): boolean;
}

export function rememberFocus(selector?: string): FocusReturn {
  const el = typeof document === "undefined" ? null : document.activeElement;
  const target = selector ?? focusSelectorOf(el);
  const find = (): Element | null => {
    if (!target) return null;
    try {
      return document.querySelector(target);
    } catch {
      return null;
    }
  };
  const remembered = (): Element | null => (el instanceof HTMLElement && el.isConnected && el !== document.body ? el : null);
  return {
    restore() {
      // A screen that names where the focus goes back (the channel last
      // zapped to) is asked first: the element that opened the player may
      // still be there while another row is now the one to return to.
      const next = selector ? (find() ?? remembered()) : (remembered() ?? find());
      if (!(next instanceof HTMLElement)) return false;
      next.focus();
      if (typeof next.scrollIntoView === "function") next.scrollIntoView({ block: "nearest", inline: "nearest" });
      return document.activeElement === next;
    },
  };
}
