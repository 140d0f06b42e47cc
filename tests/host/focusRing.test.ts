import { join } from "node:path";
import { beforeAll, describe, expect, it } from "vitest";
import { en } from "../../src/core/i18n/en";
import { DEMO_PLAYLIST } from "../fixtures/sample/services";
import type { Inspector } from "../support/inspector";
import { photograph, rgbOf, type Photo, type Rgb } from "../support/photo";
import { run } from "../support/process";
import { ARTIFACTS_DIR, type Program } from "../support/program";
import { displaySession, sampleServicesSession } from "../support/session";

// The focus ring in the real program, photographed as X shows it with its
// animation held at each of the seven stops of its cycle: the ring of a
// focused tile and of a focused button in the stop's colour, and their glow
// in that colour around them, while the tile's border stays green and the
// button's text dark, as the rules marked important keep them. Time is held
// through the page's own animations, whatever runs the ring, so the
// photographs do not depend on when they are taken.

/** The cycle's colours in order; its seventh stop is the first colour again. */
const COLOURS = ["#34d399", "#22d3ee", "#60a5fa", "#a78bfa", "#f472b6", "#fbbf24"];
const CYCLE_MS = 4800;
const STOP_MS = CYCLE_MS / COLOURS.length;
const STOPS = [0, 1, 2, 3, 4, 5, 6];
/** What the rules marked important keep in every stop: a tile's border, a primary button's text. */
const TILE_BORDER = "#34d399";
const PRIMARY_TEXT = "#06281d";
/** The text's colour, drawn with smoothed edges: its darkest pixels lie within this of it. */
const TEXT_TOLERANCE = 24;
/** The page's background, under the glow. */
const PAGE_BG = rgbOf("#0b0f12");

/** A solid colour drawn by the renderer: equal within this on every channel. */
const SOLID_TOLERANCE = 12;
/** The glow's share of its colour just outside the element, over the background. */
const GLOW_SHARE = [0.15, 0.6];
/** How far the glow may stray from the line between background and its colour. */
const GLOW_TOLERANCE = 12;

const SIDES = ["left", "right", "top", "bottom"] as const;
type Side = (typeof SIDES)[number];

/** The focused element held at `ms` into its focus ring's cycle, as the page lays it out. */
interface Held {
  label: string;
  glow: string | null;
  /** Its box as drawn (its focus transform included), in window pixels. */
  box: { left: number; top: number; right: number; bottom: number };
  /** Drawn pixels per layout pixel: the focus grows the element. */
  scale: number;
  borderWidth: number;
  zIndex: string;
  animations: number;
  /** Which rule marked important holds for it, if any. */
  important: "tile" | "primary" | null;
}

// Every animation of the focused element (its pseudo-elements' and its
// content's included) paused at `ms` after its start, and its transitions
// ended; answers once the next frame has been drawn.
const holdAt = (ms: number) => `(async () => {
  const e = document.activeElement;
  const own = document.getAnimations().filter((a) => a.effect && a.effect.target && e.contains(a.effect.target));
  const rings = own.filter((a) => !(a instanceof CSSTransition));
  for (const a of own) if (a instanceof CSSTransition) a.finish();
  for (const a of rings) {
    a.pause();
    a.currentTime = ${ms};
  }
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  const b = e.getBoundingClientRect();
  const s = getComputedStyle(e);
  return {
    label: e.getAttribute("aria-label") ?? e.textContent,
    glow: e.getAttribute("data-glow"),
    box: { left: b.left, top: b.top, right: b.right, bottom: b.bottom },
    scale: b.width / e.offsetWidth,
    borderWidth: parseFloat(s.borderLeftWidth),
    zIndex: s.zIndex,
    animations: rings.length,
    important: e.matches(".tile") ? "tile" : e.matches(".btn.primary") ? "primary" : null,
  };
})()`;

/** The colour the cycle shows `ms` after the focus, on an element with this `data-glow`. */
function colourAt(ms: number, glow: string | null): string {
  const shift = Number(glow ?? "1") - 1;
  return COLOURS[(Math.round(ms / STOP_MS) + shift) % COLOURS.length];
}

const near = (a: Rgb, b: Rgb, tolerance: number) => a.every((v, i) => Math.abs(v - b[i]) <= tolerance);
const show = (c: Rgb) => `rgb(${c.join(", ")})`;

