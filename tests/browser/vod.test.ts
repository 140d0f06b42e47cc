// The Movies and Series screens in a real browser against the fixture panel,
// whose film and episode paths play real media: details and playback, the
// continue list, seasons and the season queue, a locked category and the
// M3U line's message view.
import { resolve } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { mediaRoutes, prepareMedia } from "../fixtures/media/server";
import { startPanel, type Panel } from "../fixtures/xtream/server";
import { launchBrowser, startPageServer, testHostUrl, type PageServer, type TestBrowser } from "../support/browser";

const DEFAULT_PIN = "4826";

let browser: TestBrowser;
let pages: PageServer;
let panel: Panel;
let page: Page | undefined;

beforeAll(async () => {
  pages = await startPageServer();
  const media = await prepareMedia();
  panel = await startPanel({ corsOrigin: pages.origin, routes: mediaRoutes(media) });
  await pages.build({ root: resolve(__dirname, "pages"), pages: ["vod.html"], env: { VITE_DEFAULT_PIN: DEFAULT_PIN } });
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await pages?.close();
  await panel?.close();
});

afterEach(async () => {
  await page?.close();
  page = undefined;
});

const panelBase = () => testHostUrl("panel", panel.port);
const lineUrl = () => `${panelBase()}get.php?username=acasa&password=${panel.password}&type=m3u_plus`;
const lineKey = () => `${panelBase()}|acasa`;

/** Opens a screen; `continueList` is stored before the page loads, as an earlier run left it. */
async function open(screen: "movies" | "series", options: { line?: "xc" | "m3u"; continueList?: unknown[] } = {}): Promise<Page> {
  const p = await browser.newPage();
  page = p;
  await p.setViewportSize({ width: 1920, height: 1080 });
  if (options.continueList) {
    await p.addInitScript((list) => localStorage.setItem("continue_watching", JSON.stringify(list)), options.continueList);
  }
  const url = options.line === "m3u" ? "http://lists.velora.test/1.m3u" : lineUrl();
  await p.goto(`${pages.url("vod.html")}?screen=${screen}&line=${options.line ?? "xc"}&url=${encodeURIComponent(url)}`);
  await p.waitForSelector("html[data-ready='1']", { state: "attached" });
  return p;
}

/** What has the focus: its category, poster, episode or season mark, else its label or text. */
async function focused(p: Page): Promise<string> {
  return p.evaluate(() => {
    const el = document.activeElement as HTMLElement | null;
    if (!el || el === document.body) return "";
    for (const name of ["data-cat", "data-poster", "data-episode", "data-season"]) {
      const v = el.getAttribute(name);
      if (v !== null) return `${name.slice(5)}:${v}`;
    }
    return el.getAttribute("aria-label") ?? el.textContent ?? "";
  });
}

