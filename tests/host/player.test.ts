// The full-window player in the real program: opened over the home screen
// through the test build's hook, playing real streams in the webview from a
// server that sends no CORS headers (as IPTV servers do not), closed with the
// remote's Back or Exit from X, with the focus back on the home tile that
// had it; MPEG-TS films, channels in two languages and the ways a TS source
// fails.
//
// The home screen needs a portal that attached a playlist. The sample
// services' portal owns fixed ports that another suite uses at the same
// time, so this one answers as an HTTP proxy on a port of its own: with
// DNS-over-HTTPS off the portal's name does not resolve in the namespace,
// and the host's fetch hands the request to the proxy. Media stay direct.
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { DEFAULT_APP_KEY } from "../../src/core/net/constants";
import { prepareFilm, SUITE_FILM, type Film } from "../fixtures/media/film";
import { MEDIA_PATHS, startMediaServer, type MediaServer } from "../fixtures/media/server";
import { startPortal, type Portal } from "../fixtures/portal/server";
import type { Inspector } from "../support/inspector";
import { openPlayerFromKey, pictureAdvances } from "../support/player";
import type { Program } from "../support/program";
import { displaySession } from "../support/session";

const MEDIA_HOST = "203.0.113.10";
const PORTAL_PROXY_HOST = "198.51.100.20";
// The tile focused before the player opens: not the one the home screen focuses by itself.
const TILE = "Favorites";
/** A film server's pace, in multiples of the film's own rate: a home line of some 20 Mbit/s for a 6 Mbit/s film. */
const FILM_PACE = 3;
/**
 * Where the big film is served: at the pace from a server with byte ranges,
 * one that ignores them (200 and the whole film to every request, saying
 * nothing of ranges, as Python's http.server) and one that answers them
 * without saying so; and at loopback speed, as a server on the home network
 * sends, from the one that ignores them, in TS and in MP4.
 */
const FILM_PATHS = {
  ranges: "/films/film.ts",
  plain: "/films/plain/film.ts",
  quiet: "/films/quiet/film.ts",
  fastPlain: "/films/fast/plain/film.ts",
  fastPlainMp4: "/films/fast/plain/film.mp4",
  plainMkv: "/films/plain/film.mkv",
} as const;
/** How far from a film's end GStreamer's TS demuxer looks for its last clock reference. */
const TAIL_SEARCH_BYTES = 2 * 1024 * 1024;

