// The full-window player on real media in Chromium, under the program's
// content security policy, driven with remote keys: resume and the
// continue-watching list, the queue, the preview's handover, and the track
// dialog for MP4 audio, hls.js audio renditions and WebVTT subtitles.
import { execFile } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { promisify } from "node:util";
import type { BrowserContext, CDPSession, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { MEDIA_PATHS, mediaRoutes, prepareMedia, serveMedia } from "../fixtures/media/server";
import { startServer, type FixtureServer } from "../fixtures/lib/server";
import { APP_HOST, launchBrowser, startPageServer, testHostUrl, type PageServer, type TestBrowser } from "../support/browser";
import type { PlayerPage, PlayerView } from "./pages/player";

const PAGE_CSP =
  "default-src 'self'; img-src 'self' http: https: data: blob:; media-src 'self' http: https: blob:; " +
  "connect-src 'self' http: https: velorafetch:; style-src 'self' 'unsafe-inline'; script-src 'self'; " +
  "object-src 'none'; frame-ancestors 'none'";

/** Seconds in the long film the resume and continue-watching tests play. */
const LONG_FILM_SECONDS = 60;
const SAVE_INTERVAL_MS = 10_000;

let pages: PageServer;
let cspFront: FixtureServer;
let media: FixtureServer;
let filmDir: string;
let appOrigin: string;
let mediaBase: string;
let browser: TestBrowser;
let context: BrowserContext;
let page: Page;
let cdp: CDPSession;

// The fixtures' films last a few seconds; resuming needs one that runs past
// 10 s with room to spare. The live take, put in an MP4 without re-encoding.
async function makeLongFilm(liveTs: string): Promise<string> {
  const dir = await mkdtemp(join(tmpdir(), "velora-film-"));
  await promisify(execFile)("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", "-i", liveTs, "-c", "copy", "-movflags", "+faststart", join(dir, "long.mp4")]);
  return dir;
}

beforeAll(async () => {
  pages = await startPageServer();
  // The page server sends no CSP; a front on loopback adds the header as the host does.
  const pagesDirect = new URL(pages.origin);
  pagesDirect.hostname = "127.0.0.1";
  cspFront = await startServer([
    {
      method: "GET",
      path: /^\//,
      handler: async (req, res) => {
        const upstream = await fetch(new URL(req.url, pagesDirect));
        const body = Buffer.from(await upstream.arrayBuffer());
        res.writeHead(upstream.status, {
          "content-type": upstream.headers.get("content-type") ?? "application/octet-stream",
          "content-length": body.length,
          "content-security-policy": PAGE_CSP,
        });
        res.end(body);
      },
    },
  ]);
  appOrigin = `http://${APP_HOST}:${cspFront.port}`;
  const set = await prepareMedia();
  filmDir = await makeLongFilm(set.liveTs);
  media = await startServer(
    [
      {
        method: "GET",
        path: /^\/film\/long\.mp4$/,
        handler: async (req, res) => {
          await serveMedia({ ...set, dir: filmDir }, "/media/long.mp4", req, res, Date.now());
        },
      },
      ...mediaRoutes(set),
    ],
    { corsOrigin: appOrigin },
  );
  mediaBase = testHostUrl("media", media.port).replace(/\/$/, "");
  await pages.build({ root: resolve(__dirname, "pages"), pages: ["player.html"] });
  browser = await launchBrowser(["--enable-blink-features=AudioVideoTracks"]);
  context = browser.context;
});

afterAll(async () => {
  await browser?.close();
  await cspFront?.close();
  await pages?.close();
  await media?.close();
  if (filmDir) await rm(filmDir, { recursive: true, force: true });
});

afterEach(async () => {
  await page?.close();
});

async function openPage(): Promise<Page> {
  page = await context.newPage();
  const response = await page.goto(`${appOrigin}/player.html`);
  expect(response?.headers()["content-security-policy"]).toBe(PAGE_CSP);
  await page.waitForSelector("html[data-ready='1']", { state: "attached" });
  cdp = await context.newCDPSession(page);
  return page;
}

