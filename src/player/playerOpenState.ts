// Whether a player covers the screen: screens keep their own colour and
// channel keys inert under it, since the player's key listener and theirs
// both see every key.
import { createStore, useStore } from "../core/stores/store";

const openCount = createStore(0);

/** Counts one open player until the returned function is called (once). */
export function markPlayerOpen(): () => void {
  openCount.setState((n) => n + 1);
  let done = false;
  return () => {
    if (done) return;
    done = true;
    openCount.setState((n) => Math.max(0, n - 1));
  };
}

export function isPlayerOpen(): boolean {
  return openCount.getState() > 0;
}

export function usePlayerOpen(): boolean {
  return useStore(openCount, (n) => n > 0);
}

export const subscribePlayerOpen = openCount.subscribe;
