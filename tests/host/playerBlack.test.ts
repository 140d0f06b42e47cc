// The full-window player's black in the real program, photographed as X
// shows it: bars above and below a 16:9 picture in a 4:3 window, the
// switches of a zapping viewer, the spinner of a stream that never answers
// and the error view of one that fails. Nothing of the screen the player
// covers (Live TV, home) may show in any of them: not its text, not its
// columns, not the page colour it is drawn on. The black is the page's own
// while a player is open, so each check here fails when the page keeps its
// normal colour.
import { join } from "node:path";
import { beforeAll, describe, expect, it } from "vitest";
import { MEDIA_PATHS } from "../fixtures/media/server";
import { DEMO_PLAYLIST, SAMPLE_HOSTS } from "../fixtures/sample/services";
import type { Inspector } from "../support/inspector";
import { photograph, rgbOf, type Photo, type Rgb } from "../support/photo";
import { run } from "../support/process";
import { ARTIFACTS_DIR, type Program } from "../support/program";
import { displaySession, sampleServicesSession } from "../support/session";

/** A 4:3 window: the 16:9 media leaves a bar above and below the picture. */
const WINDOW = { x: 0, y: 0, width: 1200, height: 900 };
/** The fixture media's frame (tests/fixtures/media/generate.ts). */
const MEDIA_SIZE = { width: 320, height: 180 };
/** The page is laid out 1920 wide whatever the window (host/src/app/page_zoom.hpp). */
const DESIGN_WIDTH = 1920;
const ZOOM = WINDOW.width / DESIGN_WIDTH;

/** Black as the renderer draws it: each channel at most this. */
const BLACK_MAX = 2;
/** The page's colour (--bg), which the screens are drawn on. */
const PAGE = rgbOf("#0b0f12");
/** Pixels this close to a colour, channel by channel, are taken for it. */
const SAME_COLOUR = 3;
/** The error view's backdrop, rgba(11,15,18,0.9), over black; over the page colour it would stay #0b0f12. */
const VEIL_OVER_BLACK: Rgb = [9.9, 13.5, 16.2];
const VEIL_TOLERANCE = 1;
/** Pixels left alone along the picture's edges, where the scaled picture meets the bars. */
const EDGE = 3;
/**
 * A photograph that shows the screen behind the player: this share of the
 * pixels the screen draws itself found in their own colour. The picture
 * matches a few of them by chance (at most a few dozen of the Live TV
 * screen's 40,000 and more).
 */
const SCREEN_SHARE = 0.02;
/** Pixels a screen draws itself (text, rows, columns, buttons): this far from the page colour on some channel. */
const DRAWN_FROM_PAGE = 6;
/** How close a pixel must come to the screen's own colour there to count as the screen's. */
const SCREEN_TOLERANCE = 8;
/**
 * The page colour let through shows over the whole picture; a few pixels of
 * the picture's noisy squares might come near it.
 */
const PAGE_IN_PICTURE_SHARE = 0.001;
/**
 * A change of the page (the on-screen display going, say) reaches X a frame
 * or more after the page has made it: photographs are taken until two in a
 * row find the same, at most this many, this far apart.
 */
const SETTLE_PHOTOS = 20;
const SETTLE_STEP_MS = 100;
/** Room around an overlay's own drawing (the spinner's ring, the error view's buttons and their glow), in window pixels. */
const OVERLAY_MARGIN = 16;

/** The line's first group on the Live TV screen and its two channels, as the panel serves them. */
const CHANNELS = [
  { label: "1. RO: Digi 24 HD", stream: 101 },
  { label: "2. RO: Antena 3 CNN", stream: 102 },
];
/**
 * Channel down and up from X, with the arrows and with the remote's channel
 * keys (Page Down / Page Up), each press with the channel it lands on; a
 * pair pressed together leaves before the first channel's picture comes.
 */
const ZAPS: [keys: string[], channel: number][] = [
  [["Down"], 1],
  [["Up"], 0],
  [["Page_Down"], 1],
  [["Page_Up"], 0],
  [["Down", "Up"], 0],
  [["Page_Down"], 1],
  [["Page_Up", "Page_Down"], 1],
  [["Up"], 0],
];

interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

/** Where the picture lies in the window: the media's frame fitted to the window's width. */
const PICTURE: Box = (() => {
  const height = (WINDOW.width * MEDIA_SIZE.height) / MEDIA_SIZE.width;
  const top = (WINDOW.height - height) / 2;
  return { left: 0, top, right: WINDOW.width, bottom: top + height };
})();
const TOP_BAR: Box = { left: 0, top: 0, right: WINDOW.width, bottom: PICTURE.top - EDGE };
const BOTTOM_BAR: Box = { left: 0, top: PICTURE.bottom + EDGE, right: WINDOW.width, bottom: WINDOW.height };
const INSIDE_PICTURE: Box = { left: PICTURE.left + EDGE, top: PICTURE.top + EDGE, right: PICTURE.right - EDGE, bottom: PICTURE.bottom - EDGE };
const WHOLE: Box = { left: 0, top: 0, right: WINDOW.width, bottom: WINDOW.height };