async function until<T>(p: Page, read: () => Promise<T>, ok: (v: T) => boolean, what: string, timeoutMs = 20_000): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const v = await read();
    if (ok(v)) return v;
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}; last seen ${JSON.stringify(v)}`);
    await p.waitForTimeout(50);
  }
}

const focusIs = (p: Page, want: string) => until(p, () => focused(p), (v) => v === want, `focus on ${want}`);

/** The shared video element's address and position. */
function video(p: Page): Promise<{ src: string; time: number; ended: boolean } | null> {
  return p.evaluate(() => {
    const v = document.querySelector("video");
    return v ? { src: v.currentSrc || v.src, time: v.currentTime, ended: v.ended } : null;
  });
}

const playerTitle = (p: Page) => p.evaluate(() => document.querySelector("[data-player]")?.getAttribute("aria-label") ?? null);

async function playing(p: Page, path: string): Promise<void> {
  await until(p, () => video(p), (v) => v !== null && v.src.endsWith(path) && v.time > 0.3, `${path} playing`);
}

async function press(p: Page, ...keys: string[]): Promise<void> {
  for (const key of keys) await p.keyboard.press(key);
}

describe("Movies", () => {
  it("opens a film's details and plays it; Back returns to its poster", async () => {
    const p = await open("movies");
    await focusIs(p, "cat:10");
    await press(p, "ArrowRight");
    await focusIs(p, "poster:1001");
    await press(p, "Enter");
    const dialog = p.getByRole("dialog");
    await dialog.getByRole("heading", { name: "RO: Moromeții 2 (2018)" }).waitFor();
    await dialog.getByText("Ilie Moromete după război.").waitFor();
    expect(await p.locator("[data-facts]").textContent()).toBe("2018-11-16  ·  Dramă  ·  ★ 7.5");
    await focusIs(p, "▶ Play");

    await press(p, "Enter");
    await playing(p, "/movie/acasa/parola/1001.mkv");
    expect(await playerTitle(p)).toBe("Now playing: RO: Moromeții 2 (2018)");

    await press(p, "Backspace");
    await focusIs(p, "poster:1001");
    expect(await p.locator("[data-player]").count()).toBe(0);
  });

  it("resumes a film from the continue category, with the entry's own address", async () => {
    const entry = {
      kind: "movie",
      id: 1002,
      name: "RO: Căldura 🔥",
      poster: "",
      url: `${panelBase()}movie/acasa/parola/1002.mp4`,
      ext: "mp4",
      positionMs: 1_500,
      durationMs: 4_000,
      savedAt: 1,
      catId: "10",
      catName: "RO: Filme românești",
      linie: lineKey(),
    };
    const other = { ...entry, id: 1101, name: "Of another line", linie: "http://elsewhere.velora.test/|ion" };
    const p = await open("movies", { continueList: [entry, other] });
    await focusIs(p, "cat:10");
    // the continue entry sits between all and the first category
    await press(p, "ArrowUp");
    await focusIs(p, "cat:__continue__");
    await press(p, "Enter", "ArrowRight");
    await focusIs(p, "RO: Căldura");
    // only this line's entry is offered
    expect(await p.locator("[data-grid] [data-sn]").count()).toBe(1);
    await press(p, "Enter");
    await playing(p, "/movie/acasa/parola/1002.mp4");
    // the name the tile shows, not the panel's decorated one
    expect(await playerTitle(p)).toBe("Now playing: RO: Căldura");
    // played to its end, the entry is done with and leaves the list
    await until(p, () => p.evaluate(() => localStorage.getItem("continue_watching") ?? ""), (v) => !v.includes('"id":1002'), "the entry removed at the end");
  });

  it("asks for a locked category's PIN once, then opens it at once", async () => {
    const p = await open("movies");
    await focusIs(p, "cat:10");
    await press(p, "ArrowDown", "ArrowDown");
    await focusIs(p, "cat:12");
    expect(await p.locator("[data-cat='12']").getAttribute("aria-label")).toBe("Adulți 18, locked, PIN required");
    await press(p, "Enter");
    await p.getByRole("dialog", { name: "Enter PIN" }).waitFor();
    await p.keyboard.type(DEFAULT_PIN);
    await p.getByRole("dialog", { name: "Enter PIN" }).waitFor({ state: "detached" });
    await p.locator("[data-category='12'] [data-poster='1201']").waitFor();
    // the focus comes back to the category the PIN opened
    await focusIs(p, "cat:12");

    await press(p, "ArrowUp");
    await focusIs(p, "cat:11");
    await press(p, "Enter");
    await p.locator("[data-category='11']").waitFor();
    await focusIs(p, "cat:11");
    await press(p, "ArrowDown", "Enter");
    await p.locator("[data-category='12'] [data-poster='1201']").waitFor();
    expect(await p.getByRole("dialog").count()).toBe(0);
    // the entry keeps its mark after the PIN
    expect(await p.locator("[data-cat='12']").innerText()).toContain("🔒");
  });
});

describe("Series", () => {
  it("opens a series, changes season, plays an episode and steps to the next at its end", async () => {
    const p = await open("series");
    await focusIs(p, "cat:20");
    await press(p, "ArrowRight");
    await focusIs(p, "poster:2001");
    await press(p, "Enter");
    const dialog = p.getByRole("dialog", { name: "RO: Las Fierbinți" });
    await dialog.waitFor();
    await focusIs(p, "episode:1");
    expect(await p.locator("[data-season]").allInnerTexts()).toEqual(["Season 1", "Season 2"]);

    // up from the wide card reaches the season button nearest its middle
    await press(p, "ArrowUp");
    await focusIs(p, "season:2");
    await press(p, "Enter");
    await dialog.getByText("1. Episodul 1 🎉").waitFor();
    expect(await p.locator("[data-season='2']").getAttribute("aria-pressed")).toBe("true");

    await press(p, "ArrowLeft", "Enter");
    await dialog.getByText("1. Episodul 1 – Începutul").waitFor();
    // the untitled second episode is named by its position
    await dialog.getByText("2. Episode 2").waitFor();
    await press(p, "ArrowDown");
    await focusIs(p, "episode:1");
    await press(p, "Enter");
    await playing(p, "/series/acasa/parola/20011.mp4");
    expect(await playerTitle(p)).toBe("Now playing: Episodul 1 – Începutul");

    // the 4 s episode ends and the season's next one follows
    await playing(p, "/series/acasa/parola/20012.mkv");
    expect(await playerTitle(p)).toBe("Now playing: RO: Las Fierbinți · Episode 2");

    await press(p, "Backspace");
    await focusIs(p, "poster:2001");
  });
});

describe("an M3U line", () => {
  it.each([
    ["movies", "Movies require an Xtream playlist."],
    ["series", "Series require an Xtream playlist."],
  ] as const)("%s shows its message with a Back button, and Exit goes back instead of quitting", async (screen, message) => {
    const p = await open(screen, { line: "m3u" });
    await p.getByText(message).waitFor();
    await focusIs(p, "‹ Back");
    await press(p, "Escape");
    await press(p, "Enter");
    await until(p, () => p.evaluate(() => window.vod), (v) => v.backs === 2, "two backs");
    expect(await p.evaluate(() => window.vod.exits)).toBe(0);
  });
});
