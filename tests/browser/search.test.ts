// The search screen of the whole page (index.html and src/main.tsx) in a real
// browser at 1920×1080, against the fixture portal, an Xtream panel whose
// streams play the real media fixtures, and an M3U host.
import { mkdir } from "node:fs/promises";
import { resolve } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { startM3uHost, type M3uHost } from "../fixtures/m3u/server";
import type { FixturePlaylist } from "../fixtures/portal/server";
import { startMediaPanel, type MediaPanel } from "../fixtures/sample/mediaPanel";
import { startApp, xtreamPlaylist, type App } from "../support/appSession";
import { focusedName as focusedNameIn, waitForFocus as waitForFocusIn } from "../support/focus";
import { testHostUrl } from "../support/browser";
import { ARTIFACTS_DIR } from "../support/program";

const APP_KEY = "vlr_search_0a1b2c3d4e5f6g";
const USER = "acasa";

let app: App<MediaPanel>;
let lists: M3uHost;
let page: Page;

const panelBase = () => testHostUrl("panel", app.panel.port);
const listBase = () => testHostUrl("lists", lists.port);

function xtreamLine(): FixturePlaylist {
  return xtreamPlaylist({ port: app.panel.port, password: app.panel.panel.password }, { user: USER });
}

function m3uLine(list: string): FixturePlaylist {
  return { id: 2, name: "Listă", url: `${listBase()}list/${encodeURIComponent(list)}`, type: "m3u" };
}

function channelsPlaylist(): string {
  const media = panelBase().replace(/\/$/, "");
  return ["#EXTM3U", "#EXTINF:-1,Pro TV", `${media}/live/u/p/11.ts`, "#EXTINF:-1,Canal Roșu", `${media}/live/u/p/12.ts`, "#EXTINF:-1,Pro Cinema", `${media}/live/u/p/13.ts`].join("\n") + "\n";
}

beforeAll(async () => {
  app = await startApp({ appKey: APP_KEY, env: { VITE_E2E_HOOKS: "1" }, panel: (origin) => startMediaPanel({ corsOrigin: origin }) });
  lists = await startM3uHost({ corsOrigin: app.pages.origin, playlists: { "channels.m3u": channelsPlaylist() } });
  await mkdir(ARTIFACTS_DIR, { recursive: true });
});

afterAll(async () => {
  await app?.close();
  await lists?.close();
});

afterEach(() => app?.closePages());

async function openSearch(playlists: FixturePlaylist[]): Promise<void> {
  ({ page } = await app.open({ playlists }));
  await page.getByRole("button", { name: "Search", exact: true }).click();
  await page.locator("[data-route=search]").waitFor();
  await waitForFocus("‹ Back");
}

/** Types on the on-screen keyboard with the remote: arrows to each key, then OK. */
async function typeWithRemote(text: string): Promise<void> {
  for (const ch of text) {
    const label = ch === " " ? "Space" : ch;
    // Walk from wherever the focus is: up to the first row, then across and down.
    const target = page.locator(`[data-kb-key="${ch === " " ? "space" : ch}"]`);
    const want = await target.boundingBox();
    for (let step = 0; step < 20 && (await focusedName()) !== label; step++) {
      const here = await page.evaluate(() => {
        const r = document.activeElement?.getBoundingClientRect();
        return r ? { x: r.x + r.width / 2, y: r.y + r.height / 2 } : null;
      });
      if (!here || !want) break;
      const dx = want.x + want.width / 2 - here.x;
      const dy = want.y + want.height / 2 - here.y;
      await page.keyboard.press(Math.abs(dy) > 8 ? (dy > 0 ? "ArrowDown" : "ArrowUp") : dx > 0 ? "ArrowRight" : "ArrowLeft");
    }
    expect(await focusedName()).toBe(label);
    await page.keyboard.press("Enter");
  }
}

/**
 * Clicks the keys, as a pointer would, then moves the pointer off the
 * screen's elements: a pointer resting on a key would take the focus back
 * to it whenever the view changes under it.
 */
async function typeWithPointer(text: string): Promise<void> {
  for (const ch of text) await page.locator(`[data-kb-key="${ch === " " ? "space" : ch}"]`).click();
  await page.mouse.move(1, 1);
}

const field = () => page.locator("[data-search-field]").innerText();
const results = () => page.locator("[data-result]").evaluateAll((els) => els.map((e) => e.getAttribute("aria-label")));
const stream = () => page.evaluate(() => (window as unknown as { __veloraTest: { currentStreamUrl(): string } }).__veloraTest.currentStreamUrl());
const playing = () => page.waitForFunction(() => (document.querySelector("video")?.currentTime ?? 0) > 0.3, undefined, { timeout: 20_000 });

