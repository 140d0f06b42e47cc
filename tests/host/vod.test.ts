import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { DEMO_PLAYLIST, startSampleServices, type SampleServices } from "../fixtures/sample/services";
import type { Inspector } from "../support/inspector";
import type { Program } from "../support/program";
import { displaySession } from "../support/session";

// Films in the real program against the sample services, on the line the
// run command attaches: its films carry posters, play real media through the
// webview, and Back from the player lands on the poster that was opened.
describe("Movies in the real program", () => {
  const session = displaySession("1920x1080");
  let services: SampleServices;
  // Another suite may hold the services; waiting for it is part of the set-up.
  beforeAll(async () => {
    services = await startSampleServices();
  }, 600_000);
  afterAll(async () => {
    await services?.close();
  });

  const keys = (p: Program, ...names: string[]) => p.pressKeys(names, 120);

  const focused = (page: Inspector) =>
    page.peek<string>("(() => { const e = document.activeElement; return e ? (e.getAttribute('data-poster') ?? e.getAttribute('data-cat') ?? e.textContent ?? '') : ''; })()");

  async function focusOn(page: Inspector, want: string): Promise<void> {
    try {
      await page.waitFor(`(() => { const e = document.activeElement; return e && (e.getAttribute('data-poster') === ${JSON.stringify(want)} || e.getAttribute('data-cat') === ${JSON.stringify(want)} || e.textContent === ${JSON.stringify(want)}); })()`, 30_000);
    } catch (err) {
      throw new Error(`the focus never reached ${want}; it is on ${JSON.stringify(await focused(page))}`, { cause: err });
    }
  }

  it("opens a film's details, plays it and returns to its poster on Back", async () => {
    services.attach([DEMO_PLAYLIST]);
    const p = session.launch(services.env);
    await p.start();
    const page = await p.page();
    await page.waitFor("document.querySelector('[data-route=home]')", 60_000);
    await focusOn(page, "Live TV");

    await keys(p, "Right", "Return");
    await page.waitFor("document.querySelector('[data-route=movies] [data-poster]')", 30_000);
    await focusOn(page, "10");
    // every demo title has a poster, drawn by the sample panel
    await page.waitFor("[...document.querySelectorAll('[data-poster] img')].some((i) => i.complete && i.naturalWidth > 0)", 30_000);

    await keys(p, "Right", "Right");
    await focusOn(page, "1002");
    await keys(p, "Return");
    await page.waitFor("document.querySelector('[role=dialog] h1')?.textContent === 'RO: Căldura 🔥'", 30_000);
    await focusOn(page, "▶ Play");
    await keys(p, "Return");
    await page.waitFor("document.querySelector('[data-player]')", 30_000);
    await page.waitFor("(() => { const v = document.querySelector('video'); return v && v.currentTime > 0.5 && (v.currentSrc || v.src).endsWith('/movie/demo/parola/1002.mp4'); })()", 60_000);

    await keys(p, "BackSpace");
    await page.waitFor("!document.querySelector('[data-player]')", 30_000);
    await focusOn(page, "1002");
    expect(await page.peek<string>("document.querySelector('[data-category]')?.getAttribute('data-category')")).toBe("10");
  }, 180_000);
});
