// While the full-window player is open, its black is the page's own
// background (styles.css, under this attribute) rather than a layer of its
// own: the screen it covers draws nothing meanwhile, and the video's frames
// are then composed over the page alone, as a bare page plays them.
import { useLayoutEffect } from "react";

export const BLACK_PAGE_ATTRIBUTE = "data-full-player";

let holders = 0;

/** Blackens the page until the returned function is called (once); players may overlap while one replaces another. */
export function holdBlackPage(): () => void {
  holders += 1;
  document.documentElement.setAttribute(BLACK_PAGE_ATTRIBUTE, "");
  let done = false;
  return () => {
    if (done) return;
    done = true;
    holders = Math.max(0, holders - 1);
    if (holders === 0) document.documentElement.removeAttribute(BLACK_PAGE_ATTRIBUTE);
  };
}

/** Holds the black page from before the player's first frame until it unmounts. */
export function useBlackPage(): void {
  useLayoutEffect(() => holdBlackPage(), []);
}
