// Remote-key navigation in a real browser: the layouts are laid out by
// Chromium, the keys are trusted key presses, and the focus moves over the
// geometry the browser measured.
import { resolve } from "node:path";
import type { CDPSession, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchBrowser, openPage, startPageServer, type PageServer, type TestBrowser } from "../support/browser";
import type { NavigationPage } from "./pages/navigation";

type Layout = "2c-v-4f" | "grid-3x3" | "1r-h-6f-skipped";
type Arrow = "ArrowLeft" | "ArrowRight" | "ArrowUp" | "ArrowDown";

let browser: TestBrowser;
let pages: PageServer;
let page: Page;
let cdp: CDPSession;

beforeAll(async () => {
  pages = await startPageServer();
  await pages.build({ root: resolve(__dirname, "pages"), pages: ["navigation.html"] });
  browser = await launchBrowser();
  page = await openPage(browser, pages.url("navigation.html"));
  cdp = await browser.context.newCDPSession(page);
});

afterAll(async () => {
  await browser?.close();
  await pages?.close();
});

async function load(layout: Layout, focusId: string | null): Promise<void> {
  await page.evaluate(([l, f]) => (window as unknown as { nav: NavigationPage }).nav.load(l, f), [layout, focusId] as const);
}

const activeId = () => page.evaluate(() => (window as unknown as { nav: NavigationPage }).nav.activeId());

describe("arrow keys move the focus over the measured layout", () => {
  it.each<[Layout, string | null, Arrow[], string | null, string]>([
    // Grid of 100 px cells with 20 px gaps.
    ["grid-3x3", "g5", ["ArrowRight"], "g6", "right to the next cell"],
    ["grid-3x3", "g5", ["ArrowLeft"], "g4", "left to the previous cell"],
    ["grid-3x3", "g5", ["ArrowUp"], "g2", "up one row"],
    ["grid-3x3", "g5", ["ArrowDown"], "g8", "down one row"],
    ["grid-3x3", "g1", ["ArrowDown", "ArrowDown", "ArrowRight", "ArrowRight"], "g9", "an L across the grid"],
    ["grid-3x3", "g3", ["ArrowRight"], "g3", "no neighbour at the right edge: the focus stays"],
    ["grid-3x3", "g7", ["ArrowDown"], "g7", "no neighbour at the bottom edge: the focus stays"],
    ["grid-3x3", null, ["ArrowDown"], "g1", "nothing focused: the first press only focuses the top-left cell"],
    ["grid-3x3", null, ["ArrowDown", "ArrowDown"], "g4", "the second press moves from there"],
    // Menu on the left, list on the right half a row lower.
    ["2c-v-4f", "a1", ["ArrowDown", "ArrowDown", "ArrowDown"], "a4", "down walks the menu"],
    ["2c-v-4f", "a4", ["ArrowDown"], "b4", "down past the menu's end reaches the lower list row"],
    ["2c-v-4f", "a2", ["ArrowRight"], "b1", "two list rows equally near: the earlier in the document wins"],
    ["2c-v-4f", "b3", ["ArrowLeft"], "a3", "two menu rows equally near: the earlier wins"],
    ["2c-v-4f", "b4", ["ArrowUp", "ArrowUp"], "b2", "up walks the list"],
    ["2c-v-4f", "b1", ["ArrowUp"], "a1", "up from the first list row reaches the higher menu row"],
    // One row with elements that must be passed over.
    ["1r-h-6f-skipped", "x1", ["ArrowRight"], "x5", "switched off, disabled and hidden are skipped; a zero-width line is not"],
    ["1r-h-6f-skipped", "x5", ["ArrowRight"], "x6", "from the zero-width line to the end"],
    ["1r-h-6f-skipped", "x6", ["ArrowLeft", "ArrowLeft"], "x1", "and back to the start"],
  ])("%s from %s, %j → %s (%s)", async (layout, start, keys, expected) => {
    await load(layout, start);
    for (const key of keys) await page.keyboard.press(key);
    expect(await activeId()).toBe(expected);
  });

  it("leaves the page's own listeners every arrow key it acted on", async () => {
    await load("grid-3x3", "g1");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("ArrowLeft");
    expect(await page.evaluate(() => (window as unknown as { nav: NavigationPage }).nav.keys)).toEqual(["right", "left"]);
  });
});

// TV remotes deliver many keys by key code alone; CDP sends them as trusted
// events with the given virtual key code and no key value.
async function pressKeyCode(code: number): Promise<void> {
  await cdp.send("Input.dispatchKeyEvent", { type: "rawKeyDown", windowsVirtualKeyCode: code, nativeVirtualKeyCode: code });
  await cdp.send("Input.dispatchKeyEvent", { type: "keyUp", windowsVirtualKeyCode: code, nativeVirtualKeyCode: code });
}

describe("colour and TV keys sent by key code", () => {
  it.each<[number, string]>([
    [403, "red"],
    [404, "green"],
    [405, "yellow"],
    [406, "blue"],
    [10009, "back"], // Tizen Return
    [461, "back"], // webOS Back
    [402, "unknown"], // just below the colour keys
    [407, "unknown"], // just above them
  ])("key code %i reaches the page as %s", async (code, name) => {
    await load("grid-3x3", "g5");
    await pressKeyCode(code);
    expect(await page.evaluate(() => (window as unknown as { nav: NavigationPage }).nav.keys)).toEqual([name]);
    // Colour and TV keys belong to the screens: the focus does not move.
    expect(await activeId()).toBe("g5");
  });
});