async function waitForResults(expected: string[]): Promise<void> {
  await expect.poll(results, { timeout: 10_000 }).toEqual(expected);
}

const focusedName = () => focusedNameIn(page);
const waitForFocus = (name: string | RegExp) => waitForFocusIn(page, name);

describe("Search in a browser", () => {
  it("finds channels by a part of their name, plays one, and returns to its row with the text kept", async () => {
    await openSearch([xtreamLine()]);
    await page.keyboard.press("ArrowDown");
    await typeWithRemote("DIGI");
    expect(await field()).toBe("DIGI");
    // The hardware keyboard types nothing.
    await page.keyboard.type("xyz");
    expect(await field()).toBe("DIGI");
    await waitForResults(["RO: Digi 24 HD, Live TV", "RO: Digi Sport 1 HD, Live TV", "RO: Digi Sport 1 HD (backup), Live TV"]);
    await page.screenshot({ path: resolve(ARTIFACTS_DIR, "search.png") });

    await page.locator('[data-result="l101"]').click();
    await page.locator("[data-player]").waitFor({ state: "attached" });
    await expect.poll(stream).toMatch(new RegExp(`/live/${USER}/${app.panel.panel.password}/101\\.m3u8$`));
    await playing();
    await page.keyboard.press("Backspace");
    await page.locator("[data-route=search]").waitFor();
    await waitForFocus("RO: Digi 24 HD, Live TV");
    expect(await field()).toBe("DIGI");
  });

  it("plays a film from where a search found it", async () => {
    await openSearch([xtreamLine()]);
    await typeWithPointer("MOROME");
    await waitForResults(["RO: Moromeții 2 (2018), Movies"]);
    await page.locator('[data-result="v1001"]').focus();
    await page.keyboard.press("Enter");
    await page.locator("[data-player]").waitFor({ state: "attached" });
    await expect.poll(stream).toMatch(new RegExp(`/movie/${USER}/${app.panel.panel.password}/1001\\.mkv$`));
    await playing();
    await page.keyboard.press("Backspace");
    await waitForFocus("RO: Moromeții 2 (2018), Movies");
  });

  it("lists films before channels, and leaves out what parental control hides", async () => {
    await openSearch([xtreamLine()]);
    await typeWithPointer("RO");
    await expect.poll(async () => (await results()).length, { timeout: 10_000 }).toBeGreaterThan(0);
    const found = await results();
    const kinds = found.map((r) => (r ?? "").split(", ").pop());
    expect(new Set(kinds)).toEqual(new Set(["Movies", "Live TV"]));
    expect(kinds).toEqual([...kinds.filter((k) => k === "Movies"), ...kinds.filter((k) => k === "Live TV")]);
    for (const typed of ["HUST", "PRIVATE"]) {
      await page.locator('[data-kb-key="clear"]').click();
      await typeWithPointer(typed);
      await page.getByText("Try a shorter word, or check the spelling.").waitFor();
      expect(await results()).toEqual([]);
    }
  });

  it("asks for two letters before searching", async () => {
    await openSearch([xtreamLine()]);
    // one letter and a space are one character once trimmed
    await typeWithPointer("D ");
    await page.getByText("Type at least 2 letters to search").waitFor();
    await page.locator('[data-kb-key="backspace"]').click();
    await typeWithPointer("I");
    await waitForResults(["RO: Digi 24 HD, Live TV", "RO: Digi Sport 1 HD, Live TV", "RO: Digi Sport 1 HD (backup), Live TV"]);
  });

  it("searches an M3U line's channels, without films", async () => {
    await openSearch([m3uLine("channels.m3u")]);
    await typeWithPointer("PRO");
    await waitForResults(["Pro TV, Live TV", "Pro Cinema, Live TV"]);
    await page.locator('[data-result="m2"]').click();
    await page.locator("[data-player]").waitFor({ state: "attached" });
    await expect.poll(stream).toMatch(/\/live\/u\/p\/13\.ts$/);
  });

  it("says when an M3U line's playlist cannot be had, instead of suggesting a shorter word", async () => {
    await openSearch([m3uLine("missing.m3u")]);
    await page.locator("[data-toast=error]", { hasText: "Could not load: Live TV. Results are incomplete." }).waitFor();
    await typeWithPointer("PRO");
    const alert = page.locator("[role=alert]", { hasText: "No results" });
    await alert.waitFor();
    expect(await alert.innerText()).toContain("Could not load: Live TV. Results are incomplete.");
    expect(await page.getByText("Try a shorter word").count()).toBe(0);
  });
});