describe("the player over the home screen in the real program", () => {
  const session = displaySession("1920x1080");
  let media: MediaServer;
  let portal: Portal;
  let film: Film;

  beforeAll(async () => {
    film = await prepareFilm(SUITE_FILM);
    const pace = FILM_PACE * film.bytesPerSecond;
    media = await startMediaServer({
      host: MEDIA_HOST,
      films: [
        { path: FILM_PATHS.ranges, file: film.ts, bytesPerSecond: pace },
        { path: FILM_PATHS.plain, file: film.ts, bytesPerSecond: pace, ranges: "ignored" },
        { path: FILM_PATHS.quiet, file: film.ts, bytesPerSecond: pace, ranges: "quiet" },
        { path: FILM_PATHS.fastPlain, file: film.ts, ranges: "ignored" },
        { path: FILM_PATHS.fastPlainMp4, file: film.mp4, ranges: "ignored" },
        { path: FILM_PATHS.plainMkv, file: film.mkv, bytesPerSecond: pace, ranges: "ignored" },
      ],
    });
    portal = await startPortal({
      appKey: DEFAULT_APP_KEY,
      listen: { host: PORTAL_PROXY_HOST },
      // Nothing on the home screen loads the list itself.
      playlists: [{ id: 1, name: "Demo", url: "http://lists.velora.test/demo.m3u", type: "m3u" }],
    });
  });
  afterAll(async () => {
    await media?.close();
    await portal?.close();
  });

  async function homeScreen(): Promise<{ program: Program; page: Inspector }> {
    // GLib takes the proxy from the environment too: the inspector and the media stay direct.
    const program = session.launch({ http_proxy: portal.url.replace(/\/$/, ""), no_proxy: `127.0.0.1,localhost,${MEDIA_HOST}` });
    mkdirSync(program.configDir, { recursive: true });
    writeFileSync(join(program.configDir, "doh.json"), '{"provider":0}');
    await program.start();
    const page = await program.page();
    if (!(await page.evaluate<boolean>("typeof window.__veloraTest === 'object'"))) {
      throw new Error("the bundle carries no test hook: build the front end with VITE_E2E_HOOKS=1");
    }
    await page.waitFor("document.querySelector('[data-route=home]')", 30_000);
    return { program, page };
  }

  const key = (program: Program, name: string) => program.pressKeys([name]);

  const playerState = (page: Inspector) =>
    page.evaluate<{ open: boolean; error: string; focused: string | null; stream: string }>(`(() => ({
      open: !!document.querySelector('[data-player]'),
      error: (document.querySelector('[data-player-error]') || {}).textContent || "",
      focused: document.activeElement && document.activeElement.getAttribute('aria-label'),
      stream: window.__veloraTest.currentStreamUrl(),
    }))()`);

  it.each([
    // label, key that closes (Back, and Exit, which must not leave the program), path on the media server, live
    ["live MPEG-TS", "BackSpace", "/live/u/p/1.ts", true],
    ["HLS video on demand", "Escape", MEDIA_PATHS.vod, false],
  ])("plays %s and on %s gives the focus back to the home tile", async (_label, closeKey, path, live) => {
    const { program, page } = await homeScreen();
    await page.evaluate(`document.querySelector('[data-route=home] [aria-label="${TILE}"]').focus()`);
    await page.waitFor(`document.activeElement.getAttribute('aria-label') === "${TILE}"`);

    const url = media.origin + path;
    await openPlayerFromKey(program, page, { url, title: "Test stream", live });
    await page.waitFor("document.querySelector('[data-player]') && !document.querySelector('[data-route=home]')");
    try {
      await page.waitFor("window.__veloraTest.surfaceVideo().currentTime > 1.5", 30_000);
    } catch (err) {
      const seen = { proxy: portal.requests.map((r) => r.url).slice(-5), media: media.requests.map((r) => r.path).slice(-5) };
      throw new Error(`the stream never played: ${JSON.stringify({ ...(await playerState(page)), ...seen })}`, { cause: err });
    }
    expect(await playerState(page)).toMatchObject({ open: true, error: "", stream: url });
    expect(await page.evaluate("window.__veloraTest.isPlayerOpen()")).toBe(true);

    await key(program, closeKey);
    await page.waitFor("document.querySelector('[data-route=home]') && !document.querySelector('[data-player]')");
    await page.waitFor(`document.activeElement && document.activeElement.getAttribute('aria-label') === "${TILE}"`, 5_000);
    // The surface is let go and its stream stopped; the program is still there.
    await page.waitFor("window.__veloraTest.currentStreamUrl() === ''", 5_000);
    expect(await page.evaluate("window.__veloraTest.isPlayerOpen()")).toBe(false);
    expect(program.child?.exitCode).toBeNull();
  }, 120_000);

  it("plays with sound a stream started without a key press, as the next episode starts when one ends", async () => {
    const { page } = await homeScreen();
    const url = media.origin + MEDIA_PATHS.vod;
    expect(await page.evaluate(`window.__veloraTest.openPlayer(${JSON.stringify({ url, title: "Next episode", live: false })})`)).toBe(true);
    await page.waitFor("window.__veloraTest.surfaceVideo().currentTime > 1.5", 30_000);
    expect(await page.evaluate("(() => { const v = window.__veloraTest.surfaceVideo(); return { paused: v.paused, muted: v.muted }; })()")).toEqual({
      paused: false,
      muted: false,
    });
  }, 120_000);

  const position = (page: Inspector) => page.evaluate<number>("window.__veloraTest.surfaceVideo().currentTime");

  it.each([
    // label, the path on the media server (all answered by 60 s TS files, with a length and byte ranges)
    ["a film in TS", "/movie/u/p/9.ts"],
    ["a catch-up programme in TS", "/timeshift/u/p/60/2024-05-01:20-00/1.ts"],
    // Big enough to be all downloaded before the demuxer has read its end.
    ["an SD film in TS (MPEG-2, some 13 MB)", MEDIA_PATHS.sdFilmTs],
  ])("plays %s with its duration on the progress bar and seeks with the remote", async (_label, path) => {
    const { program, page } = await homeScreen();
    await openPlayerFromKey(program, page, { url: media.origin + path, title: "Test stream", live: false });
    await page.waitFor("window.__veloraTest.surfaceVideo().currentTime > 1", 30_000);
    await key(program, "Right");
    await page.waitFor("document.querySelector('[data-osd] [role=progressbar]')", 10_000);
    expect(await page.evaluate("Number(document.querySelector('[data-osd] [role=progressbar]').getAttribute('aria-valuemax'))")).toBeGreaterThanOrEqual(59);
    // Right is ten seconds on; a player in live mode would not move.
    const before = await position(page);
    await key(program, "Right");
    await page.waitFor(`window.__veloraTest.surfaceVideo().currentTime >= ${before + 9}`, 15_000);
    expect(await pictureAdvances(page)).toBe(true);
    expect(await page.evaluate("!!document.querySelector('[data-player-error]')")).toBe(false);
  }, 120_000);

  // What a film row expects of its duration and its seek to three quarters.
  // "exact": the film's own duration at once, and the seek lands on its
  // target; "estimate": without ranges at the pace the duration is learned
  // from the film as it plays, and the seek goes only as far as the
  // download; "downloaded": without ranges the whole film is downloaded
  // early (at loopback speed within the first seconds, an MKV before it
  // starts), so its duration is its own and the seek goes all the way.
  type FilmCase = "exact" | "estimate" | "downloaded";
  it.each<[string, string, FilmCase, { seek: boolean; playFor?: number; startWithin?: number }]>([
    // Its download at the pace takes half a minute: the start may not wait for it.
    ["a TS film from a server with byte ranges, at three times its rate", FILM_PATHS.ranges, "exact", { seek: false }],
    ["a TS film from a server with byte ranges, at three times its rate, seeked to three quarters, far past its download", FILM_PATHS.ranges, "exact", { seek: true }],
    // Ranges answered with the whole film used to end the film in an error.
    ["a TS film from a server that ignores byte ranges, at three times its rate, seeked to three quarters", FILM_PATHS.plain, "estimate", { seek: true }],
    // A server that answers ranges without saying so was taken for one
    // that ignores them: an estimated duration, and a seek stopped at the download.
    ["a TS film from a server that takes byte ranges without saying so, at three times its rate, seeked far past its download", FILM_PATHS.quiet, "exact", { seek: true }],
    // WebKit's loader stopped the download some 0.1 s in and resumed it with
    // a range, which such a server answers with the whole film: "Playback error".
    ["a TS film from a server that ignores byte ranges, at loopback speed", FILM_PATHS.fastPlain, "downloaded", { seek: true, playFor: 10 }],
    ["an MP4 film from a server that ignores byte ranges, at loopback speed", FILM_PATHS.fastPlainMp4, "downloaded", { seek: true, playFor: 10 }],
    // Its demuxer reads the index at its end before it plays: the download
    // buffer's seek for it stopped the download for good, and the player
    // gave up on an answer after 20 s though the film was coming in.
    ["an MKV film from a server that ignores byte ranges, at three times its rate", FILM_PATHS.plainMkv, "downloaded", { seek: true, startWithin: 90 }],
  ])("plays %s", async (_label, path, expected, { seek, playFor, startWithin = 30 }) => {
    const { program, page } = await homeScreen();
    await openPlayerFromKey(program, page, { url: media.origin + path, title: "Film", live: false });
    await page.waitFor("window.__veloraTest.surfaceVideo().currentTime > 1", startWithin * 1000);
    expect(await pictureAdvances(page)).toBe(true);
    if (playFor !== undefined) {
      await page.waitFor(`window.__veloraTest.surfaceVideo().currentTime > ${playFor}`, 60_000);
      expect(await pictureAdvances(page)).toBe(true);
    }
    // With ranges the duration is the film's own at once; without, the
    // player learns it from the film as it plays, within a few seconds, and
    // from its end once it has all downloaded.
    const seconds = film.shape.seconds;
    if (expected === "estimate") await page.waitFor("window.__veloraTest.surfaceVideo().duration > 0", 60_000);
    if (expected === "downloaded") await page.waitFor(`Math.abs(window.__veloraTest.surfaceVideo().duration - ${seconds}) < 0.5`, 30_000);
    const duration = await page.evaluate<number>("window.__veloraTest.surfaceVideo().duration");
    if (expected === "estimate") expect(Math.abs(duration - seconds)).toBeLessThan(0.05 * seconds);
    else expect(duration).toBeCloseTo(seconds, 0);
    if (seek) {
      const target = 0.75 * duration;
      const before = await page.evaluate<number>("window.__veloraTest.surfaceVideo().currentTime");
      await page.evaluate(`(() => { window.__veloraTest.surfaceVideo().currentTime = ${target}; return true; })()`);
      // Without ranges the seek goes only as far as the download, and the film plays on from there.
      const past = expected === "estimate" ? before : target + 1;
      const asked = media.requests.filter((r) => r.path === path).length;
      await page.waitFor(`(() => { const v = window.__veloraTest.surfaceVideo(); return !v.seeking && v.currentTime > ${past}; })()`, 30_000);
      expect(await pictureAdvances(page)).toBe(true);
      // The demuxer's search for a key frame steps back 37,600 bytes at a
      // time; a request a step made such a seek some two hundred requests.
      expect(media.requests.filter((r) => r.path === path).length - asked).toBeLessThan(20);
    }
    expect(await page.evaluate("!!document.querySelector('[data-player-error]')")).toBe(false);
    const starts = media.requests.filter((r) => r.path === path).map((r) => (typeof r.headers.range === "string" ? Number(/^bytes=(\d+)-/.exec(r.headers.range)?.[1]) : 0));
    // A server that ignores ranges is asked from the film's start alone (a
    // range from further on would get the whole film again); with ranges
    // the film's end (its last two megabytes, where the demuxer looks for
    // the duration) is read in one piece, not step by step.
    if ([FILM_PATHS.plain, FILM_PATHS.fastPlain, FILM_PATHS.fastPlainMp4, FILM_PATHS.plainMkv].includes(path)) expect(new Set(starts)).toEqual(new Set([0]));
    else if (path.endsWith(".ts")) expect(new Set(starts.filter((start) => start >= film.tsBytes - TAIL_SEARCH_BYTES)).size).toBe(1);
    // Nothing of the film is left connected once the player closes.
    await key(program, "BackSpace");
    await page.waitFor("document.querySelector('[data-route=home]') && !document.querySelector('[data-player]')", 15_000);
    await expect.poll(() => media.openRequests().filter((r) => r.path === path).length, { timeout: 10_000 }).toBe(0);
  }, 180_000);

  it("lists a TS channel's two audio languages, switches them, and plays on past its DVB subtitles", async () => {
    const { program, page } = await homeScreen();
    await openPlayerFromKey(program, page, { url: `${media.origin}/live/u/p/tracks.ts`, title: "Two languages", live: true });
    await page.waitFor("window.__veloraTest.surfaceVideo().currentTime > 1", 30_000);
    // The display's hint names the audio choice; bitmap subtitles never reach the page.
    await key(program, "Right");
    await page.waitFor("document.querySelector('[data-osd-hints]')?.textContent.includes('Audio track')", 10_000);
    expect(await page.evaluate("document.querySelector('[data-osd-hints]').textContent.includes('Subtitles')")).toBe(false);

    // The green key (its key code, as a TV remote sends it) opens the audio choice.
    await page.evaluate("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'ColorF1Green', keyCode: 404, bubbles: true }))");
    await page.waitFor("document.querySelectorAll('[role=dialog] [role=option]').length === 2", 10_000);
    const options = () =>
      page.evaluate<[string, string][]>("[...document.querySelectorAll('[role=dialog] [role=option]')].map((o) => [o.getAttribute('aria-label'), o.getAttribute('aria-selected')])");
    expect(await options()).toEqual([
      ["Română", "true"],
      ["English", "false"],
    ]);
    await page.waitFor("document.activeElement?.getAttribute('role') === 'option'", 10_000);
    await key(program, "Down");
    await key(program, "Return");
    await page.waitFor("!document.querySelector('[role=dialog]')", 10_000);
    expect(await page.evaluate("[...window.__veloraTest.surfaceVideo().audioTracks].map((t) => t.enabled)")).toEqual([false, true]);
    expect(await pictureAdvances(page)).toBe(true);
  }, 120_000);

  it.each([
    // label, path on the media server, message of the error view (empty: the ended stream's own)
    ["refused (403)", "/live/u/p/forbidden.ts", "playback"],
    ["missing (404)", "/media/missing.ts", "playback"],
    ["never answered", MEDIA_PATHS.silentTs, "stream indisponibil"],
    ["ended", "/live/u/p/end.ts", ""],
  ])("shows a TS stream %s with the spinner and then the error view, once each, and leaves nothing connected", async (_label, path, message) => {
    const { program, page } = await homeScreen();
    // Counts how often each overlay comes, from before the player opens.
    await page.evaluate(`(() => {
      const seen = (window.__e2eSeen = { spinner: 0, error: 0 });
      let spinner = false, error = false;
      new MutationObserver(() => {
        const s = !!document.querySelector("[data-player] [role=status]");
        const e = !!document.querySelector("[data-player-error]");
        if (s && !spinner) seen.spinner += 1;
        if (e && !error) seen.error += 1;
        [spinner, error] = [s, e];
      }).observe(document.body, { childList: true, subtree: true });
      return true;
    })()`);
    const url = media.origin + path;
    await openPlayerFromKey(program, page, { url, title: "Test stream", live: true });
    // The source's own wait, and the slowest of them: the one that never answers.
    await page.waitFor("document.querySelector('[data-player-error]')", 60_000);
    const text = await page.evaluate<string>("document.querySelector('[data-player-error]').textContent");
    if (message === "") expect(text).toContain("No picture from this channel");
    else if (message === "playback") expect(text).toContain("Playback error");
    else expect(text).toContain(message);
    // Nothing more comes while the viewer reads it.
    await new Promise((r) => setTimeout(r, 3_000));
    expect(await page.evaluate("window.__e2eSeen")).toEqual({ spinner: 1, error: 1 });

    await key(program, "BackSpace");
    await page.waitFor("document.querySelector('[data-route=home]') && !document.querySelector('[data-player]')", 15_000);
    const stream = new URL(url).pathname;
    await expect.poll(() => media.openRequests().filter((r) => r.path === stream).length, { timeout: 10_000 }).toBe(0);
  }, 120_000);
});
