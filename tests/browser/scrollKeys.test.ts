// Keys no screen acts on (Page Up and Down, which only the player reads as
// channel keys, Home, End, the space bar, an arrow where the focus cannot
// move) must leave every scroll box of the whole page where it is, with the
// focused element in view: the browser's own scrolling would carry a list
// away from its focus. A real Chromium at 1920×1080, against the fixture
// portal and a panel whose lists overflow every column.
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { withManyChannels } from "../fixtures/xtream/guideData";
import { defaultPanelData, startPanel, type Panel, type PanelData, type PanelRecord } from "../fixtures/xtream/server";
import { startApp, xtreamPlaylist, type App } from "../support/appSession";
import { waitForFocus } from "../support/focus";

const APP_KEY = "vlr_scroll_0a1b2c3d4e5f6g";

const range = (n: number) => Array.from({ length: n }, (_, i) => i);

/** Every column overflows: 200 channels in one group, 30 more groups, 150 films, 30 more film categories, 80 series. */
function overflowingCatalogue(now: number): PanelData {
  const data = withManyChannels(defaultPanelData(now), 200, now);
  const liveGroups: PanelRecord[] = range(30).map((i) => ({ category_id: String(100 + i), category_name: `Grup ${i + 1}`, parent_id: 0 }));
  const loneChannels: PanelRecord[] = liveGroups.map((g, i) => ({
    num: 3000 + i,
    name: `Singur ${i + 1}`,
    stream_type: "live",
    stream_id: 9000 + i,
    stream_icon: "",
    epg_channel_id: null,
    category_id: g.category_id,
    tv_archive: 0,
    tv_archive_duration: 0,
  }));
  const filmGroups: PanelRecord[] = range(30).map((i) => ({ category_id: String(300 + i), category_name: `Colecția ${i + 1}`, parent_id: 0 }));
  const film = (i: number, category: string): PanelRecord => ({
    num: 4000 + i,
    name: `Film ${i + 1}`,
    stream_type: "movie",
    stream_id: 30_000 + i,
    stream_icon: "",
    rating: "",
    rating_5based: 0,
    category_id: category,
    container_extension: "mp4",
    added: "1735884153",
  });
  const films = [...range(150).map((i) => film(i, "10")), ...filmGroups.map((g, i) => film(150 + i, g.category_id as string))];
  const series: PanelRecord[] = range(80).map((i) => ({ num: 5000 + i, name: `Serial ${i + 1}`, series_id: 50_000 + i, cover: "", plot: "", category_id: "20", rating: "" }));
  return {
    ...data,
    liveCategories: [...data.liveCategories, ...liveGroups],
    liveStreams: [...data.liveStreams, ...loneChannels],
    vodCategories: [...data.vodCategories, ...filmGroups],
    vodStreams: [...data.vodStreams, ...films],
    series: [...data.series, ...series],
  };
}

let app: App<Panel>;
let page: Page;

beforeAll(async () => {
  const now = Math.floor(Date.now() / 1000);
  app = await startApp({
    appKey: APP_KEY,
    panel: (origin) => startPanel({ corsOrigin: origin, now, data: overflowingCatalogue(now) }),
    // A key's scroll then lands at once instead of over an animation, so
    // one drawn frame shows whether it happened.
    browserArgs: ["--disable-smooth-scrolling"],
  });
});

afterAll(() => app?.close());

/** By keys from home: a pointer left over the screen would take the focus as rows appear under it. */
async function openTile(name: string, route: string): Promise<void> {
  await waitForFocus(page, "Live TV");
  await page.locator(`[role=button][aria-label="${name}"]`).focus();
  await page.keyboard.press("Enter");
  await screenFocus(route);
}

/** Waits for the screen's own first focus, which it places once its lists are drawn. */
async function screenFocus(route: string): Promise<void> {
  await page.waitForFunction((route) => document.activeElement?.closest(`[data-route=${route}]`) && document.activeElement.hasAttribute("data-sn"), route);
}

async function choose(selector: string): Promise<void> {
  const el = page.locator(selector);
  await el.waitFor();
  await el.focus();
  await page.keyboard.press("Enter");
}

/** Keys every screen leaves alone outside the player. */
const IDLE_KEYS = ["PageDown", "PageUp", "End", "Home", "Space"];

