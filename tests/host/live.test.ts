import { describe, expect, it } from "vitest";
import { DEMO_PLAYLIST } from "../fixtures/sample/services";
import type { Program } from "../support/program";
import { displaySession, sampleServicesSession } from "../support/session";

// Live TV in the real program against the sample services, on the line the
// run command attaches: remote keys from X through the groups, the muted
// preview playing in the webview, OK to the full-window player and Back to
// the same channel row.
describe("Live TV in the real program", () => {
  const session = displaySession("1920x1080");
  const sample = sampleServicesSession();

  const keys = (p: Program, ...names: string[]) => p.pressKeys(names, 150);

  // The shared video element, playing the given channel's stream and past its first half second.
  const playing = (streamId: number) =>
    `(() => { const v = document.querySelector('video'); const t = window.__veloraTest; const url = t ? t.currentStreamUrl() : (v && (v.currentSrc || v.src)) || ''; return !!v && v.currentTime > 0.5 && /\\/live\\/demo\\/parola\\/${streamId}\\.(ts|m3u8)$/.test(url); })()`;

  it("moves through the groups, previews a channel, plays it full screen and comes back to its row", async () => {
    sample.services.attach([DEMO_PLAYLIST]);
    const p = session.launch(sample.services.env);
    await p.start();
    const page = await p.page();
    await page.waitFor("document.querySelector('[data-route=home]')", 60_000);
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
    await page.waitFor(
      "(() => { const v = document.querySelector('video'); const r = v.parentElement.getBoundingClientRect(); return Math.abs(r.left) <= 1 && Math.abs(r.top) <= 1 && Math.abs(r.width - window.innerWidth) <= 1 && Math.abs(r.height - window.innerHeight) <= 1 && !v.muted; })()",
      30_000,
    );
    await page.waitFor(playing(7006), 60_000);

    await keys(p, "BackSpace");
    await page.waitFor("!document.querySelector('[data-player]')", 30_000);
    await page.waitForFocus("2. RO: Arena Sport 2");
    expect(await page.peek<string>("document.querySelector('[data-heading]').textContent")).toBe("Sport Plus");
  }, 240_000);
});
