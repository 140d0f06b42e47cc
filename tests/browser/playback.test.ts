// The engines and the shared video surface playing real media in Chromium,
// with the page under the program's content security policy: no inline or
// eval'd script and no blob: workers.
import { resolve } from "node:path";
import type { BrowserContext, Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { MEDIA_PATHS, startMediaServer, type MediaServer } from "../fixtures/media/server";
import { startServer, type FixtureServer } from "../fixtures/lib/server";
import { APP_HOST, launchBrowser, startPageServer, testHostUrl, type PageServer, type TestBrowser } from "../support/browser";
import type { PlaybackPage } from "./pages/playback";

const PAGE_CSP =
  "default-src 'self'; img-src 'self' http: https: data: blob:; media-src 'self' http: https: blob:; " +
  "connect-src 'self' http: https: velorafetch:; style-src 'self' 'unsafe-inline'; script-src 'self'; " +
  "object-src 'none'; frame-ancestors 'none'";


let pages: PageServer;
let cspFront: FixtureServer;
let appOrigin: string;
let media: MediaServer;
let mediaBase: string;
let browser: TestBrowser;
let context: BrowserContext;
let page: Page;

beforeAll(async () => {
  pages = await startPageServer();
  // The page server sends no CSP; a front on loopback adds the header as the
  // host does. (Adding it through request interception would make Chromium
  // treat the page as public and refuse loopback media.)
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
  media = await startMediaServer({ corsOrigin: appOrigin });
  mediaBase = testHostUrl("media", media.port).replace(/\/$/, "");
  await pages.build({ root: resolve(__dirname, "pages"), pages: ["playback.html"] });
  // video.audioTracks
  browser = await launchBrowser(["--enable-blink-features=AudioVideoTracks"]);
  context = browser.context;
});

afterAll(async () => {
  await browser?.close();
  await cspFront?.close();
  await pages?.close();
  await media?.close();
});

afterEach(async () => {
  await page?.close();
});

async function openPlayback(): Promise<Page> {
  page = await context.newPage();
  const response = await page.goto(`${appOrigin}/playback.html`);
  expect(response?.headers()["content-security-policy"]).toBe(PAGE_CSP);
  await page.waitForSelector("html[data-ready='1']", { state: "attached" });
  return page;
}

function call<T>(fn: (p: PlaybackPage) => T): Promise<T> {
  return page.evaluate(`(${fn.toString()})(window.playback)`) as Promise<T>;
}

// Polled from here: playwright's waitForFunction compiles its predicate in
// the page, which this page's policy (no 'unsafe-eval') refuses.
async function until(check: () => Promise<boolean>, what: string, timeoutMs = 30_000): Promise<void> {
  const deadline = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > deadline) throw new Error("gave up waiting for " + what);
    await new Promise((r) => setTimeout(r, 100));
  }
}

async function waitForPosition(seconds: number): Promise<void> {
  await until(async () => (await call((p) => p.position().position)) > seconds, `position past ${seconds} s`);
}

