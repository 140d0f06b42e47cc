// The settings screen of the whole page (index.html and src/main.tsx) in a
// real browser at 1920×1080, against the fixture portal and Xtream panel.
// The page's origin counts as a secure one, as the program's own scheme
// does, so the PIN is hashed with the platform's digest.
import { mkdir } from "node:fs/promises";
import { resolve } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { DEFAULT_PIN_FALLBACK } from "../../src/core/net/constants";
import type { FixturePlaylist } from "../fixtures/portal/server";
import { startPanel, type Panel } from "../fixtures/xtream/server";
import { startApp, xtreamPlaylist, type App } from "../support/appSession";
import { waitForFocus as waitForFocusIn } from "../support/focus";
import { launchBrowser, type TestBrowser } from "../support/browser";
import { ARTIFACTS_DIR } from "../support/program";

const APP_KEY = "vlr_settings_0a1b2c3d4e5f";
// The build is given no default PIN of its own.
const DEFAULT_PIN = DEFAULT_PIN_FALLBACK;
const NEW_PIN = "2580";

let app: App<Panel>;
let page: Page;

beforeAll(async () => {
  app = await startApp({
    appKey: APP_KEY,
    panel: (origin) => startPanel({ corsOrigin: origin }),
    browserArgs: (origin) => [`--unsafely-treat-insecure-origin-as-secure=${origin}`],
  });
  await mkdir(ARTIFACTS_DIR, { recursive: true });
});

afterAll(() => app?.close());

afterEach(() => app?.closePages());

async function openApp(on: TestBrowser = app.browser, line: FixturePlaylist = xtreamPlaylist(app.panel)): Promise<void> {
  ({ page } = await app.open({ playlists: [line], browser: on }));
}

/** From home to a section of Settings: the Settings tile, then the section's tab. */
async function openSection(tab: string, firstRow: string | null): Promise<void> {
  await page.getByRole("button", { name: "Settings", exact: true }).click();
  // A pointer left over the page would take the focus to whatever is drawn under it.
  await page.mouse.move(1, 1);
  await page.locator("[data-route=settings]").waitFor();
  await waitForFocus("Player settings");
  const tabs = ["General info", "Player settings", "Language", "Parental control", "Hide groups", "Storage", "Playlists", "Contact"];
  // With the remote: down the tab list, OK on the tab.
  const steps = tabs.indexOf(tab) - tabs.indexOf("Player settings");
  for (let i = 0; i < Math.abs(steps); i++) await page.keyboard.press(steps > 0 ? "ArrowDown" : "ArrowUp");
  await waitForFocus(tab);
  await page.keyboard.press("Enter");
  await page.locator(`[data-route=settings][data-section]`).waitFor();
  if (firstRow !== null) await waitForFocus(firstRow);
}

const dialog = () => page.locator("[role=dialog]");
const toastSaid = (kind: string, text: string) => page.locator(`[data-toast=${kind}]`, { hasText: text }).last().waitFor();
const groupRows = () => page.locator("[data-settings-row^='group:']").evaluateAll((els) => els.map((e) => e.getAttribute("aria-label")));
const categoryRequests = () => app.panel.requests.filter((r) => r.path === "/player_api.php" && r.query.get("action") === "get_live_categories").length;

async function typePin(pin: string): Promise<void> {
  await page.locator("[role=dialog] [data-pin-key='1']").waitFor();
  await page.keyboard.type(pin);
}

const waitForFocus = (name: string | RegExp) => waitForFocusIn(page, name);

