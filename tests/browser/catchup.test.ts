// The catch-up screen of the whole page (index.html and src/main.tsx) in a
// real browser at 1920×1080, against the fixture portal and an Xtream panel
// whose timeshift paths play the media fixtures.
import { mkdir } from "node:fs/promises";
import { resolve } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { mediaRoutes, prepareMedia } from "../fixtures/media/server";
import type { FixturePlaylist } from "../fixtures/portal/server";
import { ARCHIVE_EVERY, MANY_FIRST_ID, withManyChannels } from "../fixtures/xtream/guideData";
import { defaultPanelData, panelTime, startPanel, type Panel } from "../fixtures/xtream/server";
import { startApp, xtreamPlaylist, type App } from "../support/appSession";
import { waitForFocus as waitForFocusIn } from "../support/focus";
import { ARTIFACTS_DIR } from "../support/program";

const APP_KEY = "vlr_catchup_0a1b2c3d4e5f6g7";
const USER = "acasa";
const HOUR = 3600;

let app: App<Panel>;
let page: Page;
let requestsBefore = 0;
const now = Math.floor(Date.now() / 1000);

const xtreamLine = (user = USER): FixturePlaylist => xtreamPlaylist(app.panel, { user });

beforeAll(async () => {
  const media = await prepareMedia();
  app = await startApp({
    appKey: APP_KEY,
    env: { VITE_E2E_HOOKS: "1" },
    panel: (origin) => startPanel({ corsOrigin: origin, now, data: withManyChannels(defaultPanelData(now), 60, now), routes: mediaRoutes(media) }),
  });
  await mkdir(ARTIFACTS_DIR, { recursive: true });
});

afterAll(() => app?.close());

// The clock is the browser context's: the next test's page must find it running.
afterEach(() => app?.closePages((p) => p.clock.resume()));

/** The whole page on cleared storage; with `clock`, on a page clock the test can run ahead. */
async function openApp(playlists: FixturePlaylist[], clock = false): Promise<void> {
  requestsBefore = app.panel.requests.length;
  ({ page } = await app.open({ playlists, clock: clock ? {} : undefined }));
}

async function openCatchUp(): Promise<void> {
  await waitForFocus("Live TV");
  // By keys: a pointer left over the screen would take the focus as the rows appear under it.
  await page.locator('[role=button][aria-label="Catch Up"]').focus();
  await page.keyboard.press("Enter");
  await page.locator("[data-route=catchup]").waitFor();
}

/** The programme tables the page asked for since it opened. */
const tableRequests = () =>
  app.panel.requests
    .slice(requestsBefore)
    .filter((r) => r.query.get("action") === "get_simple_data_table")
    .map((r) => r.query.get("stream_id"));

const waitForFocus = (name: string | RegExp) =>
  waitForFocusIn(page, name, 10_000).catch(async (err) => {
    await page.screenshot({ path: resolve(ARTIFACTS_DIR, "catchup-focus.png") });
    throw err;
  });

describe("catch-up in a browser", () => {
  it("plays a past programme through the timeshift path, and Back returns to it", async () => {
    await openApp([xtreamLine()]);
    await openCatchUp();
    // the first archive channel takes the focus and, once it rests, its programmes come
    await waitForFocus("RO: Digi 24 HD");
    expect(await page.locator("[data-count]").innerText()).toBe(`Channels with catch-up (${2 + 20})`);
    const rows = page.locator("[data-replay]");
    await rows.first().waitFor();
    // the past hours in the archive, newest first
    const hour = Math.floor(now / HOUR) * HOUR;
    const starts = await rows.evaluateAll((els) => els.map((e) => Number(e.getAttribute("data-replay"))));
    expect(starts.slice(0, 3)).toEqual([hour - HOUR, hour - 2 * HOUR, hour - 3 * HOUR]);
    await page.screenshot({ path: resolve(ARTIFACTS_DIR, "catchup.png") });
    await page.keyboard.press("ArrowRight");
    await page.waitForFunction(() => document.activeElement?.hasAttribute("data-replay"));
    await page.keyboard.press("ArrowDown");
    await page.waitForFunction((s) => document.activeElement?.getAttribute("data-replay") === String(s), hour - 2 * HOUR);
    const label = await page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? "");
    await page.keyboard.press("Enter");
    await page.locator("[data-player]").waitFor({ state: "attached" });
    const start = panelTime(hour - 2 * HOUR);
    const path = `/timeshift/${USER}/${app.panel.password}/60/${start.slice(0, 10)}:${start.slice(11, 13)}-${start.slice(14, 16)}/101.m3u8`;
    await page.waitForFunction(() => (document.querySelector("video")?.currentTime ?? 0) > 1);
    expect(app.panel.requests.some((r) => r.path === path)).toBe(true);
    expect(await page.locator("[data-player]").innerText()).toContain("RO: Digi 24 HD · ");
    await page.screenshot({ path: resolve(ARTIFACTS_DIR, "catchup-player.png") });
    await page.keyboard.press("Backspace");
    await page.locator("[data-route=catchup] [data-replay]").first().waitFor();
    await waitForFocus(label);
  });

  it("asks for one programme table when the focus runs down the channels, and none again on the way back", async () => {
    await openApp([xtreamLine()], true);
    await openCatchUp();
    await waitForFocus("RO: Digi 24 HD");
    await page.locator("[data-replay]").first().waitFor();
    expect(tableRequests()).toEqual(["101"]);
    // down over the channels faster than the preview delay: the twelfth below is the archive channel 7030
    // (the added group keeps an archive on every third channel)
    // The page's clock stands still while the keys go down, however slow the machine.
    await page.clock.pauseAt(await page.evaluate(() => Date.now() + 500));
    for (let i = 0; i < 12; i++) await page.keyboard.press("ArrowDown");
    const twelfth = String(MANY_FIRST_ID + (12 - 2) * ARCHIVE_EVERY);
    await page.locator(`[data-route=catchup][data-selected="${twelfth}"]`).waitFor();
    expect(tableRequests()).toEqual(["101"]);
    await page.clock.runFor(1000);
    await page.locator('[data-programmes="ready"]').waitFor();
    expect(tableRequests()).toEqual(["101", twelfth]);
    for (let i = 0; i < 12; i++) await page.keyboard.press("ArrowUp");
    // back on the first channel its programmes show at once, from the visit
    await page.locator('[data-route=catchup][data-selected="101"] [data-programmes="ready"] [data-replay]').first().waitFor();
    // rest there well past the preview delay, then go on to a channel not seen yet: its table is the next asked for
    await page.clock.runFor(2000);
    for (let i = 0; i < 3; i++) await page.keyboard.press("ArrowDown");
    const third = String(MANY_FIRST_ID + ARCHIVE_EVERY);
    await page.locator(`[data-route=catchup][data-selected="${third}"]`).waitFor();
    await page.clock.runFor(2000);
    await expect.poll(() => tableRequests().length).toBe(3);
    expect(tableRequests()).toEqual(["101", twelfth, third]);
  });

  it("keeps the no-archive view of an expired line and says why", async () => {
    await openApp([xtreamLine("expired")]);
    await openCatchUp();
    await page.locator("[data-no-archive]").waitFor();
    expect(await page.locator("[data-no-archive]").innerText()).toContain("No catch-up programs available.");
    expect(await page.locator("[data-error-hint]").innerText()).toContain("Your provider refused the request");
    await waitForFocus("Back");
    await page.keyboard.press("Enter");
    await page.locator("[data-route=home]").waitFor();
  });
});
