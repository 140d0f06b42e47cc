import { beforeAll, describe, expect, it } from "vitest";
import { de } from "../../src/core/i18n/de";
import { en } from "../../src/core/i18n/en";
import { DEMO_PLAYLIST } from "../fixtures/sample/services";
import type { Inspector } from "../support/inspector";
import type { Program } from "../support/program";
import { displaySession, sampleServicesSession } from "../support/session";

// Settings in the real program against the sample services: the language
// and a hidden group are chosen with the remote's keys, and both hold after
// the program is started again on the same user's data.
describe("Settings in the real program", () => {
  const session = displaySession("1920x1080");
  const sample = sampleServicesSession();
  beforeAll(() => sample.services.attach([DEMO_PLAYLIST]));

  const keys = (p: Program, ...names: string[]) => p.pressKeys(names, 150);

  /** The page's own click on a home tile, as a pointer would give it. */
  const clickTile = (page: Inspector, label: string) => page.evaluate(`(document.querySelector('[role=button][aria-label=${JSON.stringify(label)}]').click(), true)`);

  async function home(p: Program): Promise<Inspector> {
    await p.start();
    const page = await p.page();
    await page.waitFor("document.querySelector('[data-route=home]')", 60_000);
    return page;
  }

  it("keeps the chosen language and a hidden group after a restart", async () => {
    const first = session.launch(sample.services.env);
    let page = await home(first);
    await page.waitForFocus(en.tile_live);
    await clickTile(page, en.tile_settings);
    await page.waitForFocus(en.settings_player);

    // The language: one tab down, OK, then down the list to Deutsch.
    await keys(first, "Down");
    await page.waitForFocus(en.label_language);
    await keys(first, "Return");
    await page.waitForFocus(`English: ✓`);
    await keys(first, "Down", "Down", "Down", "Down");
    await page.waitForFocus("Deutsch");
    await keys(first, "Return");
    await page.waitForFocus("Deutsch: ✓");
    expect(await page.peek("document.documentElement.lang")).toBe("de");
    expect(await page.peek("document.querySelector('#settings-tab-groups').getAttribute('aria-label')")).toBe(de.settings_groups);

    // A group: the groups tab, then the second group's row.
    await page.evaluate("(document.querySelector('#settings-tab-groups').focus(), true)");
    await keys(first, "Return");
    await page.waitForFocus(`Știri: ${de.groups_visible}`);
    await keys(first, "Down");
    await page.waitForFocus(`Sport: ${de.groups_visible}`);
    expect(await page.peek("document.activeElement.getAttribute('data-settings-row')")).toBe("group:2");
    await keys(first, "Return");
    await page.waitForFocus(`Sport: ${de.groups_hidden}`);
    page.evaluate("appNative.exit()").catch(() => undefined);
    expect(await first.exited).toBe(0);

    const second = session.launch(sample.services.env, first);
    page = await home(second);
    expect(await page.peek("document.documentElement.lang")).toBe("de");
    await page.waitForFocus(de.tile_live);
    await clickTile(page, de.tile_settings);
    await page.evaluate("(document.querySelector('#settings-tab-groups').click(), true)");
    await page.waitFor(`document.querySelector('[data-settings-row="group:2"]')?.getAttribute("aria-label") === ${JSON.stringify(`Sport: ${de.groups_hidden}`)}`, 30_000);

    // Live TV leaves the group out.
    await keys(second, "BackSpace");
    await page.waitFor("document.querySelector('[data-route=home]')", 30_000);
    await clickTile(page, de.tile_live);
    await page.waitFor("document.querySelector('[data-list=groups] [data-group]')", 60_000);
    // By category id: the sample panel has another group named Sport.
    const groups = await page.evaluate<string[]>("[...document.querySelectorAll('[data-list=groups] [data-group]')].map((e) => e.getAttribute('data-group') ?? '')");
    expect(groups).toContain("1");
    expect(groups).not.toContain("2");
  }, 240_000);
});