interface ScrollBox {
  /** What the row is called. */
  name: string;
  /** The scroll box, once its screen is open. */
  box: string;
  /** From home to the screen that shows the box. */
  open(): Promise<void>;
  /**
   * An arrow key that has nowhere to go from the box's last element, in a
   * box that can still scroll that way (its padding); lists that offer more
   * rows as the focus nears their end have a row to go to instead.
   */
  edge?: string;
}

const BOXES: ScrollBox[] = [
  {
    name: "Live TV groups",
    box: "[data-list=groups]",
    open: () => openTile("Live TV", "live"),
  },
  {
    name: "Live TV channels",
    box: "[data-list=channels]",
    open: async () => {
      await openTile("Live TV", "live");
      await choose('[data-list=groups] [data-group="70"]');
      await page.locator('[data-route=live][data-group="70"] [data-list=channels] [data-more]').waitFor();
    },
  },
  {
    name: "Movies categories",
    box: "[data-route=movies] div:has(> [role=listbox])",
    open: () => openTile("Movies", "movies"),
  },
  {
    name: "Movies posters",
    box: "[data-route=movies] [data-grid]",
    open: async () => {
      await openTile("Movies", "movies");
      await page.locator("[data-route=movies] [data-grid] [data-poster]").first().waitFor();
    },
  },
  {
    name: "Series posters",
    box: "[data-route=series] [data-grid]",
    open: async () => {
      await openTile("Series", "series");
      await page.locator("[data-route=series] [data-grid] [data-poster]").first().waitFor();
    },
    edge: "ArrowDown",
  },
  {
    name: "Catch-up channels",
    box: "[data-list=archive-channels]",
    open: () => openTile("Catch Up", "catchup"),
    edge: "ArrowDown",
  },
  {
    name: "TV guide",
    box: "[data-route=epg] [data-guide]",
    open: async () => {
      await openTile("TV Guide", "epg");
      await page.locator("[data-route=epg] [data-guide] [data-prog-start]").first().waitFor();
    },
  },
  {
    name: "search results",
    box: "[data-list=results]",
    open: async () => {
      await page.getByRole("button", { name: "Search", exact: true }).focus();
      await page.keyboard.press("Enter");
      await screenFocus("search");
      for (const ch of "CANAL") await choose(`[data-kb-key="${ch}"]`);
      await page.locator("[data-list=results] [data-result]").first().waitFor();
    },
  },
  {
    name: "Settings groups",
    box: "[data-route=settings] [data-list=settings-groups]",
    open: async () => {
      await page.getByRole("button", { name: "Settings", exact: true }).focus();
      await page.keyboard.press("Enter");
      await screenFocus("settings");
      await choose('[role=tab][aria-label="Hide groups"]');
      await page.locator("[data-settings-row^='group:']").first().waitFor();
    },
  },
];

type Place = "middle" | "last";

const frames = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

/** Scrolls the box to `fraction` of its range on both axes; the screen then follows its scroll events. */
async function scrollTo(box: string, fraction: number): Promise<void> {
  await page.evaluate(
    ({ box, fraction }) => {
      const el = document.querySelector(box)!;
      el.scrollTop = (el.scrollHeight - el.clientHeight) * fraction;
      el.scrollLeft = (el.scrollWidth - el.clientWidth) * fraction;
    },
    { box, fraction },
  );
  await frames();
}

/**
 * Focuses the marked element of the box nearest the middle of its view,
 * scrolled half way; or its last element as a key would have left it, with
 * the box scrolled the least that shows it whole.
 */