const within = (c: Rgb, want: readonly number[], tolerance: number) => c.every((v, i) => Math.abs(v - want[i]) <= tolerance);
const isBlack = (c: Rgb) => c.every((v) => v <= BLACK_MAX);
const show = (c: Rgb) => `rgb(${c.join(", ")})`;
const inBox = (x: number, y: number, b: Box) => x >= b.left && x < b.right && y >= b.top && y < b.bottom;

/**
 * The pixels of `box` (less `skip`) whose colour `ok` refuses, as one line
 * naming how many and the first of them; null when there are none.
 */
function scan(photo: Photo, what: string, box: Box, ok: (c: Rgb) => boolean, skip: Box[] = []): string | null {
  let count = 0;
  let first = "";
  for (let y = Math.ceil(box.top); y < Math.floor(box.bottom); y++)
    for (let x = Math.ceil(box.left); x < Math.floor(box.right); x++) {
      if (skip.some((s) => inBox(x, y, s))) continue;
      const c = photo.at(x, y);
      if (ok(c)) continue;
      if (count++ === 0) first = `(${x}, ${y}) ${show(c)}`;
    }
  return count === 0 ? null : `${what}: ${count} pixels, the first ${first}`;
}

/** A page rectangle (CSS pixels) in window pixels, grown by `margin` on every side. */
function toWindow(r: Box, margin = 0): Box {
  return { left: r.left * ZOOM - margin, top: r.top * ZOOM - margin, right: r.right * ZOOM + margin, bottom: r.bottom * ZOOM + margin };
}

/** One of the pixels a screen draws itself, in its colour. */
interface Drawn {
  x: number;
  y: number;
  c: Rgb;
}

/** The pixels of the photographed screen that differ from the page colour, less those in `leave`. */
function drawnPixels(shot: Photo, leave: Box): Drawn[] {
  const drawn: Drawn[] = [];
  for (let y = 0; y < WINDOW.height; y++)
    for (let x = 0; x < WINDOW.width; x++) {
      const c = shot.at(x, y);
      if (!inBox(x, y, leave) && !within(c, PAGE, DRAWN_FROM_PAGE)) drawn.push({ x, y, c });
    }
  return drawn;
}

/** Why `shot` shows the screen whose own pixels are `drawn`: its pixels in their colours, or the page colour over the picture. */
function screenShowing(shot: Photo, drawn: Drawn[], picture: Box | null): string[] {
  const faults: string[] = [];
  const same = drawn.filter((d) => within(shot.at(d.x, d.y), d.c, SCREEN_TOLERANCE));
  if (same.length > SCREEN_SHARE * drawn.length) {
    faults.push(`the screen behind: ${same.length} of its ${drawn.length} pixels, the first (${same[0].x}, ${same[0].y}) ${show(same[0].c)}`);
  }
  if (picture) {
    let page = 0;
    let first = "";
    for (let y = Math.ceil(picture.top); y < Math.floor(picture.bottom); y++)
      for (let x = Math.ceil(picture.left); x < Math.floor(picture.right); x++) {
        if (!within(shot.at(x, y), PAGE, SAME_COLOUR)) continue;
        if (page++ === 0) first = `(${x}, ${y})`;
      }
    const area = (picture.right - picture.left) * (picture.bottom - picture.top);
    if (page > PAGE_IN_PICTURE_SHARE * area) faults.push(`the page colour over the picture: ${page} pixels, the first ${first}`);
  }
  return faults;
}

