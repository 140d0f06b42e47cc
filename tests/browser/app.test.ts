// The whole page, built from the real entry (index.html and src/main.tsx), in
// a real browser at 1920×1080 against the fixture portal and panel: first run,
// a portal that goes away, protected playlists, the home menu and the error
// boundary.
import { mkdir, writeFile } from "node:fs/promises";
import { resolve } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import type { FixturePlaylist } from "../fixtures/portal/server";
import { startPanel, type Panel } from "../fixtures/xtream/server";
import { startApp, xtreamPlaylist, type App, type StorageSeed } from "../support/appSession";
import { focusedName as focusedNameIn, waitForFocus as waitForFocusIn } from "../support/focus";
import { ARTIFACTS_DIR } from "../support/program";

const APP_KEY = "vlr_home_0a1b2c3d4e5f6g7h";
// A playlist attached on the portal is only seen at the next 5 s poll.
const POLL_WAIT_MS = 15_000;
const SAVED_LINE_KEY = "velora_linie_aleasa";
const BREAK_CLOCK_FLAG = "break-clock";

let app: App<Panel>;
let page: Page;
let consoleLines: string[];

function m3u(id: number, name: string, pin?: string): FixturePlaylist {
  return { id, name, url: `http://lists.velora.test/${id}.m3u`, type: "m3u", pin };
}

const xtream = (id: number, name: string): FixturePlaylist => xtreamPlaylist(app.panel, { id, name });

beforeAll(async () => {
  app = await startApp({ appKey: APP_KEY, panel: (origin) => startPanel({ corsOrigin: origin }) });
  await mkdir(ARTIFACTS_DIR, { recursive: true });
});

afterAll(() => app?.close());

// Every test starts from nothing, so each one passes or fails on its own and
// can run alone: a portal that knows no device and no playlist (the page's
// address of it stays the same), and a page of its own, opened by the test,
// whose origin keeps no storage from an earlier test.
let pageOpen = false;

beforeEach(async () => {
  await app.restartPortal();
  pageOpen = false;
});

afterEach(() => app?.closePages());

/**
 * Opens the test's page; `seed` is stored before its first load, as an
 * earlier run would have left it (later loads see what the app made of it).
 */
async function openAppPage(seed: StorageSeed = {}): Promise<void> {
  ({ page } = await app.newPage({ seed }));
  pageOpen = true;
  consoleLines = [];
  page.on("console", (msg) => consoleLines.push(msg.text()));
  // A stand-in for the desktop host's bridge: records exits and fullscreen toggles.
  // Its `available` flag stays unset, so requests still go straight to the fixtures.
  await page.addInitScript(
    ([flag]) => {
      const calls: string[] = [];
      Object.assign(window, {
        __bridgeCalls: calls,
        appNative: {
          exit: () => (calls.push("exit"), Promise.resolve()),
          toggleFullscreen: () => (calls.push("toggleFullscreen"), Promise.resolve(true)),
        },
      });
      // A clock whose formatter fails: the home screen's render throws.
      if (sessionStorage.getItem(flag)) {
        Intl.DateTimeFormat = function () {
          throw new Error("formatter unavailable: " + "x".repeat(500));
        } as unknown as typeof Intl.DateTimeFormat;
      }
    },
    [BREAK_CLOCK_FLAG],
  );
}

/** Loads the page afresh (opening it first if the test has not) with what the portal now reports. */
async function reloadWith(playlists: FixturePlaylist[]): Promise<void> {
  app.portal.setPlaylists(playlists);
  if (!pageOpen) await openAppPage();
  await page.goto(app.pages.url("index.html"));
}

const homeShown = () => page.locator("[data-route=home]").waitFor();
const bridgeCalls = () => page.evaluate(() => (window as unknown as { __bridgeCalls: string[] }).__bridgeCalls.slice());
const exitDialog = (p: Page) => p.locator("#exit-confirm-title");