async function placeFocus(box: string, at: Place): Promise<void> {
  await scrollTo(box, at === "middle" ? 0.5 : 1);
  // Rows and programme blocks come a moment after the scroll.
  await page.waitForFunction(
    ({ box, at }) => {
      const el = document.querySelector<HTMLElement>(box)!;
      const view = el.getBoundingClientRect();
      const inView = [...el.querySelectorAll<HTMLElement>("[data-sn]")].filter((c) => {
        const r = c.getBoundingClientRect();
        return r.width > 0 && r.top >= view.top && r.bottom <= view.bottom && r.left < view.right && r.right > view.left;
      });
      if (inView.length === 0) return false;
      const centre = (c: HTMLElement) => {
        const r = c.getBoundingClientRect();
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
      };
      const mid = { x: view.left + view.width / 2, y: view.top + view.height / 2 };
      // The last in reading order: down the rows, then along a row.
      const rank = (c: HTMLElement) => (at === "middle" ? Math.hypot(centre(c).x - mid.x, centre(c).y - mid.y) : -(centre(c).y + centre(c).x / 1e4));
      const target = inView.reduce((best, c) => (rank(c) < rank(best) ? c : best));
      (window as unknown as { __target: HTMLElement }).__target = target;
      if (at === "last") {
        // Its bottom and right edges on the box's, from where it lies in the box's content.
        const r = target.getBoundingClientRect();
        el.scrollTop = r.bottom - view.top + el.scrollTop - el.clientHeight;
        el.scrollLeft = r.right - view.left + el.scrollLeft - el.clientWidth;
      }
      return true;
    },
    { box, at },
  );
  await frames();
  const focused = await page.evaluate(() => {
    const target = (window as unknown as { __target: HTMLElement }).__target;
    target.focus({ preventScroll: true });
    return document.activeElement === target;
  });
  expect(focused).toBe(true);
  await frames();
}

/** Notes every scroll position of the page, and what has the focus. */
function noteScrolls(): Promise<void> {
  return page.evaluate(() => {
    const w = window as unknown as { __scrolls: Map<Element, [number, number]>; __focus: Element | null };
    w.__scrolls = new Map();
    for (const el of [document.scrollingElement!, ...document.querySelectorAll("*")]) {
      if (el.scrollTop !== 0 || el.scrollLeft !== 0 || el.scrollHeight > el.clientHeight || el.scrollWidth > el.clientWidth) {
        w.__scrolls.set(el, [el.scrollTop, el.scrollLeft]);
      }
    }
    w.__focus = document.activeElement;
  });
}

/** After two drawn frames: the boxes that moved, where the focus went, and whether it lies in view in the box. */
function changes(box: string): Promise<{ moved: string[]; focus: string; focusInView: boolean }> {
  return page.evaluate(
    (box) =>
      new Promise((done) =>
        requestAnimationFrame(() =>
          requestAnimationFrame(() => {
            const w = window as unknown as { __scrolls: Map<Element, [number, number]>; __focus: Element | null };
            const moved: string[] = [];
            const name = (el: Element) => el.tagName + [...el.attributes].filter((a) => a.name.startsWith("data-") || a.name === "role").map((a) => `[${a.name}=${a.value}]`).join("");
            for (const el of [document.scrollingElement!, ...document.querySelectorAll("*")]) {
              const [top, left] = w.__scrolls.get(el) ?? [0, 0];
              if (el.scrollTop !== top || el.scrollLeft !== left) moved.push(`${name(el)} ${top},${left} → ${el.scrollTop},${el.scrollLeft}`);
            }
            const f = document.activeElement;
            const was = w.__focus;
            const boxEl = document.querySelector(box)!;
            const view = boxEl.getBoundingClientRect();
            const r = f?.getBoundingClientRect();
            // By its middle line: a focused tile grows a little past its box,
            // and a programme block may be wider than the guide's view.
            const middle = r ? r.top + r.height / 2 : NaN;
            const focusInView = !!f && !!r && boxEl.contains(f) && middle >= view.top && middle <= view.bottom && r.right > view.left && r.left < view.right;
            const focus = f === was ? "kept" : `${was ? name(was) : "none"} → ${f ? name(f) : "none"}`;
            done({ moved, focus, focusInView });
          }),
        ),
      ),
    box,
  );
}

async function expectStill(box: string, key: string): Promise<void> {
  await noteScrolls();
  await page.keyboard.press(key);
  const seen = await changes(box);
  expect(seen, JSON.stringify(seen)).toEqual({ moved: [], focus: "kept", focusInView: true });
}

describe.each(BOXES)("$name", ({ box, open, edge }) => {
  beforeAll(async () => {
    ({ page } = await app.open({ playlists: [xtreamPlaylist(app.panel)] }));
    await open();
    await page.locator(box).waitFor();
  });

  afterAll(() => app.closePages());

  it.each(IDLE_KEYS)("%s leaves the box and the focus in place", async (key) => {
    await placeFocus(box, "middle");
    await expectStill(box, key);
  });

  if (edge) {
    it(`${edge} at the end, where the focus cannot move, leaves the box in place`, async () => {
      await placeFocus(box, "last");
      await expectStill(box, edge);
    });
  }
});
