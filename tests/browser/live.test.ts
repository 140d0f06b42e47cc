// The Live TV screen of the whole page (index.html and src/main.tsx) in a real
// browser at 1920×1080, against the fixture portal, an Xtream panel whose
// channels play the real media fixtures, and an M3U host.
import { mkdir } from "node:fs/promises";
import { resolve } from "node:path";
import type { CDPSession, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { startM3uHost, type M3uHost } from "../fixtures/m3u/server";
import { MEDIA_PATHS } from "../fixtures/media/server";
import type { FixturePlaylist } from "../fixtures/portal/server";
import { startMediaPanel, type MediaPanel } from "../fixtures/sample/mediaPanel";
import { startApp, xtreamPlaylist, type App } from "../support/appSession";
import { focusedName as focusedNameIn, waitForFocus as waitForFocusIn, remoteKey } from "../support/focus";
import { testHostUrl } from "../support/browser";
import { ARTIFACTS_DIR } from "../support/program";

const APP_KEY = "vlr_live_0a1b2c3d4e5f6g7h";
const USER = "acasa";

let app: App<MediaPanel>;
let lists: M3uHost;
let page: Page;
let cdp: CDPSession;

const panelBase = () => testHostUrl("panel", app.panel.port);
const listBase = () => testHostUrl("lists", lists.port);

function xtreamLine(): FixturePlaylist {
  return xtreamPlaylist({ port: app.panel.port, password: app.panel.panel.password }, { user: USER });
}

function m3uLine(list: string, id = 2, name = "Listă"): FixturePlaylist {
  return { id, name, url: `${listBase()}list/${encodeURIComponent(list)}`, type: "m3u" };
}

/** A playlist whose channels play the media fixtures through the panel's front. */
function mediaPlaylist(): string {
  const media = panelBase().replace(/\/$/, "");
  const lines = ["#EXTM3U"];
  const entry = (name: string, group: string, url: string) => lines.push(`#EXTINF:-1 group-title="${group}",${name}`, url);
  entry("Film VOD", "Filme", media + MEDIA_PATHS.vod);
  entry("Live TS", "Filme", `${media}/live/u/p/11.ts`);
  entry("Odd One", "__fav__", `${media}/live/u/p/12.ts`);
  entry("Other Odd", "__all__", `${media}/live/u/p/13.ts`);
  for (let i = 1; i <= 200; i++) entry(`Canal ${i}`, "Mulți", `${media}/live/u/p/${100 + i}.ts`);
  return lines.join("\n") + "\n";
}

beforeAll(async () => {
  app = await startApp({ appKey: APP_KEY, env: { VITE_E2E_HOOKS: "1" }, panel: (origin) => startMediaPanel({ corsOrigin: origin }) });
  lists = await startM3uHost({ corsOrigin: app.pages.origin, playlists: { "media.m3u": mediaPlaylist() } });
  await mkdir(ARTIFACTS_DIR, { recursive: true });
});

afterAll(async () => {
  await app?.close();
  await lists?.close();
});

afterEach(() => app?.closePages());

async function openApp(playlists: FixturePlaylist[], local: Record<string, string> = {}): Promise<void> {
  ({ page, cdp } = await app.open({ playlists, seed: { local } }));
}

async function openLive(): Promise<void> {
  await waitForFocus("Live TV");
  await page.keyboard.press("Enter");
  await page.locator("[data-route=live]").waitFor();
}

const stream = () => page.evaluate(() => (window as unknown as { __veloraTest: { currentStreamUrl(): string } }).__veloraTest.currentStreamUrl());
const playing = () => page.waitForFunction(() => (document.querySelector("video")?.currentTime ?? 0) > 0.3, undefined, { timeout: 20_000 });
const focusedAttr = (name: string) => page.evaluate((n) => document.activeElement?.getAttribute(n) ?? null, name);
const requestsFor = (path: string) => app.panel.requests.filter((r) => r.path === path).length;

async function waitForStream(suffix: string): Promise<void> {
  await page.waitForFunction((s) => (window as unknown as { __veloraTest: { currentStreamUrl(): string } }).__veloraTest.currentStreamUrl().endsWith(s), suffix, { timeout: 10_000 });
}

// Live MPEG-TS (mpegts.js), as a TV would ask an Xtream panel for it.
const TS_PREFS = { playback_prefs: JSON.stringify({ streamFormat: "ts" }) };

const focusedName = () => focusedNameIn(page);
const waitForFocus = (name: string | RegExp) => waitForFocusIn(page, name);
const remote = (key: string, code: number) => remoteKey(cdp, key, code);

describe("Live TV in a browser", () => {
  it("opens on the first group of an Xtream line, with the current group's row focused", async () => {
    await openApp([xtreamLine()]);
    await openLive();
    await waitForFocus("Știri, 2 channels");
    expect(await page.locator("[data-heading]").innerText()).toBe("Știri");
    expect(await page.locator("[data-list=groups] [data-group] >> nth=0").getAttribute("aria-label")).toBe("★ Favorites, 0 channels");
    await page.screenshot({ path: resolve(ARTIFACTS_DIR, "live.png") });
  });

  it("previews the selected channel after a pause, plays it, and OK hands the same stream to the player", async () => {
    await openApp([xtreamLine()], TS_PREFS);
    await openLive();
    await waitForFocus("Știri, 2 channels");
    // the channel row beside the group row
    await page.keyboard.press("ArrowRight");
    await waitForFocus("2. RO: Antena 3 CNN");
    await waitForStream("/102.ts");
    await page.keyboard.press("ArrowUp");
    await waitForFocus("1. RO: Digi 24 HD");
    // The label follows with the selection's own drawing; the stream only
    // once the selection has rested there, a preview delay after that drawing.
    await page.waitForFunction(() => document.querySelector("[data-selected-label]")?.textContent === "RO: Digi 24 HD");
    expect(await stream()).toMatch(/\/102\.ts$/);
    await waitForStream("/101.ts");
    await playing();
    await page.screenshot({ path: resolve(ARTIFACTS_DIR, "live-preview.png") });
    const path = `/live/${USER}/${app.panel.panel.password}/101.ts`;
    const asked = requestsFor(path);

    await page.keyboard.press("Enter");
    await page.locator("[data-player]").waitFor({ state: "attached" });
    expect(await page.locator("[data-route=live]").count()).toBe(0);
    await page.waitForFunction(() => (document.querySelector("video")?.currentTime ?? 0) > 1.5);
    expect(requestsFor(path)).toBe(asked);
    expect(await stream()).toMatch(/\/101\.ts$/);
    await page.screenshot({ path: resolve(ARTIFACTS_DIR, "live-player.png") });
  });

  it("steps through the group in the player by channel keys and digits, and Back returns to the row last played", async () => {
    await openApp([m3uLine("media.m3u")]);
    await openLive();
    await waitForFocus("Filme, 2 channels");
    // down past the groups named like the built-in ones, to the group of 200 channels
    for (const name of ["fav, 1 channels", "all, 1 channels", "Mulți, 200 channels"]) {
      await page.keyboard.press("ArrowDown");
      await waitForFocus(name);
    }
    await page.keyboard.press("Enter");
    await waitForFocus("1. Canal 1");
    await page.keyboard.press("Enter");
    await page.locator("[data-player]").waitFor({ state: "attached" });
    await waitForStream("/live/u/p/101.ts");
    await page.keyboard.press("PageDown");
    await waitForStream("/live/u/p/102.ts");
    await page.keyboard.press("PageDown");
    await page.keyboard.press("PageUp");
    await waitForStream("/live/u/p/102.ts");
    for (const d of "150") await page.keyboard.press(d);
    await waitForStream("/live/u/p/250.ts");
    await page.keyboard.press("Backspace");
    await page.locator("[data-route=live]").waitFor();
    await waitForFocus("150. Canal 150");
    expect(await page.locator("[data-selected-label]").innerText()).toBe("Canal 150");
    // the row is in view
    const box = await page.locator('[data-list=channels] [data-index="149"]').boundingBox();
    const list = await page.locator("[data-list=channels]").boundingBox();
    expect(box && list && box.y >= list.y && box.y + box.height <= list.y + list.height).toBe(true);
  });

  it("opens a VOD channel of an M3U line in the player without asking for its playlist again", async () => {
    await openApp([m3uLine("media.m3u")]);
    await openLive();
    await waitForFocus("Filme, 2 channels");
    // the first channel is selected, and previewed, from the start
    await waitForStream(MEDIA_PATHS.vod);
    await playing();
    const asked = requestsFor(MEDIA_PATHS.vod);
    await page.locator('[data-list=channels] [aria-label="1. Film VOD"]').click();
    await page.locator("[data-player]").waitFor({ state: "attached" });
    await page.waitForFunction(() => (document.querySelector("video")?.currentTime ?? 0) > 1.5);
    expect(requestsFor(MEDIA_PATHS.vod)).toBe(asked);
  });

  it("adds a favourite, which the red key's favourites group then lists", async () => {
    await openApp([xtreamLine()]);
    await openLive();
    await waitForFocus("Știri, 2 channels");
    await page.keyboard.press("ArrowRight");
    await waitForFocus("2. RO: Antena 3 CNN");
    await page.getByRole("button", { name: "Favorite: RO: Antena 3 CNN" }).click();
    await page.locator("[data-toast=success]", { hasText: "Added to favorites" }).waitFor();
    expect(await page.getByRole("button", { name: "Favorite: RO: Antena 3 CNN" }).getAttribute("aria-pressed")).toBe("true");
    await remote("Unidentified", 403);
    await page.locator('[data-route=live][data-group="__fav__"]').waitFor();
    expect(await page.locator("[data-list=channels] [data-ch]").evaluateAll((els) => els.map((e) => e.getAttribute("aria-label")))).toEqual(["1. RO: Antena 3 CNN"]);
    expect(await page.locator('[data-list=groups] [data-group="__fav__"]').getAttribute("aria-label")).toBe("★ Favorites, 1 channels");
  });

  it.each([
    ["brings the same lists", false],
    ["adds a channel to another group", true],
  ])("keeps the group, the row and the focus when a background refresh %s", async (_label, changed) => {
    await openApp([xtreamLine()]);
    await openLive();
    await waitForFocus("Știri, 2 channels");
    // The lists are in the page's store now; make them 20 minutes old, so
    // the next start shows them at once and refreshes them behind the view.
    await page.evaluate(
      () =>
        new Promise<void>((done, fail) => {
          const open = indexedDB.open("velora", 1);
          open.onerror = () => fail(open.error);
          open.onsuccess = () => {
            const tx = open.result.transaction("kv", "readwrite");
            const kv = tx.objectStore("kv");
            const keys = kv.getAllKeys();
            keys.onsuccess = () => {
              for (const key of keys.result) {
                if (!String(key).startsWith("velora_snap:")) continue;
                const get = kv.get(key);
                get.onsuccess = () => kv.put({ ...get.result, at: Date.now() - 20 * 60 * 1000 }, key);
              }
            };
            tx.oncomplete = () => done();
            tx.onerror = () => fail(tx.error);
          };
        }),
    );
    const streams = app.panel.panel.data.liveStreams;
    app.panel.hold();
    try {
      await page.reload();
      await page.locator("[data-route=home]").waitFor({ timeout: 20_000 });
      await openLive();
      await waitForFocus("Știri, 2 channels");
      await page.keyboard.press("ArrowDown");
      await waitForFocus("Sport, 2 channels");
      await page.keyboard.press("Enter");
      await waitForFocus("1. RO: Digi Sport 1 HD");
      await page.keyboard.press("ArrowDown");
      await waitForFocus("2. RO: Digi Sport 1 HD (backup)");
      if (changed) streams.push({ num: 99, name: "FR: Arte", stream_type: "live", stream_id: 302, stream_icon: "", category_id: "3" });
      const refreshed = page.waitForResponse((r) => r.url().includes("action=get_live_streams"));
      app.panel.release();
      await refreshed;
      if (changed) await page.waitForFunction(() => performance.getEntriesByName("velora:live-lists-ready").length >= 2);
      // frames for the screen to draw what the refresh brought
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      expect(await focusedName()).toBe("2. RO: Digi Sport 1 HD (backup)");
      expect(await focusedAttr("data-index")).toBe("1");
      expect(await page.locator("[data-heading]").innerText()).toBe("Sport");
      expect(await page.locator("[data-selected-label]").innerText()).toBe("RO: Digi Sport 1 HD (backup)");
      expect(await page.locator('[data-list=groups] [data-group="3"]').getAttribute("aria-label")).toBe(`Cinéma & Séries, ${changed ? 2 : 1} channels`);
    } finally {
      app.panel.release();
      if (changed) streams.pop();
    }
  });

  it("shows a dead M3U list (a 404 page) as an error with Back and Retry", async () => {
    await openApp([m3uLine("no-such-list.m3u")]);
    await openLive();
    const alert = page.locator("[data-route=live] [role=alert]");
    await alert.getByText("This channel could not be played.").waitFor();
    await waitForFocus("Back");
    expect(await alert.getByRole("button").allInnerTexts()).toEqual(["Back", "Retry"]);
    await page.keyboard.press("Enter");
    await page.locator("[data-route=home]").waitFor();
  });
});
