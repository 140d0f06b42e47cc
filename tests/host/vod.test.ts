import { describe, expect, it } from "vitest";
import { DEMO_PLAYLIST } from "../fixtures/sample/services";
import type { Program } from "../support/program";
import { PLAYED_STREAM } from "../support/player";
import { displaySession, sampleServicesSession } from "../support/session";

// Films in the real program against the sample services, on the line the
// run command attaches: its films carry posters, play real media through the
// webview, and Back from the player lands on the poster that was opened.
describe("Movies in the real program", () => {
  const session = displaySession("1920x1080");
  const sample = sampleServicesSession();

  const keys = (p: Program, ...names: string[]) => p.pressKeys(names, 120);

  it("opens a film's details, plays it and returns to its poster on Back", async () => {
    sample.services.attach([DEMO_PLAYLIST]);
    const p = session.launch(sample.services.env);
    await p.start();
    const page = await p.page();
    await page.waitFor("document.querySelector('[data-route=home]')", 60_000);
    await page.waitForFocus("Live TV", ["data-poster", "data-cat"]);

    await keys(p, "Right", "Return");
    await page.waitFor("document.querySelector('[data-route=movies] [data-poster]')", 30_000);
    await page.waitForFocus("10", ["data-poster", "data-cat"]);
    // every demo title has a poster, drawn by the sample panel
    await page.waitFor("[...document.querySelectorAll('[data-poster] img')].some((i) => i.complete && i.naturalWidth > 0)", 30_000);

    await keys(p, "Right", "Right");
    await page.waitForFocus("1002", ["data-poster", "data-cat"]);
    await keys(p, "Return");
    await page.waitFor("document.querySelector('[role=dialog] h1')?.textContent === 'RO: Căldura'", 30_000);
    await page.waitForFocus("▶ Play", ["data-poster", "data-cat"]);
    await keys(p, "Return");
    await page.waitFor("document.querySelector('[data-player]')", 30_000);
    await page.waitFor(`(() => { const v = document.querySelector('video'); return v && v.currentTime > 0.5 && ${PLAYED_STREAM}(v).endsWith('/movie/demo/parola/1002.mp4'); })()`, 60_000);

    await keys(p, "BackSpace");
    await page.waitFor("!document.querySelector('[data-player]')", 30_000);
    await page.waitForFocus("1002", ["data-poster", "data-cat"]);
    expect(await page.peek<string>("document.querySelector('[data-category]')?.getAttribute('data-category')")).toBe("10");
  }, 180_000);
});