/**
 * The glow as a share of `colour` laid over the background, and how far the
 * pixel lies from that blend.
 */
function glowFit(pixel: Rgb, colour: Rgb): { share: number; miss: number } {
  const d = pixel.map((v, i) => v - PAGE_BG[i]);
  const e = colour.map((v, i) => v - PAGE_BG[i]);
  const share = d.reduce((s, v, i) => s + v * e[i], 0) / e.reduce((s, v) => s + v * v, 0);
  return { share, miss: Math.hypot(...d.map((v, i) => v - share * e[i])) };
}

/** Where to read each part on one side: a pixel at `inward` layout pixels from the drawn edge, at the side's middle. */
function pixelAt(held: Held, side: Side, inward: number): [number, number] {
  const { left, top, right, bottom } = held.box;
  const d = inward * held.scale;
  const mx = (left + right) / 2;
  const my = (top + bottom) / 2;
  if (side === "left") return [left + d, my];
  if (side === "right") return [right - d, my];
  if (side === "top") return [mx, top + d];
  return [mx, bottom - d];
}

/**
 * The colour nearer `want` of the two pixels about the spot: an edge drawn
 * on whole pixels may lie half a pixel from where the layout puts it.
 */
function best(photo: Photo, held: Held, side: Side, inward: number, want: Rgb): Rgb {
  const spots = [inward - 0.5, inward + 0.5].map((d) => photo.at(...pixelAt(held, side, d)));
  const off = (c: Rgb) => Math.max(...c.map((v, i) => Math.abs(v - want[i])));
  return off(spots[0]) <= off(spots[1]) ? spots[0] : spots[1];
}

/** What differs from the named colour in one photograph: nothing when it is right. */
function compare(photo: Photo, held: Held, want: string): string[] {
  const colour = rgbOf(want);
  const faults: string[] = [];
  for (const side of SIDES) {
    // The ring: 4 px inside the border, in the stop's colour.
    const ring = best(photo, held, side, held.borderWidth + 2, colour);
    if (!near(ring, colour, SOLID_TOLERANCE)) faults.push(`ring ${side} ${show(ring)}`);
    // The glow, 2 to 3 px outside: the stop's colour over the background, nearer it than any other colour of the cycle.
    const glow = photo.at(...pixelAt(held, side, -2.5));
    const fit = glowFit(glow, colour);
    const nearest = COLOURS.reduce((b, c) => (glowFit(glow, rgbOf(c)).miss < glowFit(glow, rgbOf(b)).miss ? c : b));
    if (fit.share < GLOW_SHARE[0] || fit.share > GLOW_SHARE[1] || fit.miss > GLOW_TOLERANCE || nearest !== want) {
      faults.push(`glow ${side} ${show(glow)} (share ${fit.share.toFixed(2)}, off by ${fit.miss.toFixed(1)}, nearest ${nearest})`);
    }
  }
  if (held.important === "tile") {
    // The border, under the ring: green whatever the stop.
    const green = rgbOf(TILE_BORDER);
    for (const side of SIDES) {
      const border = best(photo, held, side, held.borderWidth / 2, green);
      if (!near(border, green, SOLID_TOLERANCE)) faults.push(`border ${side} ${show(border)}, want ${TILE_BORDER}`);
    }
  }
  if (held.important === "primary") {
    // The label, inside the ring: its darkest pixels in the dark text colour, not the stop's.
    const text = rgbOf(PRIMARY_TEXT);
    const inset = (held.borderWidth + 6) * held.scale;
    const { left, top, right, bottom } = held.box;
    let closest: Rgb = [255, 255, 255];
    const off = (c: Rgb) => Math.max(...c.map((v, i) => Math.abs(v - text[i])));
    for (let y = top + inset; y < bottom - inset; y++)
      for (let x = left + inset; x < right - inset; x++) {
        const c = photo.at(x, y);
        if (off(c) < off(closest)) closest = c;
      }
    if (off(closest) > TEXT_TOLERANCE) faults.push(`text nearest ${PRIMARY_TEXT} is ${show(closest)}`);
  }
  if (held.zIndex !== "2") faults.push(`stacking level ${held.zIndex}`);
  if (held.animations === 0) faults.push("no animation on the focused element");
  return faults;
}

