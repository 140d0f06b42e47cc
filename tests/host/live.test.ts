import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { send, text } from "../fixtures/lib/replies";
import { startServer, type FixtureServer } from "../fixtures/lib/server";
import { DEMO_MPEG2_STREAM, DEMO_TRACKS_STREAM } from "../fixtures/sample/demoLive";
import { newsName, newsPlaylist, newsStream } from "../fixtures/sample/newsPlaylist";
import { DEMO_PLAYLIST } from "../fixtures/sample/services";
import type { Inspector } from "../support/inspector";
import { pictureAdvances } from "../support/player";
import type { Program } from "../support/program";
import { displaySession, sampleServicesSession } from "../support/session";

// Live TV in the real program against the sample services, on the line the
// run command attaches: remote keys from X through the groups, the muted
// preview playing in the webview, OK to the full-window player and Back to
// the same channel row. The sample panel sends no CORS headers, as IPTV
// servers do not: its MPEG-TS plays all the same, from an Xtream line in TS
// and from an M3U line of .ts addresses.
describe("Live TV in the real program", () => {
  const session = displaySession("1920x1080");
  const sample = sampleServicesSession();

  const keys = (p: Program, ...names: string[]) => p.pressKeys(names, 150);

  const FULL_WINDOW =
    "(() => { const v = document.querySelector('video'); const r = v.parentElement.getBoundingClientRect(); return Math.abs(r.left) <= 1 && Math.abs(r.top) <= 1 && Math.abs(r.width - window.innerWidth) <= 1 && Math.abs(r.height - window.innerHeight) <= 1 && !v.muted; })()";

  // The shared video element, playing the given channel's stream and past its first half second.
  const playing = (streamId: number) =>
    `(() => { const v = document.querySelector('video'); const t = window.__veloraTest; const url = t ? t.currentStreamUrl() : (v && (v.currentSrc || v.src)) || ''; return !!v && v.currentTime > 0.5 && /\\/live\\/demo\\/parola\\/${streamId}\\.(ts|m3u8)$/.test(url); })()`;

  // The program on the home screen of the line the run command attaches.
  async function homeOnDemoLine(): Promise<{ p: Program; page: Inspector }> {
    sample.services.attach([DEMO_PLAYLIST]);
    const p = session.launch(sample.services.env);
    await p.start();
    const page = await p.page();
    await page.waitFor("document.querySelector('[data-route=home]')", 60_000);
    return { p, page };
  }

  it("moves through the groups, previews a channel, plays it full screen and comes back to its row", async () => {
    const { p, page } = await homeOnDemoLine();
    await page.waitForFocus("Live TV");

    await keys(p, "Return");
    await page.waitFor("document.querySelector('[data-route=live] [data-list=channels] [data-ch]')", 60_000);
    await page.waitForFocus("Știri, 2 channels");
    await keys(p, "Down");
    await page.waitForFocus("Sport, 2 channels");
    await keys(p, "Down", "Down");
    await page.waitForFocus("XXX Adult 18, 1 channels, locked, PIN required");
    await keys(p, "Down", "Down", "Down");
    await page.waitForFocus("Sport Plus, 4 channels");
    await keys(p, "Return");
    await page.waitForFocus("1. RO: Arena Sport 1");
    expect(await page.peek<string>("document.querySelector('[data-heading]').textContent")).toBe("Sport Plus");
    await keys(p, "Down");
    await page.waitForFocus("2. RO: Arena Sport 2");

    // the muted preview of the selected channel
    await page.waitFor(playing(7006), 60_000);
    expect(await page.peek<boolean>("document.querySelector('video').muted")).toBe(true);
    await page.waitFor("[...document.querySelectorAll('[data-list=channels] img')].some((i) => i.complete && i.naturalWidth > 0)", 30_000);

    await keys(p, "Return");
    await page.waitFor("document.querySelector('[data-player]')", 30_000);
    // full window (the box is placed on whole pixels of a zoomed page), with sound
    await page.waitFor(FULL_WINDOW, 30_000);
    await page.waitFor(playing(7006), 60_000);

    await keys(p, "BackSpace");
    await page.waitFor("!document.querySelector('[data-player]')", 30_000);
    await page.waitForFocus("2. RO: Arena Sport 2");
    expect(await page.peek<string>("document.querySelector('[data-heading]').textContent")).toBe("Sport Plus");
  }, 240_000);

  it("plays an Xtream line in TS: the SD channel's MPEG-2 and the bilingual channel, in the preview and full window", async () => {
    const { p, page } = await homeOnDemoLine();
    // Live addresses in TS, as the Settings screen's stream format stores it; the page reads it when it starts.
    // Sent, not evaluated: the answer would come from a page that is gone.
    await page.send("Runtime.evaluate", {
      expression: `const prefs = JSON.parse(localStorage.getItem('playback_prefs') || '{}');
        localStorage.setItem('playback_prefs', JSON.stringify({ ...prefs, streamFormat: 'ts' }));
        window.__e2eOldPage = true;
        setTimeout(() => location.reload(), 0); 0`,
    });
    await page.waitFor("!window.__e2eOldPage && document.readyState === 'complete' && !!document.querySelector('[data-route=home]')", 60_000);
    await page.waitForFocus("Live TV");
    await keys(p, "Return");
    await page.waitFor("document.querySelector('[data-route=live] [data-list=groups] [aria-label^=\"Regional,\"]')", 60_000);
    await page.evaluate("(document.querySelector('[data-route=live] [data-list=groups] [aria-label^=\"Regional,\"]').focus(), true)");
    await page.waitForFocus("Regional, 2 channels");
    await keys(p, "Return");
    await page.waitForFocus("1. RO: Arcada SD");

    // MPEG-2 video and MP2 audio, muted in the preview
    await page.waitFor(playing(DEMO_MPEG2_STREAM), 60_000);
    expect(await page.peek<string>("window.__veloraTest.currentStreamUrl()")).toMatch(/\.ts$/);
    expect(await page.peek<number>("document.querySelector('video').videoWidth")).toBe(720);
    expect(await pictureAdvances(page)).toBe(true);

    await keys(p, "Return");
    await page.waitFor(`document.querySelector('[data-player]') && ${FULL_WINDOW}`, 30_000);
    expect(await pictureAdvances(page)).toBe(true);
    // the next channel, in two languages with DVB subtitles
    await keys(p, "Down");
    await page.waitFor(playing(DEMO_TRACKS_STREAM), 60_000);
    expect(await pictureAdvances(page)).toBe(true);
    expect(await page.peek<number>("document.querySelector('video').audioTracks.length")).toBe(2);

    await keys(p, "BackSpace");
    await page.waitFor("!document.querySelector('[data-player]')", 30_000);
    await page.waitForFocus("2. RO: Punte Info");
  }, 240_000);

  describe("on a line longer than the column shows", () => {
    const CHANNELS = 120;
    let lists: FixtureServer;
    beforeAll(async () => {
      const body = newsPlaylist(CHANNELS);
      lists = await startServer([{ method: "GET", path: "/news.m3u", handler: (_req, res) => send(res, text(200, body, "audio/x-mpegurl")) }], { host: "198.51.100.20" });
    });
    afterAll(async () => {
      await lists?.close();
    });

    it("follows a held Down key row by row, keeps the focused row in view and points the preview at the channel it rests on", async () => {
      sample.services.attach([{ id: 1, name: "Știri", url: `${lists.origin}/news.m3u`, type: "m3u" }]);
      const p = session.launch(sample.services.env);
      await p.start();
      const page = await p.page();
      await page.waitFor("document.querySelector('[data-route=home]')", 60_000);
      await page.waitForFocus("Live TV");
      await keys(p, "Return");
      await page.waitFor("document.querySelector('[data-route=live] [data-list=channels] [data-ch]')", 60_000);
      await page.evaluate("(document.querySelector('[data-list=channels] [data-index=\"0\"]').focus(), true)");
      await page.waitForFocus(`1. ${newsName(1)}`);

      // as fast as a held key repeats, then back up a few
      await p.pressKeys(Array<string>(40).fill("Down"), 40);
      await page.waitForFocus(`41. ${newsName(41)}`);
      await keys(p, "Up", "Up", "Up");
      await page.waitForFocus(`38. ${newsName(38)}`);

      const view = await page.peek<{ inView: boolean; selected: string[] }>(`(() => {
        const row = document.activeElement.getBoundingClientRect();
        const list = document.querySelector("[data-list=channels]").getBoundingClientRect();
        const selected = [...document.querySelectorAll("[data-list=channels] [aria-selected=true]")].map((r) => r.getAttribute("data-index"));
        return { inView: row.top >= list.top && row.bottom <= list.bottom, selected };
      })()`);
      expect(view).toEqual({ inView: true, selected: ["37"] });
      // the preview goes to the channel the key rested on, and plays its TS
      await page.waitFor(`/\\/live\\/demo\\/parola\\/${newsStream(38)}\\.ts$/.test(window.__veloraTest.currentStreamUrl())`, 30_000);
      await page.waitFor(playing(newsStream(38)), 60_000);
      expect(await pictureAdvances(page)).toBe(true);
      // and so does the full-window player
      await keys(p, "Return");
      await page.waitFor(`document.querySelector('[data-player]') && ${FULL_WINDOW}`, 30_000);
      await page.waitFor(playing(newsStream(38)), 60_000);
      expect(await pictureAdvances(page)).toBe(true);
    }, 180_000);
  });
});