function pngSize(png: Buffer): { width: number; height: number } {
  return { width: png.readUInt32BE(16), height: png.readUInt32BE(20) };
}

/** Saves the view and checks the safe-area box and the focus ring's colour phase. */
async function screenshot(name: string): Promise<void> {
  const png = await page.screenshot({ path: resolve(ARTIFACTS_DIR, name + ".png") });
  expect(pngSize(png)).toEqual({ width: 1920, height: 1080 });
  const box = await page.locator(".screen").first().boundingBox();
  expect(box).toEqual({ x: 96, y: 54, width: 1728, height: 972 });
  const glow = await page.evaluate(() => document.activeElement?.getAttribute("data-glow") ?? null);
  expect(glow).toMatch(/^[1-6]$/);
  await writeFile(resolve(ARTIFACTS_DIR, name + ".json"), JSON.stringify({ box, glow, focused: await focusedName() }) + "\n");
}

const focusedName = () => focusedNameIn(page);
const waitForFocus = (name: string | RegExp) => waitForFocusIn(page, name);

describe("the application in a browser", () => {
  it("starts on onboarding, tells its build, and reaches home once a playlist is attached", async () => {
    await reloadWith([]);
    await page.getByText("I added it — refresh").waitFor();
    await waitForFocus("I added it — refresh");
    expect(consoleLines.some((l) => /^\[velora\] build \d+\.\d+\.\d+ \d{4}-\d\d-\d\d \d\d:\d\d$/.test(l))).toBe(true);
    expect(await page.evaluate(() => (window as unknown as { __BUILD__: string }).__BUILD__)).toMatch(/^\d+\.\d+\.\d+ · \d{4}-/);
    await screenshot("onboarding");

    app.portal.setPlaylists([xtream(11, "Acasă")]);
    await page.locator("[data-route=home]").waitFor({ timeout: POLL_WAIT_MS });
    await waitForFocus("Live TV");
    expect(await page.locator("[data-playlist-name]").innerText()).toBe("Playlist: Acasă");
    // an Xtream line opens everything
    expect(await page.locator(".tile.disabled").count()).toBe(0);
    await screenshot("home");
    await page.keyboard.press("ArrowRight");
    await waitForFocus("Movies");
    await page.keyboard.press("Enter");
    await page.locator("[data-route=movies] .topbar .title").getByText("Movies").waitFor();
    await page.keyboard.press("Backspace");
    await homeShown();
  });

  it("shows the portal's absence, and recovers with Retry once it is back", async () => {
    await app.portal.close();
    await reloadWith([]);
    const alert = page.locator("[role=alert]");
    await alert.getByText("Cannot reach the server").waitFor();
    await waitForFocus("Retry");

    await app.restartPortal();
    app.portal.setPlaylists([xtream(11, "Acasă")]);
    await page.keyboard.press("Enter");
    await homeShown();
    expect(await page.locator("[data-playlist-name]").innerText()).toBe("Playlist: Acasă");
  });

  it("asks for a protected playlist's PIN: a wrong one gives a toast and an empty pad, the right one opens home", async () => {
    await reloadWith([m3u(21, "Sport", "4826")]);
    await page.getByRole("dialog").getByText("“Sport” is protected. Enter its PIN to open it.").waitFor();
    expect(await page.locator("[data-route]").count()).toBe(0);

    const wrongToasts = page.locator("[data-toast=error]", { hasText: "Wrong PIN" });
    for (let round = 1; round <= 2; round++) {
      await page.keyboard.type("9999");
      // each answer adds its own toast (they stay 5 s)
      await expect.poll(() => wrongToasts.count()).toBe(round);
      await page.keyboard.type("9");
      expect(await page.locator('[data-pin-dot="filled"]').count()).toBe(1);
      await page.getByRole("button", { name: "Delete last digit" }).click();
      expect(await page.locator('[data-pin-dot="filled"]').count()).toBe(0);
    }
    await page.keyboard.type("4826");
    await homeShown();
    expect(await page.locator("[data-playlist-name]").innerText()).toBe("Playlist: Sport");
    const checks = app.portal.requests.filter((r) => r.method === "POST" && r.path === "/api/v1/app/playlist/21/verify-pin");
    expect(checks.map((r) => JSON.parse(r.body).pin)).toEqual(["9999", "9999", "4826"]);
  });

  it("Cancel on a protected line switches to an open one and remembers it after a reload", async () => {
    await openAppPage({ local: { [SAVED_LINE_KEY]: "31" } });
    await reloadWith([m3u(31, "Locked", "1111"), m3u(32, "Open")]);
    await page.getByRole("dialog").getByText("“Locked” is protected. Enter its PIN to open it.").waitFor();
    await page.getByRole("button", { name: "Cancel" }).click();
    await homeShown();
    expect(await page.locator("[data-playlist-name]").innerText()).toBe("Playlist: Open");

    // Another open line now comes first; the remembered one still wins.
    await reloadWith([m3u(33, "First"), m3u(31, "Locked", "1111"), m3u(32, "Open")]);
    await homeShown();
    expect(await page.locator("[data-playlist-name]").innerText()).toBe("Playlist: Open");
    expect(await page.evaluate(([key]) => localStorage.getItem(key), [SAVED_LINE_KEY])).toBe("32");
  });

  it("with every line locked, Back in the gate shows the exit dialog until its Cancel", async () => {
    await reloadWith([m3u(41, "A", "1111"), m3u(42, "B", "2222")]);
    await page.getByRole("dialog").getByText("“A” is protected. Enter its PIN to open it.").waitFor();
    await page.keyboard.press("Backspace");
    await exitDialog(page).waitFor();
    await page.keyboard.press("Backspace");
    await page.keyboard.press("Escape");
    expect(await exitDialog(page).count()).toBe(1);
    await waitForFocus("Cancel");
    await page.keyboard.press("Enter");
    await exitDialog(page).waitFor({ state: "detached" });
    await page.getByRole("dialog").getByText("“A” is protected. Enter its PIN to open it.").waitFor();

    await page.keyboard.press("Backspace");
    await page.getByRole("button", { name: "Exit", exact: true }).click();
    expect(await bridgeCalls()).toContain("exit");
  });

  it("a PIN typed while the exit dialog covers the gate reaches neither the pad nor the portal", async () => {
    await reloadWith([m3u(71, "Kids", "1111")]);
    const gate = page.getByRole("dialog").getByText("“Kids” is protected. Enter its PIN to open it.");
    await gate.waitFor();
    await page.keyboard.press("Backspace");
    await exitDialog(page).waitFor();
    await waitForFocus("Cancel");
    await page.keyboard.type("1111");
    await page.keyboard.press("Enter"); // the exit dialog's Cancel
    await exitDialog(page).waitFor({ state: "detached" });
    await gate.waitFor();
    expect(await page.locator('[data-pin-dot="filled"]').count()).toBe(0);
    expect(app.portal.requests.filter((r) => r.path.endsWith("/verify-pin"))).toEqual([]);

    await page.keyboard.type("1111");
    await homeShown();
  });

  it("on an M3U line the Movies, Series and Catch Up tiles take neither focus nor clicks, and TV Guide does nothing", async () => {
    await reloadWith([m3u(51, "Plain")]);
    await homeShown();
    await waitForFocus("Live TV");
    const disabled = ["Movies", "Series", "Catch Up"];
    expect(await page.locator(".tile.disabled").evaluateAll((els) => els.map((e) => e.getAttribute("aria-label")))).toEqual(disabled);

    const visited = new Set<string>();
    for (const key of ["ArrowRight", "ArrowRight", "ArrowDown", "ArrowLeft", "ArrowLeft", "ArrowLeft", "ArrowUp", "ArrowRight", "ArrowDown", "ArrowDown", "ArrowLeft", "ArrowLeft"]) {
      await page.keyboard.press(key);
      visited.add(String(await focusedName()));
    }
    for (let i = 0; i < 16; i++) {
      await page.keyboard.press("Tab");
      visited.add(String(await focusedName()));
    }
    expect(disabled.filter((name) => visited.has(name))).toEqual([]);

    for (const name of disabled) {
      const box = await page.getByRole("button", { name }).boundingBox();
      await page.mouse.click((box?.x ?? 0) + 20, (box?.y ?? 0) + 20);
    }
    await page.getByRole("button", { name: "TV Guide" }).click();
    expect(await page.locator("[data-route]").getAttribute("data-route")).toBe("home");
  });

  it("Back on home toggles the exit dialog, and F11 goes to the bridge", async () => {
    await reloadWith([m3u(51, "Plain")]);
    await homeShown();
    await waitForFocus("Live TV");
    await page.keyboard.press("Backspace");
    await exitDialog(page).waitFor();
    await page.keyboard.press("Backspace");
    await exitDialog(page).waitFor({ state: "detached" });
    await waitForFocus("Live TV");

    await page.keyboard.press("F11");
    expect((await bridgeCalls()).filter((c) => c === "toggleFullscreen")).toHaveLength(1);
  });

  it.each([
    // the portal during the reload, the view it ends on, every toast said meanwhile
    ["up", "home", "[data-route=home]", [{ kind: "success", text: "Playlist reloaded" }]],
    ["down", "the error view", "[role=alert] >> text=Cannot reach the server", [{ kind: "error", text: "Cannot reach the server" }]],
  ])("Reload playlist with the portal %s ends on %s and says only how it went", async (portalState, _view, endView, said) => {
    await reloadWith([m3u(61, "Plain")]);
    await homeShown();
    await waitForFocus("Live TV");
    // Every toast the page shows from now on, even one that is gone again.
    await page.evaluate(() => {
      const seen: { kind: string | null; text: string }[] = [];
      Object.assign(window, { __toastsSeen: seen });
      new MutationObserver((records) => {
        for (const r of records) {
          for (const node of r.addedNodes) {
            if (node instanceof HTMLElement && node.dataset.toast) seen.push({ kind: node.dataset.toast, text: node.textContent ?? "" });
          }
        }
      }).observe(document.body, { childList: true, subtree: true });
    });
    const seen = () => page.evaluate(() => (window as unknown as { __toastsSeen: unknown[] }).__toastsSeen.slice());

    if (portalState === "down") await app.portal.close();
    await page.getByRole("button", { name: "Reload playlist" }).click();
    await expect.poll(seen).toHaveLength(1);
    await page.locator(endView).waitFor();
    expect(await seen()).toEqual(said);
  });

  it("a view that fails to render gives the restart screen, with the message cut to 200 characters", async () => {
    await openAppPage({ session: { [BREAK_CLOCK_FLAG]: "1" } });
    await reloadWith([m3u(51, "Plain")]);
    const alert = page.locator("[role=alert]");
    await alert.getByRole("heading", { level: 1, name: "Something went wrong" }).waitFor();
    const message = await page.locator("[data-fatal-message]").innerText();
    expect(message).toHaveLength(200);
    expect(message.startsWith("formatter unavailable: xxx")).toBe(true);
    expect(consoleLines.some((l) => l.startsWith("[fatal] Error: formatter unavailable"))).toBe(true);
    await waitForFocus("Restart app");
    expect(await page.locator(".screen[role=alert]").boundingBox()).toEqual({ x: 96, y: 54, width: 1728, height: 972 });

    await page.evaluate(([flag]) => sessionStorage.removeItem(flag), [BREAK_CLOCK_FLAG]);
    await Promise.all([page.waitForEvent("load"), page.keyboard.press("Enter")]);
    await homeShown();
  });
});