describe("the full-window player's black in the real program", () => {
  const session = displaySession("1920x1080");
  const sample = sampleServicesSession();
  beforeAll(() => sample.services.attach([DEMO_PLAYLIST]));

  const keys = (p: Program, ...names: string[]) => p.pressKeys(names, 150);
  const photo = (p: Program) => photograph(session.display, p.window, { x: 0, y: 0, width: WINDOW.width, height: WINDOW.height });

  /** What `check` finds in what X shows, once that has settled. */
  async function settled(p: Program, check: (shot: Photo) => (string | null)[]): Promise<string[]> {
    let faults: string[] = [];
    let before: string | undefined;
    for (let attempt = 0; attempt < SETTLE_PHOTOS; attempt++) {
      faults = check(await photo(p)).filter((f): f is string => f !== null);
      const now = faults.join("|");
      if (now === before) break;
      before = now;
      await new Promise((r) => setTimeout(r, SETTLE_STEP_MS));
    }
    return faults;
  }

  /** Keeps what X shows for a failure to be looked at. */
  async function keep(p: Program, name: string): Promise<string> {
    const file = join(ARTIFACTS_DIR, `player-black-${name}.png`);
    await run("import", ["-window", p.window, file], { env: { DISPLAY: session.display } });
    return file;
  }

  /** The program in the 4:3 window on its home screen, where no stream has played yet. */
  async function home(): Promise<[Program, Inspector]> {
    // The pointer away from the window: an element under it would take the focus.
    await run("xdotool", ["mousemove", "1900", "1070"], { env: { DISPLAY: session.display } });
    const p = session.launch(sample.services.env);
    await p.start();
    const page = await p.page();
    if (!(await page.evaluate<boolean>("typeof window.__veloraTest === 'object'"))) {
      throw new Error("the bundle carries no test hook: build the front end with VITE_E2E_HOOKS=1");
    }
    await page.waitFor("document.querySelector('[data-route=home]')", 60_000);
    await page.waitForFocus("Live TV");
    await p.placeWindow(WINDOW);
    await page.waitFor(`window.innerWidth === ${DESIGN_WIDTH} && Math.abs(window.innerHeight - ${WINDOW.height / ZOOM}) <= 1`, 30_000);
    return [p, page];
  }

  /** The program on the Live TV screen, the first channel of the first group focused and its preview playing. */
  async function liveTv(): Promise<[Program, Inspector]> {
    const [p, page] = await home();
    await keys(p, "Return");
    await page.waitFor("document.querySelector('[data-route=live] [data-list=channels] [data-ch]')", 60_000);
    await page.evaluate("(document.querySelector('[data-list=channels] [data-index=\"0\"]').focus(), true)");
    await page.waitForFocus(CHANNELS[0].label);
    await page.waitFor(`${streamIs(CHANNELS[0].stream)} && window.__veloraTest.surfaceVideo().currentTime > 0.5`, 60_000);
    return [p, page];
  }

  /** The screen's own drawing as X shows it, a preview's picture left out. */
  async function drawing(p: Program, page: Inspector): Promise<Drawn[]> {
    const preview = await page.evaluate<Box>(
      "(() => { const b = window.__veloraTest.surfaceVideo().parentElement; const r = b.getBoundingClientRect(); return b.style.display === 'none' ? { left: 0, top: 0, right: 0, bottom: 0 } : { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; })()",
    );
    return drawnPixels(await photo(p), toWindow(preview, EDGE));
  }

  const streamIs = (id: number) => `/\\/live\\/demo\\/parola\\/${id}\\.(ts|m3u8)$/.test(window.__veloraTest.currentStreamUrl())`;

  it("shows black bars above and below a 16:9 picture in a 4:3 window, and the picture between them", async () => {
    const [p, page] = await liveTv();
    const screen = await drawing(p, page);
    await keys(p, "Return");
    await page.waitFor("document.querySelector('[data-player]') && !document.querySelector('[data-route=live] [data-list]')", 30_000);
    await page.waitFor(
      `(() => { const v = window.__veloraTest.surfaceVideo(); return v.videoWidth === ${MEDIA_SIZE.width} && v.videoHeight === ${MEDIA_SIZE.height} && v.currentTime > 1 && !v.paused; })()`,
      60_000,
    );
    // The display along the bottom goes after a few seconds; until then its text lies in the bar.
    await page.waitFor("!document.querySelector('[data-osd]')", 30_000);
    const faults = await settled(p, (shot) => [
      scan(shot, "top bar not black", TOP_BAR, isBlack),
      scan(shot, "bottom bar not black", BOTTOM_BAR, isBlack),
      // The picture reaches the bars: the rows just inside its edges are drawn, not black.
      scan(shot, "picture's top row black", { ...INSIDE_PICTURE, bottom: INSIDE_PICTURE.top + 1 }, (c) => !isBlack(c)),
      scan(shot, "picture's bottom row black", { ...INSIDE_PICTURE, top: INSIDE_PICTURE.bottom - 1 }, (c) => !isBlack(c)),
      ...screenShowing(shot, screen, INSIDE_PICTURE),
    ]);
    if (faults.length > 0) faults.push(`see ${await keep(p, "bars")}`);
    expect(faults).toEqual([]);
  }, 240_000);

  it("shows nothing of the Live TV screen while zapping between two channels in the player", async () => {
    const [p, page] = await liveTv();
    const screen = await drawing(p, page);

    await keys(p, "Return");
    await page.waitFor("document.querySelector('[data-player]') && !document.querySelector('[data-route=live] [data-list]')", 30_000);
    await page.waitFor(`${streamIs(CHANNELS[0].stream)} && window.__veloraTest.surfaceVideo().currentTime > 0.5`, 60_000);
    // The keys the page has been given: a pair is only known to have landed once both have.
    await page.evaluate("(window.__e2eKeys = 0, addEventListener('keydown', () => window.__e2eKeys++, true), true)");

    // Photographs one after another while the keys go in, each read while
    // X takes the next.
    const faults: string[] = [];
    let photos = 0;
    let zapping = true;
    const photographer = (async () => {
      let next = photo(p);
      while (zapping) {
        const shot = await next;
        next = photo(p);
        const n = ++photos;
        const found = [
          scan(shot, "top bar not black", TOP_BAR, isBlack),
          // The on-screen display's title and statistics lie at the left of the bottom bar, over a gradient of black.
          scan(shot, "bottom bar not black", { ...BOTTOM_BAR, left: WINDOW.width / 2 }, isBlack),
          ...screenShowing(shot, screen, INSIDE_PICTURE),
        ].filter((f): f is string => f !== null);
        if (found.length > 0) faults.push(`photograph ${n}: ${found.join("; ")}`);
      }
      await next;
    })();
    const played: string[] = [];
    let pressed = 0;
    try {
      for (const [names, channel] of ZAPS) {
        await keys(p, ...names);
        pressed += names.length;
        await page.waitFor(`window.__e2eKeys >= ${pressed}`, 30_000);
        await page.waitFor(streamIs(CHANNELS[channel].stream), 30_000);
        // The next key once the channel's picture is on and has been photographed.
        await page.evaluate(`new Promise((r) => window.__veloraTest.surfaceVideo().requestVideoFrameCallback(() => r(true)))`, 60_000);
        const taken = photos;
        while (photos < taken + 2) await new Promise((r) => setTimeout(r, 50));
        played.push(await page.evaluate<string>("window.__veloraTest.currentStreamUrl()"));
      }
    } finally {
      zapping = false;
      await photographer;
    }
    if (faults.length > 0) faults.push(`see ${await keep(p, "zapping")}`);
    expect(faults).toEqual([]);
    expect(played.map((u) => Number(/(\d+)\.\w+$/.exec(u)?.[1]))).toEqual(ZAPS.map(([, channel]) => CHANNELS[channel].stream));
    expect(photos).toBeGreaterThanOrEqual(2 * ZAPS.length);
  }, 240_000);

  it.each([
    // what, the stream's path on the panel, the overlay's content, what lies around it
    { what: "the spinner of a stream that never answers", path: MEDIA_PATHS.silentTs, content: "[data-player] [role=status] > *", veiled: false },
    // No such file on the panel: answered 404.
    { what: "the error view of a stream that fails", path: "/media/missing.ts", content: "[data-player-error] [role=alert]", veiled: true },
  ])("shows $what over black", async ({ what, path, content, veiled }) => {
    // Over the home screen: a player opened over a playing preview keeps
    // the preview's last picture until its own stream has one.
    const [p, page] = await home();
    const screen = await drawing(p, page);
    const url = `http://${SAMPLE_HOSTS.panel.address}${path}`;
    expect(await page.evaluate(`window.__veloraTest.openPlayer(${JSON.stringify({ url, title: "Test stream", live: true })})`)).toBe(true);
    await page.waitFor(`document.querySelector(${JSON.stringify(content)})`, 60_000);
    await page.waitFor("!document.querySelector('[data-route=home]')", 30_000);
    await page.waitFor("!document.querySelector('[data-osd]')", 30_000);
    const boxes = (await page.evaluate<Box[]>(`[...document.querySelectorAll(${JSON.stringify(content)})].map((e) => { const r = e.getBoundingClientRect(); return { left: r.left, top: r.top, right: r.right, bottom: r.bottom }; })`)).map((b) => toWindow(b, OVERLAY_MARGIN));
    const around = veiled ? (c: Rgb) => within(c, VEIL_OVER_BLACK, VEIL_TOLERANCE) : isBlack;
    const faults = await settled(p, (shot) => [
      scan(shot, veiled ? "backdrop not the veil over black" : "around the spinner not black", WHOLE, around, boxes),
      // The overlay itself is drawn: something in its boxes stands out from what lies around them.
      boxes.some((b) => scan(shot, "", b, around) !== null) ? null : "nothing of the overlay drawn",
      ...screenShowing(shot, screen, null),
    ]);
    expect(await page.evaluate("window.__veloraTest.isPlayerOpen()")).toBe(true);
    if (faults.length > 0) faults.push(`see ${await keep(p, veiled ? "error-view" : "spinner")}`);
    expect(faults, what).toEqual([]);
  }, 240_000);
});