describe("engines under the page's CSP", () => {
  it.each([
    // label, path, native HLS taken away, log line, handle kind
    ["HLS VOD on native HLS", MEDIA_PATHS.vod, false, "motor: nativ hlsNativ=true hardware=false flux=m3u8", "native"],
    ["HLS VOD through hls.js", MEDIA_PATHS.vod, true, "motor: hls hlsNativ=false hardware=false flux=m3u8", "hls"],
    ["the master playlist through hls.js", MEDIA_PATHS.master, true, "motor: hls hlsNativ=false hardware=false flux=m3u8", "hls"],
    ["live HLS through hls.js", "/live/u/p/1.m3u8", true, "motor: hls hlsNativ=false hardware=false flux=m3u8", "hls"],
  ])("plays %s and its position advances", async (_label, path, withoutNativeHls, line, kind) => {
    await openPlayback();
    if (withoutNativeHls) await call((p) => p.withoutNativeHls());
    const started = await page.evaluate((url) => (window as unknown as { playback: PlaybackPage }).playback.start(url), mediaBase + path);
    expect(started.kind).toBe(kind);
    await waitForPosition(1.5);
    expect(await call((p) => p.log)).toEqual([line]);
    expect(await call((p) => p.errors)).toEqual([]);
    expect((await call((p) => p.stats())).resolution).toBe("320x180");
  });

  it("plays live MPEG-TS in real time through mpegts.js on the main thread", async () => {
    await openPlayback();
    const started = await page.evaluate((url) => (window as unknown as { playback: PlaybackPage }).playback.start(url), `${mediaBase}/live/u/p/1.ts`);
    expect(started.kind).toBe("native");
    await waitForPosition(2);
    expect(await call((p) => p.log)).toEqual(["motor: mpegts hlsNativ=true hardware=false flux=ts"]);
    expect(await call((p) => p.errors)).toEqual([]);
    expect(await call((p) => p.position().duration)).toBe(0);
    // The policy really is in force: the start-up worker probe was refused.
    expect(await call((p) => p.cspViolations)).toContainEqual(expect.stringMatching(/^worker-src blob/));
    const live = media.requests.filter((r) => r.path === "/live/u/p/1.ts");
    expect(live).toHaveLength(1);
  });

  it("lists both language-tagged audio tracks of the MP4", async () => {
    await openPlayback();
    await page.evaluate((url) => (window as unknown as { playback: PlaybackPage }).playback.start(url), `${mediaBase}/movie/u/p/7.mp4`);
    await waitForPosition(0.5);
    const tracks = await call((p) => p.audioTracks());
    expect(tracks.map((t) => t.language)).toEqual(["ron", "eng"]);
    expect(tracks.filter((t) => t.enabled)).toHaveLength(1);
  });

  it("restarts a stream that stops delivering once the watchdog calls it dead", async () => {
    await openPlayback();
    await call((p) => p.watchStalls());
    const url = `${mediaBase}/live/u/p/stall.m3u8`;
    await page.evaluate((u) => (window as unknown as { playback: PlaybackPage }).playback.start(u), url);
    await waitForPosition(1);
    await until(async () => (await call((p) => p.restarts)) > 0, "a restart", 40_000);
    const states = await call((p) => p.stallStates);
    // merge at subscription, waiting once pictures stop, dead, then merge again for the restarted stream.
    expect(states.slice(0, 4)).toEqual(["merge", "asteapta", "mort", "merge"]);
    expect(await call((p) => p.streamUrl())).toBe(url);
    // The restart asks for the stream again and it plays again. The count
    // of restarts goes up before the new request reaches the server, so a
    // busy machine can read the count between the two.
    await until(async () => media.requests.filter((r) => r.path === "/live/u/p/stall.m3u8").length >= 2, "the stream asked for again", 20_000);
    await waitForPosition(1);
  }, 60_000);
});

describe("handing the preview's stream to the full-window player", () => {
  let run = 0;
  // A fresh film id per test, so the media server's log tells its requests apart.
  const filmUrl = () => `${mediaBase}/movie/u/p/handover${++run}.m3u8`;
  const manifestRequests = (url: string) => media.requests.filter((r) => r.path === new URL(url).pathname).length;

  it.each([
    ["native HLS", false, "native"],
    ["hls.js", true, "hls"],
  ])("keeps the stream on %s: same handle, no second manifest request", async (_label, withoutNativeHls, kind) => {
    await openPlayback();
    if (withoutNativeHls) await call((p) => p.withoutNativeHls());
    const url = filmUrl();
    expect(await page.evaluate((u) => (window as unknown as { playback: PlaybackPage }).playback.preview(u), url)).toEqual({ kind });
    await waitForPosition(1);
    const handedOver = await page.evaluate((u) => (window as unknown as { playback: PlaybackPage }).playback.openPlayer(u), url);
    expect(handedOver).toEqual({ sameHandle: true });
    // Past the release's timer, and on into the film.
    const at = (await call((p) => p.position().position)) + 1;
    await waitForPosition(at);
    expect(await call((p) => p.streamUrl())).toBe(url);
    expect(manifestRequests(url)).toBe(1);
    expect(await call((p) => p.errors)).toEqual([]);
  });

  it("stops the stream when the preview lets go and nobody claims the surface", async () => {
    await openPlayback();
    const url = filmUrl();
    await page.evaluate((u) => (window as unknown as { playback: PlaybackPage }).playback.preview(u), url);
    await waitForPosition(0.5);
    await page.evaluate(() => (window as unknown as { playback: PlaybackPage }).playback.openPlayer("", true));
    await until(async () => (await call((p) => p.streamUrl())) === "", "the stream to stop");
  });
});

