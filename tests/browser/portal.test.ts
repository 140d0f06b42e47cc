// The device registers with the portal from a plain browser: no host bridge,
// so the request is the page's own cross-origin fetch to the fixture portal.
import { resolve } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, beforeEach, describe, expect, it } from "vitest";
import { json, startPortal, type Portal, type Reply } from "../fixtures/portal/server";
import { launchBrowser, openPage, startPageServer, testHostUrl, type PageServer, type TestBrowser } from "../support/browser";
import type { PortalPage } from "./pages/portal";

// Shaped like a release key (3 + "_" + 4 + "_" + 16) but not the built-in
// default, so a match proves the build setting reached the request.
const APP_KEY = "vlr_brws_0a1b2c3d4e5f6g7h";

let browser: TestBrowser;
let pages: PageServer;
let portal: Portal;
let portalUrl: string;
let page: Page;

beforeAll(async () => {
  pages = await startPageServer();
  portal = await startPortal({
    appKey: APP_KEY,
    name: "Sufragerie",
    playlists: [{ id: 7, name: "Acasă", url: "http://lists.velora.test/a.m3u", type: "m3u" }],
    corsOrigin: pages.origin,
  });
  portalUrl = testHostUrl("portal", Number(new URL(portal.url).port));
  await pages.build({
    root: resolve(__dirname, "pages"),
    pages: ["portal.html"],
    env: { VITE_PORTAL_BASE_URL: portalUrl, VITE_APP_KEY: APP_KEY },
  });
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await pages?.close();
  await portal?.close();
});

beforeEach(async () => {
  // A fresh page each time; the identity it keeps in localStorage carries over.
  await page?.close();
  page = await openPage(browser, pages.url("portal.html"));
  portal.requests.length = 0;
});

async function pageState(): Promise<Pick<PortalPage, "bridgePresent" | "portalBaseUrl" | "appKey"> & ReturnType<PortalPage["identity"]>> {
  return page.evaluate(() => {
    const p = (window as unknown as { portal: PortalPage }).portal;
    return { bridgePresent: p.bridgePresent, portalBaseUrl: p.portalBaseUrl, appKey: p.appKey, ...p.identity() };
  });
}

const register = () => page.evaluate(() => (window as unknown as { portal: PortalPage }).portal.register());

describe("registration from a plain browser", () => {
  it("registers through the page's own fetch with the app headers and gets its identity back", async () => {
    const state = await pageState();
    expect(state).toMatchObject({ bridgePresent: false, portalBaseUrl: portalUrl, appKey: APP_KEY });

    const result = await register();

    expect(result).toEqual({
      status: {
        mac: state.mac,
        device_key: state.deviceKey,
        name: "Sufragerie",
        playlists: [{ id: 7, name: "Acasă", url: "http://lists.velora.test/a.m3u", type: "m3u", protected: false }],
      },
    });
    expect(portal.devices.get(state.deviceId)).toMatchObject({ mac: state.mac, device_key: state.deviceKey, model: "TV Web" });

    // The custom headers make the browser ask first; then the POST carries them.
    const [preflight, post] = portal.requests;
    expect(portal.requests).toHaveLength(2);
    expect(preflight).toMatchObject({ method: "OPTIONS", path: "/api/v1/app/register" });
    expect(String(preflight.headers["access-control-request-headers"]).split(",")).toEqual(
      expect.arrayContaining(["x-app-key", "x-app-proto"]),
    );
    expect(post).toMatchObject({ method: "POST", path: "/api/v1/app/register" });
    expect(post.headers).toMatchObject({
      "x-app-key": APP_KEY,
      "x-app-proto": "1",
      origin: pages.origin,
      host: new URL(portalUrl).host,
    });
    expect(JSON.parse(post.body)).toMatchObject({ device_id: state.deviceId, mac: state.mac, device_key: state.deviceKey });
  });

  it("keeps the same identity when the page registers again", async () => {
    const first = await pageState();
    await register();
    await page.reload();
    await page.waitForSelector("html[data-ready='1']", { state: "attached" });
    const second = await pageState();
    const result = await register();
    expect(second).toMatchObject({ deviceId: first.deviceId, mac: first.mac, deviceKey: first.deviceKey });
    expect(result).toMatchObject({ status: { mac: first.mac, device_key: first.deviceKey } });
  });

  it.each<[string, Reply, string]>([
    ["a refusal with its reason", json({ success: false, error: "device blocked" }, 403), "device blocked"],
    ["an error status whose body claims success", json({ success: true, data: {} }, 500), "HTTP 500"],
    ["a success flag that is not exactly true", json({ success: "yes", data: {} }), "register failed"],
  ])("reports %s as a failed registration", async (_label, reply, error) => {
    portal.script("register", reply);
    expect(await register()).toEqual({ error });
  });
});
