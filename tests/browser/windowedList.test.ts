// A windowed list in a real browser: up and down step between its rows
// measuring only the rows and the list, and the rows scroll into view at the
// nearest edge, the list's own box or the panel around it alike.
import { resolve } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { launchBrowser, openPage, startPageServer, type PageServer, type TestBrowser } from "../support/browser";
import type { WindowedListPage } from "./pages/windowedList";

const ROW_PX = 56;

let browser: TestBrowser;
let pages: PageServer;
let page: Page | undefined;

beforeAll(async () => {
  pages = await startPageServer();
  await pages.build({ root: resolve(__dirname, "pages"), pages: ["windowedList.html"] });
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await pages?.close();
});

afterEach(async () => {
  await page?.close();
  page = undefined;
});

async function open(query = ""): Promise<Page> {
  page = await openPage(browser, pages.url("windowedList.html") + query);
  return page;
}

const wl = (p: Page) => ({
  focus: (id: string) => p.evaluate((el) => document.getElementById(el)?.focus(), id),
  active: () => p.evaluate(() => document.activeElement?.id ?? null),
  reset: () => p.evaluate(() => (window as unknown as { wl: WindowedListPage }).wl.reset()),
  measured: () => p.evaluate(() => (window as unknown as { wl: WindowedListPage }).wl.measured),
  list: () =>
    p.evaluate(() => {
      const box = document.querySelector("[data-list='rows']") as HTMLElement;
      return { scrollTop: box.scrollTop, viewHeight: box.clientHeight };
    }),
});

/** The scroll position that shows row `index` whole with the least movement. */
function nearest(index: number, scrollTop: number, viewHeight: number): number {
  const top = index * ROW_PX;
  if (top < scrollTop) return top;
  if (top + ROW_PX > scrollTop + viewHeight) return top + ROW_PX - viewHeight;
  return scrollTop;
}

describe("a windowed list", () => {
  it("steps row by row both ways, measuring no other row, and scrolls by the nearest edge", async () => {
    const p = await open();
    const list = wl(p);
    await list.focus("row0");
    const steps: [string, number][] = [
      ...Array.from({ length: 25 }, (_, i): [string, number] => ["ArrowDown", i + 1]),
      ...Array.from({ length: 25 }, (_, i): [string, number] => ["ArrowUp", 24 - i]),
    ];
    for (const [key, index] of steps) {
      const before = await list.list();
      await list.reset();
      await p.keyboard.press(key);
      expect(await list.active()).toBe(`row${index}`);
      // The two rows and the list; at the edge of the list's view, the
      // buttons beside too (they are not a list: one box each).
      const measured = await list.measured();
      const from = key === "ArrowDown" ? index - 1 : index + 1;
      expect(measured.filter((id) => /^row\d+$/.test(id)).sort()).toEqual([`row${from}`, `row${index}`].sort());
      expect(measured.length).toBeLessThanOrEqual(3 + 6);
      expect((await list.list()).scrollTop).toBe(nearest(index, before.scrollTop, before.viewHeight));
    }
    // The whole walk scrolled the list both ways.
    expect((await list.list()).scrollTop).toBe(0);
  });

  it("leaves the choice to the full search off the rows' line", async () => {
    const p = await open();
    const list = wl(p);
    await list.focus("side2");
    await list.reset();
    await p.keyboard.press("ArrowRight");
    expect(await list.active()).toMatch(/^row\d+$/);
    expect((await list.measured()).filter((id) => /^row\d+$/.test(id)).length).toBeGreaterThan(10);
  });

  it("under a layer laid over it, lets the layer's own button win", async () => {
    const p = await open();
    const list = wl(p);
    await list.focus("row3");
    await p.evaluate(() => (window as unknown as { wl: WindowedListPage }).wl.cover());
    await p.keyboard.press("ArrowDown");
    expect(await list.active()).toBe("layer-button");
  });

  it("inside a scrolling panel, brings each row into the panel's view at its nearest edge", async () => {
    const p = await open("?nested=1");
    const list = wl(p);
    await list.focus("above");
    for (const expected of ["row0", "row1", "row2"]) {
      await p.keyboard.press("ArrowDown");
      expect(await list.active()).toBe(expected);
      const fit = await p.evaluate((id) => {
        const row = (document.getElementById(id) as HTMLElement).getBoundingClientRect();
        const panel = (document.getElementById("panel") as HTMLElement).getBoundingClientRect();
        return { rowBottom: Math.round(row.bottom), panelBottom: Math.round(panel.bottom) };
      }, expected);
      // Below the panel's view at first: it comes up just far enough.
      expect(fit.rowBottom).toBe(fit.panelBottom);
    }
  });
});
