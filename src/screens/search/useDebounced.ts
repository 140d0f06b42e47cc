import { useEffect, useRef, useState } from "react";

/** How long typing must pause before a query runs: a walk of the whole line per key would lag the keyboard. */
export const SEARCH_DEBOUNCE_MS = 350;

/** Marks each moment a query is let through, for the benchmark's clock. */
export const QUERY_MARK = "velora:search-query";

function mark(name: string): void {
  try {
    performance.mark(name);
  } catch {
    // A page without the User Timing API measures nothing.
  }
}

/** `value` once it has stayed the same for `delayMs`; every change restarts the wait. */
export function useDebounced(value: string, delayMs = SEARCH_DEBOUNCE_MS): string {
  const [settled, setSettled] = useState(value);
  const current = useRef(value);
  useEffect(() => {
    const timer = setTimeout(() => {
      // Typed and erased back to the text already let through: nothing new to search.
      if (current.current === value) return;
      current.current = value;
      mark(QUERY_MARK);
      setSettled(value);
    }, delayMs);
    return () => clearTimeout(timer);
  }, [value, delayMs]);
  return settled;
}