function call<T>(fn: (p: PlayerPage) => T): Promise<T> {
  return page.evaluate(`(${fn.toString()})(window.player)`) as Promise<T>;
}

function callWith<A, T>(fn: (p: PlayerPage, arg: A) => T, arg: A): Promise<T> {
  return page.evaluate(`(${fn.toString()})(window.player, ${JSON.stringify(arg)})`) as Promise<T>;
}

const view = () => call<PlayerView>((p) => p.view());
const position = async () => (await call((p) => p.video())).currentTime;

// Polled from here: the page's policy (no 'unsafe-eval') refuses playwright's own waiting.
async function until(check: () => Promise<boolean>, what: string, timeoutMs = 30_000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error("gave up waiting for " + what);
    await new Promise((r) => setTimeout(r, 100));
  }
}

const untilPosition = (seconds: number) => until(async () => (await position()) > seconds, `position past ${seconds} s`);

// Colour keys arrive from a remote by key code only; CDP sends them as trusted events.
async function pressKeyCode(code: number): Promise<void> {
  await cdp.send("Input.dispatchKeyEvent", { type: "rawKeyDown", windowsVirtualKeyCode: code, nativeVirtualKeyCode: code });
  await cdp.send("Input.dispatchKeyEvent", { type: "keyUp", windowsVirtualKeyCode: code, nativeVirtualKeyCode: code });
}
const GREEN = 404;
const YELLOW = 405;

async function openDialog(code: number, what: string): Promise<NonNullable<PlayerView["dialog"]>> {
  await pressKeyCode(code);
  await until(async () => ((await view()).dialog?.focused ?? "") !== "", what);
  return (await view()).dialog!;
}

const FILM_RESUME = { kind: "movie" as const, id: 501, name: "Long film", poster: "", ext: "mp4", linie: "http://panel.velora.test|demo" };

describe("resume and the continue-watching list", () => {
  const longFilm = () => `${mediaBase}/film/long.mp4`;

  it("resumes an MP4 where it was left", async () => {
    await openPage();
    await callWith((p, item) => p.seedContinue(item), { ...FILM_RESUME, url: longFilm(), positionMs: 30_000, durationMs: 60_000 });
    await callWith((p, arg) => p.openFrom("1", arg), { url: longFilm(), title: "Long film", resume: FILM_RESUME });
    await untilPosition(30);
    expect(await position()).toBeLessThan(40);
    expect(await call((p) => p.errors)).toEqual([]);
  });

  it("adds the film to the list at the 10 s save and takes it off when closed past 95 %", async () => {
    await openPage();
    await callWith((p, arg) => p.openFrom("1", arg), { url: longFilm(), title: "Long film", resume: FILM_RESUME });
    await untilPosition(0.5);
    await call((p) => p.seek(20));
    await new Promise((r) => setTimeout(r, SAVE_INTERVAL_MS));
    await until(async () => (await call((p) => p.continueList())).length > 0, "the 10 s save");
    const [entry] = await call((p) => p.continueList());
    expect(entry).toMatchObject({ ...FILM_RESUME, url: longFilm() });
    expect(Math.round(entry.durationMs / 1000)).toBe(LONG_FILM_SECONDS);
    expect(entry.positionMs).toBeGreaterThanOrEqual(20_000);

    await call((p) => p.seek(58));
    await untilPosition(58);
    await page.keyboard.press("Backspace");
    await until(async () => !(await view()).open, "the player to close");
    expect(await call((p) => p.continueList())).toEqual([]);
  });
});

