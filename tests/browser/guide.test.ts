// The TV guide of the whole page (index.html and src/main.tsx) in a real
// browser at 1920×1080, against the fixture portal and an Xtream panel with
// a guide for every channel, whose live paths play the media fixtures.
import { mkdir } from "node:fs/promises";
import { resolve } from "node:path";
import type { CDPSession, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { mediaRoutes, prepareMedia } from "../fixtures/media/server";
import type { FixturePlaylist } from "../fixtures/portal/server";
import { defaultPanelData, startPanel, type Panel } from "../fixtures/xtream/server";
import { MANY_CATEGORY, withManyChannels } from "../fixtures/xtream/guideData";
import { startApp, xtreamPlaylist, type App } from "../support/appSession";
import { focusedName as focusedNameIn, waitForFocus as waitForFocusIn, remoteKey } from "../support/focus";
import { testHostUrl } from "../support/browser";
import { ARTIFACTS_DIR } from "../support/program";

const APP_KEY = "vlr_guide_0a1b2c3d4e5f6g7h";
const USER = "acasa";
const HOUR = 3600;
const GREEN = 404;

let app: App<Panel>;
let page: Page;
let cdp: CDPSession;
const now = Math.floor(Date.now() / 1000);

const xtreamLine = (user = USER): FixturePlaylist => xtreamPlaylist(app.panel, { user });

beforeAll(async () => {
  const media = await prepareMedia();
  app = await startApp({
    appKey: APP_KEY,
    env: { VITE_E2E_HOOKS: "1" },
    panel: (origin) => startPanel({ corsOrigin: origin, now, data: withManyChannels(defaultPanelData(now), 120, now), routes: mediaRoutes(media) }),
  });
  await mkdir(ARTIFACTS_DIR, { recursive: true });
});

afterAll(() => app?.close());

// The clock is the browser context's: the next test's page must find it running.
afterEach(() => app?.closePages((p) => p.clock.resume()));

/** The whole page on cleared storage; `clock` installs a fake clock at that time first. */
async function openApp(playlists: FixturePlaylist[], clock?: number): Promise<void> {
  ({ page, cdp } = await app.open({ playlists, clock: clock === undefined ? undefined : { time: clock * 1000 } }));
}

async function openGuideTile(): Promise<void> {
  await waitForFocus("Live TV");
  // By keys: a pointer left over the screen would take the focus as the rows appear under it.
  await page.locator('[role=button][aria-label="TV Guide"]').focus();
  await page.keyboard.press("Enter");
  await page.locator("[data-route=epg]").waitFor();
}

async function openGuide(): Promise<void> {
  await openGuideTile();
  await page.locator("[data-route=epg] [data-guide]").waitFor();
  await waitForFocus("All");
}

/** The focused programme block: its row, channel and start; null elsewhere. */
const focusedBlock = () =>
  page.evaluate(() => {
    const el = document.activeElement;
    if (!el?.hasAttribute("data-prog-start")) return null;
    return { row: Number(el.closest("[data-row]")?.getAttribute("data-row")), sid: Number(el.getAttribute("data-prog-sid")), start: Number(el.getAttribute("data-prog-start")) };
  });

const stored = () => page.evaluate(() => JSON.parse(localStorage.getItem("mementouri") ?? "[]") as { id: string }[]);

const focusedName = () => focusedNameIn(page);
const waitForFocus = (name: string | RegExp) => waitForFocusIn(page, name);
const remote = (key: string, code: number) => remoteKey(cdp, key, code);

describe("the TV guide in a browser", () => {
  it("pages down through programme blocks past row 40, keeping the focused block in view", async () => {
    await openApp([xtreamLine()]);
    await openGuide();
    await page.getByRole("button", { name: MANY_CATEGORY.category_name as string, exact: true }).focus();
    await page.keyboard.press("Enter");
    await page.locator('[data-route=epg][data-filter="70"]').waitFor();
    await page.keyboard.press("ArrowDown");
    await page.waitForFunction(() => document.activeElement?.hasAttribute("data-guide-cell") || document.activeElement?.hasAttribute("data-prog-start"));
    // onto the programmes of the first row
    await page.locator('[data-row="0"] [data-prog-start]').first().waitFor();
    await page.locator('[data-row="0"] [data-prog-start]').first().focus();
    expect(await page.locator("[data-guide]").getAttribute("data-rows")).toBe("40");
    for (let i = 0; i < 45; i++) {
      // each row's programmes arrive once it is drawn; Down then lands on the block below
      await page.locator(`[data-row="${i + 1}"] [data-prog-start]`).first().waitFor();
      await page.keyboard.press("ArrowDown");
      await page.waitForFunction((row) => document.activeElement?.hasAttribute("data-prog-start") && document.activeElement.closest("[data-row]")?.getAttribute("data-row") === String(row), i + 1, { timeout: 10_000 }).catch(async () => {
        throw new Error(`after ${i + 1} presses the focus is on ${JSON.stringify(await focusedBlock())} (${await focusedName()})`);
      });
    }
    const at = await focusedBlock();
    expect(at?.row).toBe(45);
    expect(Number(await page.locator("[data-guide]").getAttribute("data-rows"))).toBeGreaterThanOrEqual(80);
    // the focused block lies inside the grid, below the ruler
    const box = await page.evaluate(() => {
      const el = document.activeElement!.getBoundingClientRect();
      const grid = document.querySelector("[data-guide]")!.getBoundingClientRect();
      return { top: el.top, bottom: el.bottom, gridTop: grid.top, gridBottom: grid.bottom };
    });
    expect(box.top).toBeGreaterThanOrEqual(box.gridTop + 26);
    expect(box.bottom).toBeLessThanOrEqual(box.gridBottom);
    // only rows near the view are drawn
    expect(await page.locator("[data-row]").count()).toBeLessThan(40);
    await page.screenshot({ path: resolve(ARTIFACTS_DIR, "guide-row-45.png") });
  });

  it("green sets and clears a reminder, and the announcement shows at the programme's start", async () => {
    await openApp([xtreamLine()], now);
    await openGuide();
    // the programme after the one on air, on the first channel (RO: Digi 24 HD)
    const next = Math.floor(now / HOUR) * HOUR + HOUR;
    const block = page.locator(`[data-prog-sid="101"][data-prog-start="${next}"]`);
    await block.waitFor();
    await block.focus();
    const title = (await block.getAttribute("data-prog-titlu")) ?? "";
    await remote("Unidentified", GREEN);
    await page.locator("[data-toast=success]", { hasText: `You will be reminded: ${title}` }).waitFor();
    expect(await stored()).toEqual([expect.objectContaining({ id: `101|${next}`, canal: "RO: Digi 24 HD", titlu: title, start: next, stop: next + HOUR })]);
    expect(await block.innerText()).toContain("⏰ ");
    await remote("Unidentified", GREEN);
    await page.locator("[data-toast=success]", { hasText: "Reminder removed" }).waitFor();
    expect(await stored()).toEqual([]);
    await remote("Unidentified", GREEN);
    await page.locator("[data-toast=success]", { hasText: "You will be reminded" }).last().waitFor();
    // at the programme's start, wherever the user is
    await page.keyboard.press("Backspace");
    await page.locator("[data-route=home]").waitFor();
    // the page's clock has run on since it was installed
    const pageNow = await page.evaluate(() => Date.now());
    await page.clock.fastForward(next * 1000 - 2000 - pageNow);
    expect(await page.locator("[data-toast]", { hasText: "Starting now" }).count()).toBe(0);
    await page.clock.fastForward(3000);
    await page.locator("[data-toast=info]", { hasText: `Starting now: ${title} · RO: Digi 24 HD` }).waitFor();
    await page.screenshot({ path: resolve(ARTIFACTS_DIR, "guide-reminder-now.png") });
  });

  it("green on an ended programme reports it and stores nothing", async () => {
    await openApp([xtreamLine()]);
    await openGuide();
    // the window starts at the half hour: the programme begun before it is drawn clamped
    const block = page.locator('[data-prog-sid="101"]').first();
    await block.waitFor();
    await block.focus();
    await block.evaluate((el) => el.setAttribute("data-prog-stop", "1000"));
    await remote("Unidentified", GREEN);
    await page.locator("[data-toast=error]", { hasText: "This programme has already ended" }).waitFor();
    expect(await stored()).toEqual([]);
  });

  it("OK plays the channel live, and Back returns to the block", async () => {
    await openApp([xtreamLine()]);
    await openGuide();
    const block = page.locator('[data-prog-sid="102"]').nth(1);
    await block.waitFor();
    await block.focus();
    const label = await block.getAttribute("aria-label");
    await page.keyboard.press("Enter");
    await page.locator("[data-player]").waitFor({ state: "attached" });
    expect(await page.locator("[data-route=epg]").count()).toBe(0);
    await page.waitForFunction(() => (window as unknown as { __veloraTest: { currentStreamUrl(): string } }).__veloraTest.currentStreamUrl().includes("/live/"));
    expect(await page.evaluate(() => (window as unknown as { __veloraTest: { currentStreamUrl(): string } }).__veloraTest.currentStreamUrl())).toBe(
      `${testHostUrl("panel", app.panel.port)}live/${USER}/${app.panel.password}/102.m3u8`,
    );
    await page.waitForFunction(() => (document.querySelector("video")?.currentTime ?? 0) > 1);
    await page.keyboard.press("Backspace");
    await page.locator("[data-route=epg] [data-guide]").waitFor();
    await waitForFocus(label ?? "");
  });

  it("shows the line's error with a way back when the channels cannot be loaded", async () => {
    await openApp([xtreamLine("expired")]);
    await openGuideTile();
    await page.locator("[data-route=epg] [data-error]").waitFor();
    expect(await page.locator("[data-error]").innerText()).toContain("Your provider refused the request");
    await waitForFocus("‹ Back");
  });
});
