// The full-window player in the real program: opened over the home screen
// through the test build's hook, playing real streams in the webview, closed
// with the remote's Back or Exit from X, with the focus back on the home
// tile that had it.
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
import { MEDIA_PATHS, startMediaServer, type MediaServer } from "../fixtures/media/server";
import { startPortal, type Portal } from "../fixtures/portal/server";
import type { Inspector } from "../support/inspector";
import type { Program } from "../support/program";
import { displaySession } from "../support/session";

const PAGE_ORIGIN = "velora://localhost";
const MEDIA_HOST = "203.0.113.10";
const PORTAL_PROXY_HOST = "198.51.100.20";
// The tile focused before the player opens: not the one the home screen focuses by itself.
const TILE = "Favorites";

describe("the player over the home screen in the real program", () => {
  const session = displaySession("1920x1080");
  let media: MediaServer;
  let portal: Portal;

  beforeAll(async () => {
    media = await startMediaServer({ host: MEDIA_HOST, corsOrigin: PAGE_ORIGIN });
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

    // Opened from a key press, as OK on a row opens the player.
    const url = media.origin + path;
    await page.evaluate(`window.addEventListener("keydown", (e) => {
      if (e.key === "F9") window.__e2eOpened = window.__veloraTest.openPlayer(${JSON.stringify({ url, title: "Test stream", live })});
    }, { once: true })`);
    await key(program, "F9");
    await page.waitFor("window.__e2eOpened === true");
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
});