describe("queues and handover", () => {
  it("moves on to the next episode when one ends", async () => {
    await openPage();
    const queue = [11, 12].map((n) => ({ url: `${mediaBase}/series/u/p/${n}.mp4`, title: `Episode ${n}` }));
    await callWith((p, q) => p.openFrom("1", { queue: q }), queue);
    await until(async () => (await view()).open, "the player");
    // The first item starts with the spinner (the handover below must not).
    expect(await call((p) => p.spinnerSeen)).toBe(true);
    await until(async () => (await call((p) => p.indexes)).length === 2, "the second episode", 20_000);
    expect(await call((p) => p.indexes)).toEqual([0, 1]);
    expect(await call((p) => p.streamUrl())).toBe(queue[1].url);
    await until(async () => (await call((p) => p.video())).src === queue[1].url && (await position()) > 0.5, "the second episode to play");
  });

  it("takes over the preview's channel without a spinner or a second request", async () => {
    await openPage();
    // A VOD playlist, which the browser requests only once: a second request would be a reload.
    const url = `${mediaBase}/movie/u/p/handover.m3u8`;
    await callWith((p, u) => p.preview(u), url);
    await untilPosition(1);
    const requested = media.requests.filter((r) => r.path === "/movie/u/p/handover.m3u8").length;
    await call((p) => p.watchSpinner());
    await callWith((p, u) => p.openFrom("1", { queue: [{ url: u, title: "Channel" }], live: true }), url);
    await until(async () => (await view()).open, "the player");
    const at = (await position()) + 1;
    await untilPosition(at);
    expect(await call((p) => p.spinnerSeen)).toBe(false);
    expect(media.requests.filter((r) => r.path === "/movie/u/p/handover.m3u8").length).toBe(requested);
  });

  it("gives the focus back to the row that opened it, even one whose id needs escaping", async () => {
    await openPage();
    const id = 'news "live" :hd';
    await callWith((p, arg) => p.openFrom(arg.id, { url: arg.url, title: "Channel", live: true }), { id, url: `${mediaBase}${MEDIA_PATHS.liveHls}` });
    await until(async () => (await view()).open, "the player");
    expect(await call((p) => p.focusedRow())).toBeNull();
    await page.keyboard.press("Backspace");
    await until(async () => (await call((p) => p.focusedRow())) === id, "the row to take the focus again");
    expect(await call((p) => p.closes)).toBe(1);
  });
});

describe("the track dialog with remote keys", () => {
  it("switches the MP4's audio with the green key", async () => {
    await openPage();
    await callWith((p, u) => p.openFrom("1", { url: u, title: "Two languages" }), `${mediaBase}/movie/u/p/8.mp4`);
    await untilPosition(0.3);
    await until(async () => (await view()).osdText.includes("Audio track"), "the audio hint");
    const dialog = await openDialog(GREEN, "the audio dialog");
    expect(dialog.title).toBe("Audio track");
    expect(dialog.rows.map((r) => r.selected)).toEqual([true, false]);
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await until(async () => (await view()).dialog === null, "the dialog to close");
    expect(await call((p) => p.audioEnabled())).toEqual([false, true]);
  });

  it("switches hls.js audio renditions and shows its WebVTT subtitles", async () => {
    await openPage();
    await call((p) => p.withoutNativeHls());
    await callWith((p, u) => p.openFrom("1", { url: u, title: "Master" }), mediaBase + MEDIA_PATHS.master);
    await untilPosition(0.3);

    const audio = await openDialog(GREEN, "the audio dialog");
    expect(audio.rows).toEqual([
      { label: "Romana", selected: true },
      { label: "English", selected: false },
    ]);
    const english = () => media.requests.filter((r) => r.path.startsWith("/media/audio_eng/seg")).length;
    const before = english();
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Enter");
    await until(async () => english() > before, "an English audio segment");
    expect(await call((p) => p.hlsAudioTrack())).toBe(1);

    const subtitles = await openDialog(YELLOW, "the subtitle dialog");
    expect(subtitles).toMatchObject({ title: "Subtitles", rows: [{ label: "Romana", selected: false }] });
    await page.keyboard.press("Enter");
    await until(async () => (await call((p) => p.cueTexts())).length === 2, "the subtitle cues");
    expect(await call((p) => p.cueTexts())).toEqual(["Prima replică", "A doua replică"]);
    expect((await openDialog(YELLOW, "the subtitle dialog again")).rows).toEqual([{ label: "Romana", selected: true }]);
    expect(await call((p) => p.errors)).toEqual([]);
  });
});
