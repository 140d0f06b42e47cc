// Whether a player covers the screen: screens keep their own colour and
// channel keys inert under it, since the player's key listener and theirs
// both see every key. Meanwhile the page itself is black (styles.css, under
// the attribute below) rather than the player drawing a black layer of its
// own: the screen it covers draws nothing, and the video's frames are then
// composed over the page alone, as a bare page plays them.
import { createStore, useStore } from "../core/stores/store";

export const PLAYER_OPEN_ATTRIBUTE = "data-full-player";

const openCount = createStore(0);

function setCount(next: (n: number) => number): void {
  openCount.setState(next);
  document.documentElement.toggleAttribute(PLAYER_OPEN_ATTRIBUTE, openCount.getState() > 0);
}

/** Counts one open player until the returned function is called (once); players overlap while one replaces another. */
export function markPlayerOpen(): () => void {
  setCount((n) => n + 1);
  let done = false;
  return () => {
    if (done) return;
    done = true;
    setCount((n) => Math.max(0, n - 1));
  };
}

export function isPlayerOpen(): boolean {
  return openCount.getState() > 0;
}

export function usePlayerOpen(): boolean {
  return useStore(openCount, (n) => n > 0);
}

export const subscribePlayerOpen = openCount.subscribe;
