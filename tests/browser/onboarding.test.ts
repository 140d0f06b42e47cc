// The onboarding screen in a real browser against the fixture portal: what a
// first run shows, how it moves on once a playlist is attached, and what a
// portal that fails shows.
import { resolve } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { json, startPortal, text, type Portal } from "../fixtures/portal/server";
import { launchBrowser, openPage, startPageServer, testHostUrl, type PageServer, type TestBrowser } from "../support/browser";

const APP_KEY = "vlr_onbd_0a1b2c3d4e5f6g7h";
// Attaching a playlist is only seen at the next 5 s poll; leave room for two.
const POLL_WAIT_MS = 15_000;

let browser: TestBrowser;
let pages: PageServer;
let portal: Portal;
let portalPort: number;
let portalUrl: string;
let opened: Page | undefined;

const startFixturePortal = (port = 0) => startPortal({ appKey: APP_KEY, corsOrigin: pages.origin, listen: { port } });

beforeAll(async () => {
  pages = await startPageServer();
  portal = await startFixturePortal();
  portalPort = Number(new URL(portal.url).port);
  portalUrl = testHostUrl("portal", portalPort);
  await pages.build({
    root: resolve(__dirname, "pages"),
    pages: ["onboarding.html"],
    env: { VITE_PORTAL_BASE_URL: portalUrl, VITE_APP_KEY: APP_KEY },
  });
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await pages?.close();
  await portal?.close();
});

// Each test is a first run of its own: a portal with no device, no playlist
// and no queued answer (at the same address), and a page whose origin keeps
// no identity from an earlier test. The page is opened by the test, once it
// has told the portal how to answer.
beforeEach(async () => {
  await portal.close();
  portal = await startFixturePortal(portalPort);
  opened = undefined;
});

afterEach(async () => {
  await opened?.close();
});

async function openOnboarding(): Promise<Page> {
  const blank = await browser.newPage();
  const cdp = await browser.context.newCDPSession(blank);
  await cdp.send("Storage.clearDataForOrigin", { origin: pages.origin, storageTypes: "all" });
  await blank.close();
  opened = await openPage(browser, pages.url("onboarding.html"));
  return opened;
}

/** The identity of the one device the portal has seen, as the screen shows it. */
function registeredIdentity(): Shown {
  const devices = [...portal.devices.values()];
  expect(devices).toHaveLength(1);
  return { mac: devices[0].mac.toUpperCase(), key: devices[0].device_key };
}

interface Shown {
  mac: string;
  key: string;
}

async function shownIdentity(page: Page): Promise<Shown> {
  return {
    mac: await page.locator("[data-device-mac]").innerText(),
    key: await page.locator("[data-device-key]").innerText(),
  };
}

// The colours on the canvas: a drawn code has exactly the two module colours.
function qrColours(page: Page): Promise<{ width: number; colours: string[]; dark: number }> {
  return page.evaluate(() => {
    const canvas = document.querySelector("[role=img] canvas") as HTMLCanvasElement;
    const data = (canvas.getContext("2d") as CanvasRenderingContext2D).getImageData(0, 0, canvas.width, canvas.height).data;
    const colours = new Set<string>();
    let dark = 0;
    for (let i = 0; i < data.length; i += 4) {
      const hex = "#" + [data[i], data[i + 1], data[i + 2]].map((v) => v.toString(16).padStart(2, "0")).join("");
      colours.add(hex);
      if (hex === "#0b0f12") dark++;
    }
    return { width: canvas.width, colours: [...colours].sort(), dark };
  });
}

describe("onboarding in a browser", () => {
  it("shows the MAC, the key and the portal's QR code on a first run, then moves on once a playlist is attached", async () => {
    const page = await openOnboarding();
    await page.getByText("I added it — refresh").waitFor();
    const shown = await shownIdentity(page);
    expect(shown).toEqual(registeredIdentity());
    expect(shown.mac).toMatch(/^02:7E:DA(:[0-9A-F]{2}){3}$/);

    const address = portalUrl.replace(/^http:\/\//, "");
    expect(await page.locator("[role=img]").getAttribute("aria-label")).toBe("QR code for " + address);
    expect(await page.locator(".card .mono.green:not([data-device-key])").innerText()).toBe(address);
    const qr = await qrColours(page);
    expect(qr.width).toBe(200);
    expect(qr.colours).toEqual(["#0b0f12", "#e6edf3"]);
    expect(qr.dark).toBeGreaterThan(0);
    await page.waitForFunction(() => document.activeElement?.textContent === "I added it — refresh");

    portal.setPlaylists([{ id: 7, name: "Acasă", url: "http://lists.velora.test/a.m3u", type: "m3u" }]);
    await page.locator("main[data-line='7']").waitFor({ timeout: POLL_WAIT_MS });
    expect(await page.locator("main").innerText()).toBe("Acasă");
    const polled = portal.requests.filter((r) => r.method === "GET" && r.path === "/api/v1/app/status");
    expect(polled.length).toBeGreaterThan(0);
  });

  it("keeps the device identity across a reload", async () => {
    const page = await openOnboarding();
    await page.getByText("I added it — refresh").waitFor();
    const first = await shownIdentity(page);
    await page.reload();
    await page.getByText("I added it — refresh").waitFor();
    expect(await shownIdentity(page)).toEqual(first);
    expect(registeredIdentity()).toEqual(first);
  });

  it("shows the portal's failure with a Retry that registers again", async () => {
    // The test build runs React's development mode, where strict mode mounts
    // the root twice: the first mount's registration is sent and ignored.
    const down = text(503, "<html>down for maintenance</html>", "text/html");
    portal.script("register", down, down);
    const page = await openOnboarding();
    const alert = page.locator("[role=alert]");
    await alert.waitFor();
    expect(await alert.innerText()).toMatch(/^Cannot reach the server\s+HTTP 503\s+Retry$/);
    // focused once the view has been laid out
    await page.waitForFunction(() => document.activeElement?.textContent === "Retry");
    const shown = await shownIdentity(page);

    portal.script("register", json({ success: false, error: "device blocked" }, 403));
    await page.keyboard.press("Enter");
    await page.getByText("device blocked").waitFor();

    await page.getByRole("button", { name: "Retry" }).click();
    await page.getByText("I added it — refresh").waitFor();
    expect(await shownIdentity(page)).toEqual(shown);
    expect(registeredIdentity()).toEqual(shown);
  });
});
