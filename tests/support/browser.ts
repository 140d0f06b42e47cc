/// <reference types="node" />
// The page in a real browser: Debian's Chromium driven through playwright-core,
// and small test pages built with Vite and served on loopback under names in
// ".test", which the browser maps to 127.0.0.1 and nothing else.
import { createReadStream } from "node:fs";
import { mkdtemp, rm, stat } from "node:fs/promises";
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { extname, join, resolve, sep } from "node:path";
import { chromium, type BrowserContext, type Page } from "playwright-core";
import { build } from "vite";

export const CHROMIUM_PATH = "/usr/bin/chromium";

/** The host name test pages are served under. */
export const APP_HOST = "app.velora.test";

const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--autoplay-policy=no-user-gesture-required",
  // Fixture names resolve to loopback; every other name fails, so a stray
  // request can never leave the machine.
  "--host-resolver-rules=MAP *.test 127.0.0.1, MAP * ~NOTFOUND",
];

export interface TestBrowser {
  context: BrowserContext;
  newPage(): Promise<Page>;
  close(): Promise<void>;
}

// A persistent context is how playwright takes a user-data-dir of our own;
// it is fresh for every launch and removed at close.
// `extraArgs` adds flags for one suite (e.g. to expose video.audioTracks).
export async function launchBrowser(extraArgs: string[] = []): Promise<TestBrowser> {
  const userDataDir = await mkdtemp(join(tmpdir(), "velora-chromium-"));
  let context: BrowserContext;
  try {
    context = await chromium.launchPersistentContext(userDataDir, {
      executablePath: CHROMIUM_PATH,
      headless: true,
      args: [...CHROMIUM_ARGS, ...extraArgs],
      viewport: { width: 1280, height: 720 },
    });
  } catch (err) {
    await rm(userDataDir, { recursive: true, force: true });
    throw err;
  }
  return {
    context,
    newPage: () => context.newPage(),
    close: async () => {
      await context.close();
      await rm(userDataDir, { recursive: true, force: true });
    },
  };
}

const CONTENT_TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".svg": "image/svg+xml",
  ".png": "image/png",
};

export interface BuildOptions {
  /** Folder that holds the pages. */
  root: string;
  /** The HTML pages under `root` to build, relative to it. */
  pages: string[];
  /** Build-time settings as import.meta.env.NAME sees them. */
  env?: Record<string, string>;
}

export interface PageServer {
  /** "http://app.velora.test:PORT", as the page's Origin header names it. */
  origin: string;
  /** Address of one built page, e.g. url("navigation.html"). */
  url(page: string): string;
  /** Builds pages into the served folder; what an earlier build left is replaced. */
  build(options: BuildOptions): Promise<void>;
  close(): Promise<void>;
}

// Serves a temporary folder on 127.0.0.1 before anything is built in it, so
// that a fixture can be told the page's origin and the page the fixture's
// address, in either order.
export async function startPageServer(): Promise<PageServer> {
  const outDir = await mkdtemp(join(tmpdir(), "velora-page-"));
  const server = createServer((req, res) => {
    void (async () => {
      const path = decodeURIComponent(new URL(req.url ?? "/", "http://page.invalid").pathname);
      const file = resolve(outDir, "." + (path.endsWith("/") ? path + "index.html" : path));
      // Only files inside the build folder are served.
      if (!file.startsWith(outDir + sep)) return void res.writeHead(403).end();
      const info = await stat(file).catch(() => undefined);
      if (!info?.isFile()) return void res.writeHead(404).end();
      res.writeHead(200, {
        "content-type": CONTENT_TYPES[extname(file)] ?? "application/octet-stream",
        "content-length": info.size,
        "cache-control": "no-store",
      });
      createReadStream(file).pipe(res);
    })().catch(() => {
      if (!res.headersSent) res.writeHead(500);
      res.end();
    });
  });
  try {
    await new Promise<void>((ok, fail) => {
      server.once("error", fail);
      server.listen(0, "127.0.0.1", () => ok());
    });
  } catch (err) {
    await rm(outDir, { recursive: true, force: true });
    throw err;
  }
  const { port } = server.address() as AddressInfo;
  const origin = `http://${APP_HOST}:${port}`;
  return {
    origin,
    url: (page) => `${origin}/${page.replace(/^\//, "")}`,
    build: (options) => buildPages(options, outDir),
    close: async () => {
      server.closeAllConnections();
      await new Promise<void>((ok) => server.close(() => ok()));
      await rm(outDir, { recursive: true, force: true });
    },
  };
}

// No project config and no .env files: a test page gets only what it is given.
async function buildPages(options: BuildOptions, outDir: string): Promise<void> {
  const root = resolve(options.root);
  const define = Object.fromEntries(
    Object.entries(options.env ?? {}).map(([name, value]) => [`import.meta.env.${name}`, JSON.stringify(value)]),
  );
  const envDir = await mkdtemp(join(tmpdir(), "velora-env-"));
  try {
    await build({
      configFile: false,
      root,
      envDir,
      logLevel: "silent",
      define,
      build: {
        outDir,
        emptyOutDir: true,
        target: "es2020",
        minify: false,
        rollupOptions: { input: options.pages.map((p) => join(root, p)) },
      },
    });
  } finally {
    await rm(envDir, { recursive: true, force: true });
  }
}

/** Where a fixture listening on 127.0.0.1:PORT is reached from the page. */
export function testHostUrl(name: string, port: number): string {
  return `http://${name}.velora.test:${port}/`;
}

/** Opens a test page and waits until its script marked <html data-ready="1">. */
export async function openPage(browser: TestBrowser, url: string): Promise<Page> {
  const page = await browser.newPage();
  await page.goto(url);
  await page.waitForSelector("html[data-ready='1']", { state: "attached" });
  return page;
}
