// Real media in the real program: the engine the desktop webview picks for
// each kind of stream, driven through the test build's hook on the page.
// The media server listens on a documentation address, as the page's guard
// refuses loopback, and sends no CORS headers, as IPTV servers do not.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { MEDIA_PATHS, startMediaServer, type MediaServer } from "../fixtures/media/server";
import type { Inspector } from "../support/inspector";
import { displaySession } from "../support/session";

describe("playback in the real program", () => {
  const session = displaySession("1920x1080");
  let media: MediaServer;

  beforeAll(async () => {
    media = await startMediaServer({ host: "203.0.113.10" });
  });
  afterAll(async () => {
    await media?.close();
  });

  async function openPage(): Promise<Inspector> {
    const p = session.launch();
    await p.start();
    const page = await p.page();
    const hooked = await page.evaluate<boolean>("typeof window.__veloraTest === 'object'");
    if (!hooked) throw new Error("the bundle carries no test hook: build the front end with VITE_E2E_HOOKS=1");
    return page;
  }

  // Starts `url` on the shared surface over a slot of our own; errors and the
  // engine plan are kept on the page for the checks below.
  function start(page: Inspector, url: string) {
    return page.evaluate<{ choice: string; url: string; kind: string }>(`(() => {
      const t = window.__veloraTest;
      let slot = document.getElementById("e2e-slot");
      if (!slot) {
        slot = document.createElement("div");
        slot.id = "e2e-slot";
        slot.style.cssText = "position:fixed;left:0;top:0;width:640px;height:360px";
        document.body.appendChild(slot);
      }
      window.__e2eErrors = [];
      const video = t.claimSurface("e2e", slot, { muted: true });
      const plan = t.planEngine(video, ${JSON.stringify(url)});
      const handle = t.playStream(${JSON.stringify(url)}, (m) => window.__e2eErrors.push(m));
      window.__e2eHandle = handle;
      return { choice: plan.choice, url: plan.url, kind: handle ? handle.kind : "" };
    })()`);
  }

  const position = (page: Inspector) => page.evaluate<number>("window.__e2eHandle.position().position");

  async function waitForPosition(page: Inspector, seconds: number, what: string): Promise<void> {
    try {
      await page.waitFor(`window.__e2eHandle && window.__e2eHandle.position().position > ${seconds}`, 30_000);
    } catch {
      const state = await page.evaluate(`(() => {
        const v = window.__veloraTest.surfaceVideo();
        return { currentTime: v.currentTime, readyState: v.readyState, networkState: v.networkState,
          error: v.error && [v.error.code, v.error.message], errors: window.__e2eErrors };
      })()`);
      throw new Error(`${what} never passed ${seconds} s: ${JSON.stringify(state)}`);
    }
  }

  it("has native HLS in the webview and plays the HLS VOD on the element", async () => {
    const page = await openPage();
    expect(await page.evaluate("document.createElement('video').canPlayType('application/vnd.apple.mpegurl')")).not.toBe("");
    const url = media.origin + MEDIA_PATHS.vod;
    expect(await start(page, url)).toEqual({ choice: "nativ", url, kind: "native" });
    await waitForPosition(page, 1.5, "the HLS VOD");
    expect(await page.evaluate("window.__e2eErrors")).toEqual([]);
    expect((await page.evaluate<{ resolution: string }>("window.__e2eHandle.stats()")).resolution).toBe("320x180");
    expect(media.requests.some((r) => r.path === "/media/vod/seg1.ts")).toBe(true);
  }, 90_000);

  it.each([
    // what the channel carries, its live path, the picture's size
    ["H.264 and AAC", "/live/u/p/1.ts", "320x180"],
    ["MPEG-2 video and MP2 audio, as DVB SD channels", "/live/u/p/mpeg2.ts", "720x576"],
    ["HEVC and AC-3", "/live/u/p/hevc.ts", "320x180"],
  ])("plays live MPEG-TS in %s on the element, over one connection, its position advancing", async (_label, path, resolution) => {
    const page = await openPage();
    const url = media.origin + path;
    expect(await start(page, url)).toEqual({ choice: "nativ", url, kind: "native" });
    await waitForPosition(page, 1, "live MPEG-TS");
    const first = await position(page);
    await waitForPosition(page, first + 1, "live MPEG-TS");
    expect(await page.evaluate("window.__e2eErrors")).toEqual([]);
    expect(await page.evaluate("window.__e2eHandle.position().duration")).toBe(0);
    expect((await page.evaluate<{ resolution: string }>("window.__e2eHandle.stats()")).resolution).toBe(resolution);
    expect(media.requests.filter((r) => r.path === path)).toHaveLength(1);
  }, 90_000);
});
