/// <reference types="node" />
// The whole app (index.html and src/main.tsx, built by Vite) in Chromium at
// 1920×1080 against the fixture portal and a panel: the start and the end the
// app suites and the page benchmarks share. It calls no test hooks, since the
// benchmarks run outside Vitest; a suite starts it in beforeAll, closes its
// pages in afterEach and the rest in afterAll.
import { fileURLToPath } from "node:url";
import type { CDPSession, Page } from "playwright-core";
import { startPortal, type FixturePlaylist, type Portal } from "../fixtures/portal/server";
import { launchBrowser, startPageServer, testHostUrl, type PageServer, type TestBrowser } from "./browser";

const REPO = fileURLToPath(new URL("../..", import.meta.url));

/** A TV's screen. */
export const APP_VIEWPORT = { width: 1920, height: 1080 };

// The first load registers the device and loads the line before home is
// drawn, far more than any later step waits for.
const HOME_TIMEOUT_MS = 20_000;

interface Closable {
  close(): Promise<void>;
}

export interface AppOptions<P extends Closable> {
  /** The X-App-Key the page is built with and the portal requires. */
  appKey: string;
  /** Starts the panel the playlists name, once the page's origin (which it must allow) is known. */
  panel(pageOrigin: string): Promise<P>;
  /** Build-time settings beside the portal's address and the key, e.g. VITE_E2E_HOOKS for the test hooks. */
  env?: Record<string, string>;
  /** Chromium flags beyond the usual ones; a function is given the page's origin. */
  browserArgs?: string[] | ((pageOrigin: string) => string[]);
  /** The source tree whose index.html is built: this repository unless given (another revision's, say). */
  root?: string;
  /** A browser already running (another app's), used instead of launching one; left open by close. */
  browser?: TestBrowser;
}

/** Storage as an earlier run left it, written before the page's first load only. */
export interface StorageSeed {
  local?: Record<string, string>;
  session?: Record<string, string>;
}

export interface PageOptions {
  /** What the portal reports for the device from now on. */
  playlists?: FixturePlaylist[];
  seed?: StorageSeed;
  /** A fake clock installed before the page loads (see Page.clock.install). */
  clock?: { time?: number };
  /** Another browser than the app's, e.g. one launched with other flags. */
  browser?: TestBrowser;
}

export interface AppPage {
  page: Page;
  /** The page's own protocol session: trusted key events, CPU throttling, tracing. */
  cdp: CDPSession;
}

export interface App<P> {
  readonly pages: PageServer;
  /** The portal now running (restartPortal replaces it). */
  readonly portal: Portal;
  readonly panel: P;
  readonly browser: TestBrowser;
  /** A portal that knows no device and no playlist, at the address the page was built with. */
  restartPortal(): Promise<void>;
  /** A new page on cleared storage at the TV's size, not loaded yet. */
  newPage(options?: PageOptions): Promise<AppPage>;
  /** Loads the app in the page and waits for the home screen. */
  home(page: Page, timeoutMs?: number): Promise<void>;
  /** newPage, then home. */
  open(options?: PageOptions): Promise<AppPage>;
  /** Closes every page opened since the last call; `beforeClose` runs on each first. */
  closePages(beforeClose?: (page: Page) => Promise<void>): Promise<void>;
  close(): Promise<void>;
}

export async function startApp<P extends Closable>(options: AppOptions<P>): Promise<App<P>> {
  let pages: PageServer | undefined;
  let portal: Portal | undefined;
  let panel: P | undefined;
  let browser: TestBrowser | undefined;
  const close = async () => {
    if (!options.browser) await browser?.close();
    await pages?.close();
    await portal?.close();
    await panel?.close();
  };
  try {
    pages = await startPageServer();
    const origin = pages.origin;
    const startFixturePortal = (port = 0) => startPortal({ appKey: options.appKey, corsOrigin: origin, listen: { port } });
    portal = await startFixturePortal();
    const portalPort = Number(new URL(portal.url).port);
    panel = await options.panel(origin);
    await pages.build({
      root: options.root ?? REPO,
      pages: ["index.html"],
      env: { VITE_PORTAL_BASE_URL: testHostUrl("portal", portalPort), VITE_APP_KEY: options.appKey, ...options.env },
    });
    const args = typeof options.browserArgs === "function" ? options.browserArgs(origin) : (options.browserArgs ?? []);
    browser = options.browser ?? (await launchBrowser(args));

    const started = { pages, panel, browser };
    const opened: Page[] = [];
    const newPage = async ({ playlists, seed, clock, browser: on = started.browser }: PageOptions = {}): Promise<AppPage> => {
      if (playlists) portal!.setPlaylists(playlists);
      const page = await on.newPage();
      opened.push(page);
      const cdp = await on.context.newCDPSession(page);
      await cdp.send("Storage.clearDataForOrigin", { origin, storageTypes: "all" });
      await page.setViewportSize(APP_VIEWPORT);
      if (clock) await page.clock.install(clock);
      if (seed) {
        await page.addInitScript((s) => {
          // Later loads (a reload, a navigation) see what the app made of the seed.
          const SEEDED = "__test_seeded";
          if (sessionStorage.getItem(SEEDED)) return;
          sessionStorage.setItem(SEEDED, "1");
          for (const [k, v] of Object.entries(s.local ?? {})) localStorage.setItem(k, v);
          for (const [k, v] of Object.entries(s.session ?? {})) sessionStorage.setItem(k, v);
        }, seed);
      }
      return { page, cdp };
    };
    const home = async (page: Page, timeoutMs = HOME_TIMEOUT_MS) => {
      await page.goto(started.pages.url("index.html"));
      await page.locator("[data-route=home]").waitFor({ timeout: timeoutMs });
    };
    return {
      ...started,
      get portal() {
        return portal!;
      },
      restartPortal: async () => {
        await portal!.close();
        portal = await startFixturePortal(portalPort);
      },
      newPage,
      home,
      open: async (pageOptions) => {
        const appPage = await newPage(pageOptions);
        await home(appPage.page);
        return appPage;
      },
      closePages: async (beforeClose) => {
        for (const page of opened.splice(0)) {
          if (page.isClosed()) continue;
          await beforeClose?.(page);
          await page.close();
        }
      },
      close,
    };
  } catch (err) {
    await close();
    throw err;
  }
}

/** The portal's entry for an Xtream line on a fixture panel, reached as the page reaches it. */
export function xtreamPlaylist(panel: { port: number; password: string }, line: { id?: number; name?: string; user?: string } = {}): FixturePlaylist {
  const { id = 1, name = "Acasă", user = "acasa" } = line;
  return { id, name, url: `${testHostUrl("panel", panel.port)}get.php?username=${user}&password=${panel.password}&type=m3u_plus`, type: "xc" };
}