describe("Settings in a browser", () => {
  it("changes the PIN after the current one and the new one twice; the new PIN then guards parental control", async () => {
    await openApp();
    await openSection("Parental control", "Parental control: On");
    await page.getByText(`still uses the default PIN (${DEFAULT_PIN})`).waitFor();
    await page.screenshot({ path: resolve(ARTIFACTS_DIR, "settings-parental.png") });
    await page.keyboard.press("ArrowDown");
    await waitForFocus("Change PIN");
    await page.keyboard.press("Enter");
    await dialog().getByText("Enter PIN").waitFor();
    await typePin(DEFAULT_PIN);
    await dialog().getByText("Enter new PIN").waitFor();
    await typePin(NEW_PIN);
    await dialog().getByText("Enter the new PIN again").waitFor();
    await typePin("2581");
    // a typo starts over
    await dialog().getByText("The two PINs differ. Start again.").waitFor();
    await typePin(NEW_PIN);
    await dialog().getByText("Enter the new PIN again").waitFor();
    await typePin(NEW_PIN);
    await toastSaid("success", "Change PIN");
    await dialog().waitFor({ state: "detached" });
    await waitForFocus("Change PIN");
    expect(await page.getByText("still uses the default PIN").count()).toBe(0);

    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("Enter");
    await typePin(DEFAULT_PIN);
    await dialog().getByText("Wrong PIN").waitFor();
    await typePin(NEW_PIN);
    await toastSaid("info", "Parental control: Off");
    await waitForFocus("Parental control: Off");
    const stored = JSON.parse((await page.evaluate(() => localStorage.getItem("parental"))) ?? "{}");
    expect(stored).toMatchObject({ enabled: false, salt: expect.stringMatching(/^[0-9a-f]{32}$/), pinHash: expect.stringMatching(/^[0-9a-f]{64}$/) });
  });

  it("on a page that cannot hash, says the new PIN was not saved and keeps the old one", async () => {
    // A plain origin without the secure-context grant: no platform digest.
    const plain = await launchBrowser();
    try {
      await openApp(plain);
      await openSection("Parental control", "Parental control: On");
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("Enter");
      await typePin(DEFAULT_PIN);
      await typePin(NEW_PIN);
      await typePin(NEW_PIN);
      await toastSaid("error", "The new PIN could not be saved. The old PIN still applies.");
      expect(await page.locator("[data-toast=success]", { hasText: "Change PIN" }).count()).toBe(0);
      await page.getByText(`still uses the default PIN (${DEFAULT_PIN})`).waitFor();
      await page.close();
    } finally {
      await plain.close();
    }
  });

  it("hides a group, which Live TV then leaves out", async () => {
    await openApp();
    await openSection("Hide groups", "Știri: Visible");
    await page.keyboard.press("ArrowDown");
    await waitForFocus("Sport: Visible");
    await page.keyboard.press("Enter");
    await waitForFocus("Sport: Hidden");
    await page.keyboard.press("Backspace");
    await page.locator("[data-route=home]").waitFor();
    await page.getByRole("button", { name: "Live TV", exact: true }).click();
    await page.locator("[data-list=groups] [data-group]").first().waitFor();
    const groups = await page.locator("[data-list=groups] [data-group]").evaluateAll((els) => els.map((e) => e.getAttribute("aria-label") ?? ""));
    expect(groups.some((g) => g.startsWith("Știri"))).toBe(true);
    expect(groups.filter((g) => g.startsWith("Sport"))).toEqual([]);
  });

  it("shows all hidden groups after a confirmation, or after the PIN once an adult group is among them", async () => {
    await openApp();
    await openSection("Hide groups", "Știri: Visible");
    for (const name of ["Știri: Visible", "Sport: Visible"]) await page.getByRole("button", { name, exact: true }).click();
    await page.getByRole("button", { name: "Show all groups: 2", exact: true }).click();
    await dialog().getByText("Show all 2 hidden groups again?").waitFor();
    await waitForFocus("Cancel");
    await page.keyboard.press("ArrowRight");
    await page.keyboard.press("Enter");
    await toastSaid("success", "Show all groups");
    await expect.poll(groupRows).toEqual(["Știri: Visible", "Sport: Visible", "Cinéma & Séries: Visible", "XXX Adult 18: Visible", "Group 5: Visible", "2024: Visible"]);

    for (const name of ["Sport: Visible", "XXX Adult 18: Visible"]) await page.getByRole("button", { name, exact: true }).click();
    await page.getByRole("button", { name: "Show all groups: 🔒 2", exact: true }).click();
    await dialog().getByText("Enter the parental PIN to show this group").waitFor();
    await typePin(DEFAULT_PIN);
    await toastSaid("success", "Show all groups");
    await expect.poll(groupRows).toEqual(["Știri: Visible", "Sport: Visible", "Cinéma & Séries: Visible", "XXX Adult 18: Visible", "Group 5: Visible", "2024: Visible"]);
  });

  it("walks a long group list with the arrow keys, drawing only the rows near the view", async () => {
    const many = await startPanel({
      corsOrigin: app.pages.origin,
      data: { liveCategories: Array.from({ length: 300 }, (_, i) => ({ category_id: String(i + 1), category_name: `Grupa ${i + 1}` })), liveStreams: [] },
    });
    try {
      await openApp(app.browser, xtreamPlaylist(many, { id: 2, name: "Multe", user: "multe" }));
      await openSection("Hide groups", "Grupa 1: Visible");
      for (let i = 0; i < 40; i++) await page.keyboard.press("ArrowDown");
      await waitForFocus("Grupa 41: Visible");
      const drawn = await page.locator("[data-settings-row^='group:']").count();
      expect(drawn).toBeLessThan(40);
      // The focused row is inside the list's view.
      const row = await page.locator("[data-settings-row='group:41']").boundingBox();
      const box = await page.locator("[data-list=settings-groups]").boundingBox();
      expect(row && box && row.y >= box.y && row.y + row.height <= box.y + box.height).toBe(true);
      await page.keyboard.press("Enter");
      await waitForFocus("Grupa 41: Hidden");
    } finally {
      await many.close();
    }
  });

  it("clears the cache, so the panel is asked for its lists again", async () => {
    await openApp();
    await openSection("Hide groups", "Știri: Visible");
    const asked = categoryRequests();
    // Shown again from memory: no new request.
    await page.getByRole("tab", { name: "Storage" }).click();
    await page.getByRole("tab", { name: "Hide groups" }).click();
    await page.getByRole("button", { name: "Știri: Visible", exact: true }).waitFor();
    expect(categoryRequests()).toBe(asked);

    await page.getByRole("tab", { name: "Storage" }).click();
    await page.getByRole("button", { name: "Clear cache", exact: true }).click();
    await toastSaid("success", "Cache cleared");
    await page.getByRole("tab", { name: "Hide groups" }).click();
    await page.getByRole("button", { name: "Știri: Visible", exact: true }).waitFor();
    expect(categoryRequests()).toBe(asked + 1);
  });
});
