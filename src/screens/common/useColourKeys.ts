import { useEffect, useRef } from "react";
import { currentScope } from "../../platform/focusScopes";
import { keyOf } from "../../platform/keyOf";

export type ColourKey = "red" | "green" | "yellow" | "blue";

export type ColourHandlers = Readonly<Record<ColourKey, () => void>>;

const COLOURS: ReadonlySet<string> = new Set<ColourKey>(["red", "green", "yellow", "blue"]);

/**
 * Whether the screen's colour keys must rest: while the player is open they
 * belong to it (green and yellow pick audio and subtitles there), and while
 * a dialog holds the focus they would act behind it.
 */
export function coloursInert(playerOpen: boolean): boolean {
  return playerOpen || currentScope() !== document;
}

/**
 * Colour keys for the screen's lifetime, read after the navigation listener
 * (bubbling phase on the window). The latest handlers always answer.
 */
export function useColourKeys(handlers: ColourHandlers, inert: () => boolean): void {
  const latest = useRef({ handlers, inert });
  latest.current = { handlers, inert };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const key = keyOf(e);
      if (!COLOURS.has(key) || latest.current.inert()) return;
      e.preventDefault();
      latest.current.handlers[key as ColourKey]();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
}
