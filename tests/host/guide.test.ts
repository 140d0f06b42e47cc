import { describe, expect, it } from "vitest";
import { DEMO_PLAYLIST } from "../fixtures/sample/services";
import type { Inspector } from "../support/inspector";
import { PLAYED_STREAM } from "../support/player";
import type { Program } from "../support/program";
import { displaySession, sampleServicesSession } from "../support/session";

// The TV guide and catch-up in the real program against the sample services,
// on the line the run command attaches: both are opened from the home
// screen by keys, and each plays real media through the webview.
describe("TV guide and catch-up in the real program", () => {
  const session = displaySession("1920x1080");
  const sample = sampleServicesSession();

  const keys = (p: Program, ...names: string[]) => p.pressKeys(names, 120);

  /** Opens the home screen of a fresh program with the demo line. */
  async function home(): Promise<{ p: Program; page: Inspector }> {
    sample.services.attach([DEMO_PLAYLIST]);
    const p = session.launch(sample.services.env);
    await p.start();
    const page = await p.page();
    await page.waitFor("document.querySelector('[data-route=home]')", 60_000);
    await page.waitForFocus("Live TV");
    return { p, page };
  }

  const playing = (page: Inspector, path: string) =>
    page.waitFor(`(() => { const v = document.querySelector('video'); return !!v && v.currentTime > 0.5 && ${PLAYED_STREAM}(v).includes(${JSON.stringify(path)}); })()`, 60_000);

  it("opens the guide from home and plays the channel of a programme live; Back returns to the programme", async () => {
    const { p, page } = await home();
    // Live TV → Movies → Series → the small tiles at the right, the TV Guide at their top
    await keys(p, "Right", "Right", "Right", "Up");
    await page.waitForFocus("TV Guide");
    await keys(p, "Return");
    await page.waitFor("document.querySelector('[data-route=epg] [data-prog-sid=\"101\"]')", 30_000);
    await page.waitForFocus("All");
    // Down into the grid, onto the first channel's row
    await keys(p, "Down");
    await page.waitFor("document.activeElement?.closest('[data-row]')?.getAttribute('data-row') === '0'", 30_000);
    if (!(await page.peek<boolean>("document.activeElement?.hasAttribute('data-prog-start')"))) await keys(p, "Right");
    await page.waitFor("document.activeElement?.getAttribute('data-prog-sid') === '101'", 30_000);
    const block = await page.focusedLabel();
    await keys(p, "Return");
    await page.waitFor("document.querySelector('[data-player]')", 30_000);
    await playing(page, "/live/demo/parola/101.");

    await keys(p, "BackSpace");
    await page.waitFor("document.querySelector('[data-route=epg] [data-guide]')", 30_000);
    await page.waitForFocus(block);
  }, 180_000);

  it("opens catch-up from home and replays a past programme through the timeshift path", async () => {
    const { p, page } = await home();
    // Live TV → the Catch Up tile below it
    await keys(p, "Down");
    await page.waitForFocus("Catch Up");
    await keys(p, "Return");
    await page.waitForFocus("RO: Digi 24 HD");
    await page.waitFor("document.querySelector('[data-route=catchup] [data-replay]')", 30_000);
    await keys(p, "Right");
    await page.waitFor("document.activeElement?.hasAttribute('data-replay')", 30_000);
    const programme = await page.focusedLabel();
    const asked = sample.services.panel.requests.length;
    await keys(p, "Return");
    await page.waitFor("document.querySelector('[data-player]')", 30_000);
    await playing(page, "/timeshift/demo/parola/60/");
    const replay = sample.services.panel.requests.slice(asked).find((r) => r.path.startsWith("/timeshift/"));
    expect(replay?.path).toMatch(/^\/timeshift\/demo\/parola\/60\/\d{4}-\d{2}-\d{2}:\d{2}-00\/101\.m3u8$/);

    await keys(p, "BackSpace");
    await page.waitFor("document.querySelector('[data-route=catchup] [data-replay]')", 30_000);
    await page.waitForFocus(programme);
  }, 180_000);
});
