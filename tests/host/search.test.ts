import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { en } from "../../src/core/i18n/en";
import { send, text } from "../fixtures/lib/replies";
import { startServer, type FixtureServer } from "../fixtures/lib/server";
import { newsName, newsPlaylist } from "../fixtures/sample/newsPlaylist";
import { displaySession, sampleServicesSession } from "../support/session";

// Search in the real program against the sample services, on an M3U line
// long enough that most results lie below the first screenful: the result
// opened far down the list has the focus again after the player.
const CHANNELS = 120;
const LIST_HOST = "198.51.100.20";
/** Far below what the results box shows at once. */
const OPENED = 40;

describe("Search in the real program", () => {
  const session = displaySession("1920x1080");
  const sample = sampleServicesSession();
  let lists: FixtureServer;

  beforeAll(async () => {
    const body = newsPlaylist(CHANNELS);
    lists = await startServer([{ method: "GET", path: "/news.m3u", handler: (_req, res) => send(res, text(200, body, "audio/x-mpegurl")) }], { host: LIST_HOST });
  });
  afterAll(async () => {
    await lists?.close();
  });

  it("gives the focus back to a result opened far down the list", async () => {
    sample.services.attach([{ id: 1, name: "Știri", url: `${lists.origin}/news.m3u`, type: "m3u" }]);
    const p = session.launch(sample.services.env);
    await p.start();
    const page = await p.page();
    await page.waitFor("document.querySelector('[data-route=home]')", 60_000);
    await page.waitForFocus(en.tile_live);
    await page.evaluate(`(document.querySelector('[role=button][aria-label=${JSON.stringify(en.tile_search)}]').click(), true)`);
    await page.waitFor("document.querySelector('[data-route=search]')", 30_000);

    await page.evaluate(`(["N", "E", "W", "S"].forEach((k) => document.querySelector('[data-kb-key="' + k + '"]').click()), true)`);
    await page.waitFor("document.querySelector('[data-list=results] [data-result]')", 60_000);
    await page.evaluate("(document.querySelector('[data-result][data-index=\"0\"]').focus(), true)");
    await p.pressKeys(Array<string>(OPENED).fill("Down"), 60);
    await page.waitFor(`document.activeElement?.getAttribute("data-index") === "${OPENED}"`, 30_000);
    const opened = await page.focusedLabel();
    expect(opened).toBe(`${newsName(OPENED + 1)}, ${en.tile_live}`);

    await p.pressKeys(["Return"]);
    await page.waitFor("document.querySelector('[data-player]')", 30_000);
    await p.pressKeys(["BackSpace"]);
    await page.waitFor("!document.querySelector('[data-player]') && document.querySelector('[data-route=search]')", 30_000);
    await page.waitForFocus(opened);
    // and the list is scrolled to show it
    const shown = `(() => {
      const row = document.activeElement.getBoundingClientRect();
      const list = document.querySelector("[data-list=results]").getBoundingClientRect();
      return row.top >= list.top && row.bottom <= list.bottom;
    })()`;
    expect(await page.peek<boolean>(shown)).toBe(true);
  }, 180_000);
});
