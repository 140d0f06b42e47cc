import { useEffect, useRef } from "react";
import { removerFor } from "./stacks";

/** Answers true when it consumed the Back key. */
export type BackHandler = () => boolean;

// Oldest first; the newest handler is asked first.
const handlers: BackHandler[] = [];

export function pushBackHandler(handler: BackHandler): () => void {
  handlers.push(handler);
  return removerFor(handlers, handler);
}

/** true when a handler consumed the Back key. */
export function runBackHandlers(): boolean {
  // A handler commonly closes its dialog and removes itself while we run,
  // so walk a copy.
  const snapshot = handlers.slice();
  for (let i = snapshot.length - 1; i >= 0; i--) {
    if (snapshot[i]()) return true;
  }
  return false;
}

/**
 * Keeps one entry from mount to unmount, so the component's place in the
 * stack is fixed at mount; the entry calls the handler of the latest render.
 */
export function useBackHandler(handler: BackHandler): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => pushBackHandler(() => latest.current()), []);
}