describe("audio and subtitle tracks", () => {
  it("switches the MP4's audio from the first language to the second and keeps playing", async () => {
    await openPlayback();
    await page.evaluate((url) => (window as unknown as { playback: PlaybackPage }).playback.start(url), `${mediaBase}/movie/u/p/8.mp4`);
    await waitForPosition(0.5);
    const audio = async () => (await call((p) => p.tracks())).filter((t) => t.type === "AUDIO");
    expect((await audio()).map((t) => [t.index, t.language, t.activa])).toEqual([
      [0, "ron", true],
      [1, "eng", false],
    ]);
    await call((p) => p.selectTrack("AUDIO", 1));
    expect((await audio()).map((t) => t.activa)).toEqual([false, true]);
    const at = (await call((p) => p.position().position)) + 0.5;
    await waitForPosition(at);
    expect(await call((p) => p.errors)).toEqual([]);
  });

  it("lists the master playlist's audio renditions through hls.js and loads the chosen one", async () => {
    await openPlayback();
    await call((p) => p.withoutNativeHls());
    await page.evaluate((url) => (window as unknown as { playback: PlaybackPage }).playback.start(url), mediaBase + MEDIA_PATHS.master);
    await waitForPosition(0.5);
    expect(await call((p) => p.hlsAudioTracks())).toEqual([
      { name: "Romana", lang: "ron" },
      { name: "English", lang: "eng" },
    ]);
    expect(await call((p) => p.hlsAudioTrack())).toBe(0);
    const english = () => media.requests.filter((r) => r.path.startsWith("/media/audio_eng/seg")).length;
    const before = english();
    await call((p) => p.setHlsAudioTrack(1));
    await until(async () => english() > before, "an English audio segment");
    expect(await call((p) => p.hlsAudioTrack())).toBe(1);
    const at = (await call((p) => p.position().position)) + 1;
    await waitForPosition(at);
    expect(await call((p) => p.errors)).toEqual([]);
  });

  it("lists the WebVTT subtitles hls.js adds to the element, shows them on request and turns them off", async () => {
    await openPlayback();
    await call((p) => p.withoutNativeHls());
    await page.evaluate((url) => (window as unknown as { playback: PlaybackPage }).playback.start(url), mediaBase + MEDIA_PATHS.master);
    await waitForPosition(0.5);
    const text = async () => (await call((p) => p.tracks())).filter((t) => t.type === "TEXT");
    await until(async () => (await text()).length > 0, "a subtitle track");
    expect((await text()).map((t) => [t.index, t.language])).toEqual([[0, "ron"]]);
    await call((p) => p.selectTrack("TEXT", 0));
    await until(async () => (await call((p) => p.cueTexts())).length === 2, "the subtitle cues");
    expect(await call((p) => p.cueTexts())).toEqual(["Prima replică", "A doua replică"]);
    expect((await text()).map((t) => t.activa)).toEqual([true]);
    await call((p) => p.selectTrack("TEXT", -1));
    expect((await text()).map((t) => t.activa)).toEqual([false]);
  });
});
