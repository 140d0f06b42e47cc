import type { Inspector } from "./inspector";
import type { Program } from "./program";

/** What the test build's hook opens the player on. */
export interface PlayerRequest {
  url: string;
  title: string;
  live: boolean;
}

/**
 * Opens the player through the test build's hook from a key press (F9 from
 * X), as OK on a row opens it.
 */
export async function openPlayerFromKey(program: Program, page: Inspector, request: PlayerRequest): Promise<void> {
  await page.evaluate(`(() => {
    window.__e2eOpened = false;
    window.addEventListener("keydown", (e) => {
      if (e.key === "F9") window.__e2eOpened = window.__veloraTest.openPlayer(${JSON.stringify(request)});
    }, { once: true });
    return true;
  })()`);
  await program.pressKeys(["F9"]);
  await page.waitFor("window.__e2eOpened === true");
}

/**
 * Whether the page's video picture moves on: frames decoded and the
 * position both advance over a second and a half (at least about 40 % of
 * a 25 fps stream, which a busy machine still delivers; a stalled or
 * paused stream gives none).
 */
export function pictureAdvances(page: Inspector): Promise<boolean> {
  return page.evaluate<boolean>(`new Promise((done) => {
    const v = document.querySelector("video");
    if (!v) return done(false);
    const [frames, at] = [v.getVideoPlaybackQuality().totalVideoFrames, v.currentTime];
    setTimeout(() => done(v.getVideoPlaybackQuality().totalVideoFrames - frames >= 15 && v.currentTime - at >= 1), 1500);
  })`);
}

/**
 * Page-side: a function of a video element answering the stream it plays,
 * the film's own address where the program relays the film to the element
 * through its loopback scheme.
 */
export const PLAYED_STREAM = `((v) => { const src = v.currentSrc || v.src; const relayed = /\\/velorafilm\\/\\?u=([^&]*)/.exec(src); return relayed ? decodeURIComponent(relayed[1]) : src; })`;