describe("the focus ring in the real program", () => {
  const session = displaySession("1920x1080");
  const sample = sampleServicesSession();
  beforeAll(() => sample.services.attach([DEMO_PLAYLIST]));

  const keys = (p: Program, ...names: string[]) => p.pressKeys(names, 150);

  /** The program on its home screen, the window filling the screen so that a layout pixel is a window pixel. */
  async function home(): Promise<[Program, Inspector]> {
    // The pointer away from every element: one under it would take the focus when the window changes size.
    await run("xdotool", ["mousemove", "0", "0"], { env: { DISPLAY: session.display } });
    const p = session.launch(sample.services.env);
    await p.start();
    const page = await p.page();
    await page.waitFor("document.querySelector('[data-route=home]')", 60_000);
    await page.waitForFocus(en.tile_live);
    await page.evaluate("appNative.setFullscreen(true)");
    await page.waitFor("window.innerWidth === 1920 && window.outerWidth === 1920 && window.outerHeight === 1080", 30_000);
    expect(await p.geometry()).toMatchObject({ x: 0, y: 0, width: 1920, height: 1080 });
    return [p, page];
  }

  /**
   * The focused element held at `ms` and photographed once what X shows has
   * settled (two photographs alike); answers what differs from the colour
   * the cycle names, each fault with where it was seen.
   */
  async function check(p: Program, page: Inspector, ms: number): Promise<string[]> {
    const held = await page.evaluate<Held>(holdAt(ms));
    const want = colourAt(ms, held.glow);
    const margin = 8;
    const area = { x: held.box.left - margin, y: held.box.top - margin, width: held.box.right - held.box.left + 2 * margin, height: held.box.bottom - held.box.top + 2 * margin };
    let faults: string[] = [];
    let before = "";
    for (let attempt = 0; attempt < 20; attempt++) {
      const photo = await photograph(session.display, p.window, area);
      faults = compare(photo, held, want);
      const now = faults.join("|");
      if (attempt > 0 && now === before) break;
      before = now;
      await new Promise((r) => setTimeout(r, 100));
    }
    if (faults.length === 0) return [];
    const file = join(ARTIFACTS_DIR, `focus-ring-${held.label.replace(/[^A-Za-z0-9]+/g, "-")}-${ms}ms.png`);
    await run("import", ["-window", p.window, file], { env: { DISPLAY: session.display } });
    return [`${held.label} (data-glow ${held.glow}) at ${ms / 1000} s, want ${want}: ${faults.join("; ")} (see ${file})`];
  }

  it("shows a focused tile and a focused button in each stop's colour, with the glow, at the seven stops of the cycle", async () => {
    const [p, page] = await home();
    const faults: string[] = [];
    // A big home tile.
    for (const stop of STOPS) faults.push(...(await check(p, page, stop * STOP_MS)));

    // A film's details: its primary button.
    await keys(p, "Right");
    await page.waitForFocus(en.tile_movies);
    await keys(p, "Return");
    await page.waitFor("document.querySelector('[data-route=movies] [data-poster]')", 30_000);
    await page.waitFor("document.activeElement?.hasAttribute('data-poster') || document.activeElement?.hasAttribute('data-cat')", 30_000);
    await keys(p, "Right", "Right");
    await page.waitFor("document.activeElement?.getAttribute('data-poster') === '1002'", 30_000);
    await keys(p, "Return");
    await page.waitForFocus(`▶ ${en.play}`);
    for (const stop of STOPS) faults.push(...(await check(p, page, stop * STOP_MS)));
    expect(faults).toEqual([]);
  }, 240_000);

  it("starts six elements focused one after another in the six colours", async () => {
    const [p, page] = await home();
    const faults: string[] = [];
    const glows: (string | null)[] = [];
    const walk: [string | null, string][] = [
      [null, en.tile_live],
      ["Right", en.tile_movies],
      ["Right", en.tile_series],
      ["Right", en.tile_account],
      ["Down", en.tile_settings],
      ["Down", en.tile_search],
    ];
    for (const [key, label] of walk) {
      if (key) await keys(p, key);
      await page.waitForFocus(label);
      glows.push(await page.peek<string>("document.activeElement.getAttribute('data-glow')") ?? null);
      faults.push(...(await check(p, page, 0)));
    }
    expect(new Set(glows).size).toBe(COLOURS.length);
    expect(faults).toEqual([]);
  }, 180_000);
});
