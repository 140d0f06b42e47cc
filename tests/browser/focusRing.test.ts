// The focus ring in a real browser under the app's style sheet: taking the
// focus raises a tile above its neighbours, so its bloom draws over them, and
// moves nothing, so the page is not laid out again for it; over its cycle the
// ring shows each stop's colour at the stop's time, never holds one colour
// longer than 100 ms, and leaves the rules marked important as they are.
import { resolve } from "node:path";
import type { CDPSession, Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { launchBrowser, openPage, startPageServer, type PageServer, type TestBrowser } from "../support/browser";

let browser: TestBrowser;
let pages: PageServer;
let page: Page;
let cdp: CDPSession;

beforeAll(async () => {
  pages = await startPageServer();
  await pages.build({ root: resolve(__dirname, "pages"), pages: ["focusRing.html"] });
  browser = await launchBrowser();
  page = await openPage(browser, pages.url("focusRing.html"));
  cdp = await browser.context.newCDPSession(page);
  await cdp.send("Performance.enable");
});

afterAll(async () => {
  await browser?.close();
  await pages?.close();
});

beforeEach(async () => {
  await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
  await settle();
});

interface Placement {
  position: string;
  zIndex: string;
  offsetParent: string | null;
  left: number;
  top: number;
  width: number;
  height: number;
}

// The layout box, before any transform: a focused tile grows by scale().
function placement(id: string): Promise<Placement> {
  return page.evaluate((tileId) => {
    const el = document.getElementById(tileId) as HTMLElement;
    const style = getComputedStyle(el);
    return {
      position: style.position,
      zIndex: style.zIndex,
      offsetParent: el.offsetParent?.id || el.offsetParent?.nodeName || null,
      left: el.offsetLeft,
      top: el.offsetTop,
      width: el.offsetWidth,
      height: el.offsetHeight,
    };
  }, id);
}

const TILES = ["t1", "t2", "t3"] as const;
const placements = () => Promise.all(TILES.map(placement));

// Two frames: whatever a change left to do is done.
function settle(): Promise<void> {
  return page.evaluate(() => new Promise<void>((done) => requestAnimationFrame(() => requestAnimationFrame(() => done()))));
}

// Still frames: the ring's colour cycle and the tile's growth held at their ends.
async function holdAnimations(): Promise<void> {
  await page.evaluate(() => {
    for (const a of document.getAnimations()) {
      if (a instanceof CSSAnimation) {
        a.pause();
        a.currentTime = 0;
      } else a.finish();
    }
  });
  await settle();
}

/** The colour drawn at a page point, as [r, g, b]. */
async function pixel(x: number, y: number): Promise<number[]> {
  const png = await page.screenshot({ clip: { x, y, width: 1, height: 1 } });
  return page.evaluate(async (b64) => {
    const bitmap = await createImageBitmap(await (await fetch("data:image/png;base64," + b64)).blob());
    const canvas = new OffscreenCanvas(1, 1);
    const ctx = canvas.getContext("2d") as OffscreenCanvasRenderingContext2D;
    ctx.drawImage(bitmap, 0, 0);
    return Array.from(ctx.getImageData(0, 0, 1, 1).data.slice(0, 3));
  }, png.toString("base64"));
}

async function layoutCount(): Promise<number> {
  const { metrics } = await cdp.send("Performance.getMetrics");
  const found = metrics.find((m) => m.name === "LayoutCount");
  if (!found) throw new Error("no LayoutCount metric");
  return found.value;
}

describe("the focused tile", () => {
  it("is raised to stacking level 2 and stays where it sat at rest, as do its neighbours", async () => {
    const rest = await placements();
    expect(rest.map((p) => p.zIndex)).toEqual(["0", "0", "0"]);
    await page.keyboard.press("ArrowRight"); // the first press only focuses t1
    await page.keyboard.press("ArrowRight");
    expect(await page.evaluate(() => document.activeElement?.id)).toBe("t2");
    const focused = await placements();
    expect(focused[1]).toEqual({ ...rest[1], zIndex: "2" });
    expect([focused[0], focused[2]]).toEqual([rest[0], rest[2]]);
  });

  it("draws its bloom over both neighbours", async () => {
    const rest = await placements();
    // Inside each neighbour, a few pixels from the edge it shares with t2.
    const y = rest[1].top + rest[1].height / 2;
    const points = [
      [rest[0].left + rest[0].width - 6, y],
      [rest[2].left + 6, y],
    ] as const;
    const before = [await pixel(...points[0]), await pixel(...points[1])];
    await page.evaluate(() => document.getElementById("t2")?.focus());
    await holdAnimations();
    const after = [await pixel(...points[0]), await pixel(...points[1])];
    // Drawn under a neighbour, the bloom would leave its background as it was.
    const change = (i: number) => after[i].reduce((sum, v, c) => sum + Math.abs(v - before[i][c]), 0);
    expect([change(0), change(1)].map((c) => c > 30)).toEqual([true, true]);
  });

  it("does not lay out the page when the focus arrives or moves on", async () => {
    // Reading a box after each focus change lays the page out if the change
    // left anything to lay out, and does nothing otherwise.
    const focusAndRead = (id: string) =>
      page.evaluate((tileId) => {
        (document.getElementById(tileId) as HTMLElement).focus({ preventScroll: true });
        return document.getElementById(tileId)?.getBoundingClientRect().width;
      }, id);
    const before = await layoutCount();
    for (const id of ["t1", "t2", "t3", "t1"]) await focusAndRead(id);
    expect((await layoutCount()) - before).toBe(0);
  });
});

/** The cycle's colours in order, one stop every 800 ms; the seventh stop is the first colour again. */
const COLOURS = ["#34d399", "#22d3ee", "#60a5fa", "#a78bfa", "#f472b6", "#fbbf24"];
const STOP_MS = 800;
const SAMPLE_MS = 25;
const LONGEST_STEP_MS = 100;

interface Sample {
  ms: number;
  glow: string | null;
  ring: string;
  tileBorder: string;
  buttonRing: string;
  /** The colour the button's text is drawn in. */
  buttonText: string;
}

const rgb = (hex: string) => {
  const n = parseInt(hex.slice(1), 16);
  return `${(n >> 16) & 255}, ${(n >> 8) & 255}, ${n & 255}`;
};
/** The colour's channels without its alpha: "rgba(1, 2, 3, 0.2)" and "rgb(1, 2, 3)" both read "1, 2, 3". */
const channels = (css: string) => css.replace(/^rgba?\(|\)$/g, "").split(",").slice(0, 3).map((v) => v.trim()).join(", ");

describe("a focused primary button", () => {
  it("draws its text dark and a tag inside it in the tag's own colour", async () => {
    await page.evaluate(() => document.getElementById("filter")?.focus());
    await settle();
    const drawn = await page.evaluate(() => {
      const button = document.getElementById("filter") as HTMLElement;
      const tag = button.querySelector(".cat-tag") as HTMLElement;
      return {
        text: getComputedStyle(button).webkitTextFillColor,
        tag: getComputedStyle(tag).webkitTextFillColor,
        tagOwn: getComputedStyle(tag).color,
      };
    });
    expect(channels(drawn.text)).toBe(rgb("#06281d"));
    expect(drawn.tag).toBe(drawn.tagOwn);
    expect(channels(drawn.tag)).not.toBe(rgb("#06281d"));
  });
});

describe("the ring's colour over its 4.8 s cycle", () => {
  // A focused tile and a focused primary button, each animation held at
  // every 25 ms of one cycle and read as computed. Each is read 1 ms after
  // its time: a colour that moves in steps changes exactly at a stop, where
  // the rounding of a time could land on either side.
  async function samples(id: string): Promise<Sample[]> {
    await page.evaluate((el) => document.getElementById(el)?.focus(), id);
    await settle();
    return page.evaluate(
      ({ step, cycle }) => {
        const tile = document.getElementById("t1") as HTMLElement;
        const button = document.getElementById("play") as HTMLElement;
        const focused = document.activeElement as HTMLElement;
        const rings = document.getAnimations().filter((a) => a instanceof CSSAnimation);
        const out = [];
        for (let ms = 0; ms <= cycle; ms += step) {
          for (const a of rings) {
            a.pause();
            a.currentTime = ms + 1;
          }
          const t = getComputedStyle(tile);
          const b = getComputedStyle(button);
          out.push({
            ms,
            glow: focused.getAttribute("data-glow"),
            ring: getComputedStyle(focused).backgroundColor,
            tileBorder: t.borderTopColor,
            buttonRing: b.backgroundColor,
            buttonText: b.webkitTextFillColor,
          });
        }
        return out;
      },
      { step: SAMPLE_MS, cycle: STOP_MS * COLOURS.length },
    );
  }

  it.each(["t1", "play"])("on %s, is each stop's colour at the stop's time and holds no colour longer than 100 ms", async (id) => {
    const seen = await samples(id);
    const faults: string[] = [];
    for (const s of seen) {
      if (s.ms % STOP_MS === 0) {
        // data-glow="n" starts the cycle n - 1 stops on.
        const want = rgb(COLOURS[(s.ms / STOP_MS + Number(s.glow ?? "1") - 1) % COLOURS.length]);
        if (channels(s.ring) !== want) faults.push(`${s.ms} ms: ${s.ring}, want ${want}`);
      }
    }
    let since = 0;
    for (let i = 1; i < seen.length; i++) {
      if (seen[i].ring !== seen[i - 1].ring) since = seen[i].ms;
      else if (seen[i].ms - since >= LONGEST_STEP_MS + SAMPLE_MS) faults.push(`${seen[i].ring} held from ${since} ms to ${seen[i].ms} ms`);
    }
    expect(faults).toEqual([]);
  });

  it("keeps a focused tile's border green and a focused primary button's text dark at every time of the cycle", async () => {
    const rules = [
      ["t1", "tileBorder", rgb("#34d399")],
      ["play", "buttonText", rgb("#06281d")],
    ] as const;
    const faults: string[] = [];
    for (const [id, part, want] of rules) {
      for (const s of await samples(id)) if (channels(s[part]) !== want) faults.push(`${id} ${part} at ${s.ms} ms: ${s[part]}`);
    }
    expect(faults).toEqual([]);
  });
});
