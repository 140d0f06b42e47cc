// The controls bar in a real browser, in a window of its own: one page plays
// the main window's player and sends its state over the window bus, the
// other runs the real start-up as a controls-bar window. The two talk only
// through a stand-in for the host's cross-window events.
import { resolve } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { PlayerState } from "../../src/core/net/windowBus";
import { launchBrowser, openPage, startPageServer, type PageServer, type TestBrowser } from "../support/browser";
import type { BarPage, PlayerPage } from "./pages/controlsBar";

// What each page puts on its window for the test to drive.
type TestWindow = { player: PlayerPage; bar: BarPage };

// A strip along the bottom of the player's video, as a host would open it.
const BAR_WINDOW = { width: 1280, height: 150 };

let browser: TestBrowser;
let pages: PageServer;
let player: Page;
let bar: Page;
const pageErrors: string[] = [];

const LIVE: PlayerState = {
  active: true,
  live: true,
  title: "Pro TV",
  subtitle: "Știrile Pro TV",
  favorite: false,
  hasPrev: false,
  hasNext: true,
  position: 0,
  duration: 0,
};
const MOVIE: PlayerState = { active: true, live: false, title: "Film de seară", position: 450, duration: 600 };
const CLOSED = { active: false, live: false, title: "" } as const;

beforeAll(async () => {
  pages = await startPageServer();
  await pages.build({ root: resolve(__dirname, "pages"), pages: ["controlsBar.html"] });
  browser = await launchBrowser();
  player = await openPage(browser, pages.url("controlsBar.html"));
  bar = await browser.newPage();
  await bar.setViewportSize(BAR_WINDOW);
  for (const page of [player, bar]) page.on("pageerror", (err) => pageErrors.push(err.message));
  await bar.goto(pages.url("controlsBar.html?controls=1"));
  await bar.waitForSelector("html[data-ready='1']", { state: "attached" });
});

afterAll(async () => {
  await browser?.close();
  await pages?.close();
});

async function sendState(state: PlayerState | typeof CLOSED): Promise<void> {
  await player.evaluate((s) => (window as unknown as TestWindow).player.send(s), state);
}

const barCalls = () => bar.evaluate(() => (window as unknown as TestWindow).bar.calls.slice());
const commands = () => player.evaluate(() => (window as unknown as TestWindow).player.commands.slice());
const rootHtml = () => bar.evaluate(() => document.getElementById("root")?.innerHTML ?? null);
const button = (text: string) => bar.locator("[data-controls-bar] button", { hasText: text });

async function waitForCommands(expected: unknown[]): Promise<void> {
  await player.waitForFunction((n) => (window as unknown as TestWindow).player.commands.length >= n, expected.length);
  expect(await commands()).toEqual(expected);
}

async function clearCalls(): Promise<void> {
  await bar.evaluate(() => ((window as unknown as TestWindow).bar.calls.length = 0));
}

describe("the controls bar window", () => {
  it("paints nothing before the player reports, with the page behind it transparent", async () => {
    expect(await rootHtml()).toBe("");
    const backgrounds = await bar.evaluate(() =>
      [document.documentElement, document.body, document.getElementById("root") as HTMLElement].map(
        (el) => getComputedStyle(el).backgroundColor,
      ),
    );
    expect(backgrounds).toEqual(["rgba(0, 0, 0, 0)", "rgba(0, 0, 0, 0)", "rgba(0, 0, 0, 0)"]);
    await bar.mouse.move(600, 100);
    await bar.mouse.move(620, 110);
    await bar.evaluate(() => (window as unknown as TestWindow).bar.playerActivity());
    expect(await barCalls()).toEqual([]);
  });

  it("shows the live channel the main window plays, at the bottom of its window", async () => {
    await sendState(LIVE);
    await bar.locator("[data-controls-bar]").waitFor();
    expect(await bar.locator("[data-bar-title]").innerText()).toBe("Pro TV");
    expect(await bar.locator("[data-bar-subtitle]").innerText()).toBe("Știrile Pro TV");
    const texts = await bar.locator("[data-controls-bar] button").allInnerTexts();
    expect(texts.map((t) => t.trim().charAt(0))).toEqual(["‹", "⏮", "⏭", "☆", "⛶"]);
    // the controls row sits on the window's bottom padding
    const row = await button("⛶").boundingBox();
    expect(row && row.y + row.height).toBeLessThanOrEqual(BAR_WINDOW.height - 10);
    expect(row && row.y + row.height).toBeGreaterThan(BAR_WINDOW.height - 30);
  });

  it.each<[string, string]>([
    ["⏭", "next"],
    ["⏮", "prev"], // dimmed, as there is no previous channel, but still active
    ["☆", "fav"],
    ["⛶", "fullscreen"],
    ["‹", "back"],
  ])("a click on %s reaches the main window as %s", async (text, action) => {
    await player.evaluate(() => ((window as unknown as TestWindow).player.commands.length = 0));
    await button(text).click();
    await waitForCommands([{ action }]);
  });

  it("pointer movement over the bar asks the host to keep it shown", async () => {
    await clearCalls();
    await bar.mouse.move(300, 40);
    await bar.waitForFunction(() => (window as unknown as TestWindow).bar.calls.length > 0);
    expect((await barCalls())[0]).toEqual(["controlsShow", true]);
  });

  it("for an item with a duration, seeks where the seek bar is clicked and steps through the player", async () => {
    await sendState(MOVIE);
    await bar.locator("[data-seekbar]").waitFor();
    expect(await bar.locator("[data-bar-title]").innerText()).toBe("Film de seară");
    expect(await bar.locator("[data-bar-time]").innerText()).toBe("7:30 / 10:00");
    const box = await bar.locator("[data-seekbar]").boundingBox();
    if (!box) throw new Error("the seek bar is not laid out");
    const x = Math.round(box.x + box.width * 0.75);
    await clearCalls();
    await bar.mouse.click(x, box.y + box.height / 2);
    await button("⏩").click();
    await button("⏯").click();
    await bar.waitForFunction(() => (window as unknown as TestWindow).bar.calls.some(([name]) => name === "pause"));
    const mpvCalls = (await barCalls()).filter(([name]) => name !== "controlsShow");
    expect(mpvCalls).toHaveLength(3);
    const [[, secs, absolute], forward, pause] = mpvCalls;
    expect(secs as number).toBeCloseTo(((x - box.x) / box.width) * 600, 3);
    expect(Math.abs((secs as number) - 450)).toBeLessThan(1);
    expect(absolute).toBe(true);
    expect(forward).toEqual(["seek", 10, false]);
    expect(pause).toEqual(["pause"]);
  });

  it("hides when the player closes and asks the host to hide its window", async () => {
    await clearCalls();
    await sendState(CLOSED);
    await bar.waitForFunction(() => document.getElementById("root")?.innerHTML === "");
    expect(await barCalls()).toEqual([["controlsShow", false]]);
    // with no player open, neither the pointer nor the external player bring it back
    await bar.mouse.move(100, 100);
    await bar.mouse.move(140, 120);
    await bar.evaluate(() => (window as unknown as TestWindow).bar.playerActivity());
    expect(await barCalls()).toEqual([["controlsShow", false]]);
    expect(pageErrors).toEqual([]);
  });
});
