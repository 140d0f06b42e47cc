import { useEffect, useRef } from "react";
import { keyOf } from "../platform/keyOf";
import { playerKeyRow, type PlayerAction, type PlayerKeyState } from "./playerKeys";

export interface PlayerKeysOptions {
  /** The state at the moment of the key press, before it reveals the display. */
  state(): PlayerKeyState;
  /** Every key press and mouse movement. */
  activity(): void;
  perform(action: PlayerAction): void;
}

/**
 * One window listener in the capture phase, installed when the player
 * opens: it comes after the page's navigation listener (installed at
 * start-up) and sees every key whatever holds the focus.
 */
export function usePlayerKeys(o: PlayerKeysOptions): void {
  const latest = useRef(o);
  latest.current = o;

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const { state, activity, perform } = latest.current;
      const before = state();
      activity();
      const row = playerKeyRow(keyOf(e), e.keyCode, before);
      if (!row) return;
      e.preventDefault();
      if (row.action) perform(row.action);
    };
    const onMove = () => latest.current.activity();
    window.addEventListener("keydown", onKey, true);
    window.addEventListener("mousemove", onMove);
    return () => {
      window.removeEventListener("keydown", onKey, true);
      window.removeEventListener("mousemove", onMove);
    };
  }, []);
}
