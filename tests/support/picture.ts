import type { Inspector } from "./inspector";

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
