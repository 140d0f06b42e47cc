import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { beforeAll, describe, expect, it } from "vitest";
import { de } from "../../src/core/i18n/de";
import { en } from "../../src/core/i18n/en";
import { DEMO_PLAYLIST } from "../fixtures/sample/services";
import type { Inspector } from "../support/inspector";
import { run } from "../support/process";
import { ARTIFACTS_DIR, type Program } from "../support/program";
import { displaySession, sampleServicesSession } from "../support/session";

// Settings in the real program against the sample services: the language
// and a hidden group are chosen with the remote's keys, and both hold after
// the program is started again on the same user's data.
describe("Settings in the real program", () => {
  const session = displaySession("1920x1080");
  const sample = sampleServicesSession();
  beforeAll(() => sample.services.attach([DEMO_PLAYLIST]));

  const keys = (p: Program, ...names: string[]) => p.pressKeys(names, 150);
  beforeAll(() => mkdirSync(ARTIFACTS_DIR, { recursive: true }));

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

  it("draws a focused row where it was, whole, with its ring inside the panel", async () => {
    sample.services.attach([DEMO_PLAYLIST, { ...DEMO_PLAYLIST, id: 2, name: "Small M3U", type: "m3u" }]);
    const p = session.launch(sample.services.env);
    const page = await home(p);
    await page.waitForFocus(en.tile_live);
    await clickTile(page, en.tile_settings);
    await page.waitForFocus(en.settings_player);

    // Each section's rows as first drawn, before any of them has the focus,
    // then each of the first two rows once focused by the remote's keys.
    const seen: Placement[] = [];
    const wanted: Placement[] = [];
    for (const [tab, first, second] of [
      ["playlists", "line:1", "line:2"],
      ["language", "lang:en", "lang:ro"],
    ]) {
      const drawn = await page.evaluate<Boxes>(`(async () => {
        const tab = document.getElementById("settings-tab-${tab}");
        tab.focus();
        tab.click();
        await new Promise((r) => requestAnimationFrame(() => r()));
        return (${BOXES})();
      })()`);
      for (const [row, keys] of [
        [first, []],
        [second, ["Down"]],
      ] as const) {
        if (keys.length > 0) await p.pressKeys([...keys], 150);
        await page.waitFor(`document.activeElement?.getAttribute("data-settings-row") === ${JSON.stringify(row)}`, 30_000);
        const now = await page.evaluate<Boxes>(`(async () => {
          // the focus ring's transition and the scroll that follows the focus
          await new Promise((r) => setTimeout(r, 300));
          return (${BOXES})();
        })()`);
        await run("import", ["-window", p.window, join(ARTIFACTS_DIR, `settings-focused-${row.replace(":", "-")}.png`)], { env: { DISPLAY: session.display } });
        const [left, , right] = now.rows[row];
        seen.push({ row, scrollLeft: now.scrollLeft, box: now.rows[row], inPanel: left >= now.panel[0] && right <= now.panel[1] });
        wanted.push({ row, scrollLeft: 0, box: drawn.rows[row], inPanel: true });
      }
    }
    expect(seen).toEqual(wanted);
  }, 180_000);
});

interface Placement {
  row: string;
  scrollLeft: number;
  box: number[];
  /** The row's box lies within the panel's left and right edges. */
  inPanel: boolean;
}

interface Boxes {
  scrollLeft: number;
  /** The panel's left and right edges. */
  panel: [number, number];
  /** Each row's left, top, right and bottom, by its row id. */
  rows: Record<string, [number, number, number, number]>;
}

// Boxes in the page's own pixels, read in one go.
const BOXES = `() => {
  const panel = document.getElementById("settings-panel");
  const box = panel.getBoundingClientRect();
  const rows = {};
  for (const row of panel.querySelectorAll("[data-settings-row]")) {
    const b = row.getBoundingClientRect();
    rows[row.getAttribute("data-settings-row")] = [b.left, b.top, b.right, b.bottom];
  }
  return { scrollLeft: panel.scrollLeft, panel: [box.left, box.right], rows };
}`;
