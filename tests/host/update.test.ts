import { execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:https";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { en } from "../../src/core/i18n/en";
import { DEMO_PLAYLIST, startSampleServices, type SampleServices } from "../fixtures/sample/services";
import type { Inspector } from "../support/inspector";
import { run } from "../support/process";
import { programPath, type Program } from "../support/program";
import { displaySession } from "../support/session";

// The update prompt in the real program, against the release feed the test
// builds name (https://updates.velora.test/desktop/latest.json, trusting the
// key in tests/fixtures/update): a package signed with that key is offered,
// downloaded with progress, verified and installed by the host's own update
// commands. The program runs from a copy, since an install replaces the
// directory it runs from, in a mount namespace of its own where the feed's
// name resolves to the fixture and the fixture's authority is the system's.

const FIXTURES = resolve(__dirname, "../fixtures/update");
const FEED_HOST = "updates.velora.test";
// A documentation address of this suite's own, inside the test namespace.
const FEED_ADDRESS = "198.51.100.44";
const VERSION = "1.0.30";
const NOTES = "Faster start\nFewer stalls";
const PACKAGE_PATH = `/desktop/velora-${VERSION}.tar.gz`;
// The package is sent in pieces with pauses, so the download lasts long
// enough to be watched and keys can be pressed during it.
const PIECE_BYTES = 64 * 1024;
const PIECE_PAUSE_MS = 250;

const sh = (cmd: string, args: string[], cwd?: string) => execFileSync(cmd, args, { cwd, stdio: ["ignore", "ignore", "pipe"] });

interface Feed {
  dir: string;
  hostsFile: string;
  caBundle: string;
  packageBytes: Buffer;
  requests: string[];
  /** Keeps the feed's answers back until `release`, as a slow feed does. */
  hold(): void;
  release(): void;
  close(): Promise<void>;
}

function makeAuthority(dir: string): { key: string; cert: string; caFile: string } {
  sh("openssl", ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Velora update test CA"], dir);
  sh("openssl", ["req", "-newkey", "rsa:2048", "-nodes", "-keyout", "feed.key", "-out", "feed.csr", "-subj", `/CN=${FEED_HOST}`], dir);
  writeFileSync(join(dir, "san.ext"), `subjectAltName=DNS:${FEED_HOST}\n`);
  sh("openssl", ["x509", "-req", "-in", "feed.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out", "feed.pem", "-days", "2", "-extfile", "san.ext"], dir);
  return { key: readFileSync(join(dir, "feed.key"), "utf8"), cert: readFileSync(join(dir, "feed.pem"), "utf8"), caFile: join(dir, "ca.pem") };
}

/** The new version: a program file, its version and enough bytes to download in several pieces. */
function makePackage(dir: string): { bytes: Buffer; signature: string } {
  const content = join(dir, "package");
  mkdirSync(content);
  writeFileSync(join(content, "velora-player"), `#!/bin/sh\necho Velora Player ${VERSION}\n`);
  chmodSync(join(content, "velora-player"), 0o755);
  writeFileSync(join(content, "VERSION"), VERSION + "\n");
  writeFileSync(join(content, "data.bin"), randomBytes(640 * 1024));
  const archive = join(dir, "package.tar.gz");
  sh("tar", ["-czf", archive, "-C", content, "."]);
  sh("minisign", ["-S", "-s", join(FIXTURES, "minisign.key"), "-m", archive, "-x", archive + ".minisig"]);
  return { bytes: readFileSync(archive), signature: readFileSync(archive + ".minisig").toString("base64") };
}

async function startFeed(): Promise<Feed> {
  const dir = mkdtempSync(join(tmpdir(), "velora-update-"));
  const tls = makeAuthority(dir);
  const pkg = makePackage(dir);
  const feed = JSON.stringify({
    version: VERSION,
    notes: NOTES,
    pub_date: "2026-12-01T10:00:00Z",
    platforms: { "linux-x86_64": { url: `https://${FEED_HOST}${PACKAGE_PATH}`, signature: pkg.signature } },
  });
  const requests: string[] = [];
  let held: Promise<void> | null = null;
  let release = () => undefined as void;
  const server: Server = createServer({ key: tls.key, cert: tls.cert }, async (req, res) => {
    requests.push(`${req.method} ${req.url}`);
    if (req.url === "/desktop/latest.json") {
      if (held) await held;
      res.writeHead(200, { "content-type": "application/json", "content-length": Buffer.byteLength(feed) });
      res.end(feed);
      return;
    }
    if (req.url === PACKAGE_PATH) {
      res.writeHead(200, { "content-type": "application/gzip", "content-length": pkg.bytes.length });
      let at = 0;
      const next = () => {
        if (res.destroyed) return;
        const piece = pkg.bytes.subarray(at, at + PIECE_BYTES);
        at += piece.length;
        if (at >= pkg.bytes.length) return void res.end(piece);
        res.write(piece);
        setTimeout(next, PIECE_PAUSE_MS);
      };
      next();
      return;
    }
    res.writeHead(404).end();
  });
  // The address may be there already from an earlier run in this namespace.
  await run("ip", ["addr", "add", `${FEED_ADDRESS}/32`, "dev", "lo"]);
  await new Promise<void>((ok, fail) => {
    server.once("error", fail);
    server.listen(443, FEED_ADDRESS, () => ok());
  });
  const hostsFile = join(dir, "hosts");
  writeFileSync(hostsFile, `127.0.0.1 localhost\n::1 localhost\n${FEED_ADDRESS} ${FEED_HOST}\n`);
  return {
    dir,
    hostsFile,
    caBundle: tls.caFile,
    packageBytes: pkg.bytes,
    requests,
    hold() {
      held ??= new Promise((resolve) => (release = resolve));
    },
    release() {
      held = null;
      release();
    },
    async close() {
      server.closeAllConnections();
      await new Promise<void>((ok) => server.close(() => ok()));
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

describe("the update prompt in the real program", () => {
  const session = displaySession("1920x1080");
  let services: SampleServices;
  let feed: Feed;
  let copies = 0;

  beforeAll(async () => {
    feed = await startFeed();
    services = await startSampleServices();
    services.attach([DEMO_PLAYLIST]);
  }, 600_000);
  afterAll(async () => {
    await services?.close();
    await feed?.close();
  });

  /**
   * Starts a copy of the program in a directory of its own, seeing the
   * feed's name and authority through a private mount namespace.
   */
  async function launchCopy(): Promise<{ p: Program; appDir: string }> {
    const appDir = join(feed.dir, `app-${++copies}`);
    mkdirSync(appDir);
    const copy = join(appDir, "velora-player");
    copyFileSync(programPath, copy);
    chmodSync(copy, 0o755);
    const inner = [`mount --bind ${feed.hostsFile} /etc/hosts`, `mount --bind ${feed.caBundle} /etc/ssl/certs/ca-certificates.crt`, `exec ${copy}`].join(" && ");
    const p = session.launch(services.env);
    // The copy takes the place of the program the support would start.
    await p.start(`exec unshare --mount -- sh -c '${inner}';`);
    return { p, appDir };
  }

  const keys = (p: Program, ...names: string[]) => p.pressKeys(names, 120);

  async function offered(page: Inspector): Promise<void> {
    await page.waitFor("document.querySelector('[data-route=home]')", 60_000);
    await page.waitFor("document.querySelector('[data-update-prompt=offered]')", 60_000);
  }

  it("offers the signed release, shows the download's progress, installs it and offers to quit", async () => {
    const { p, appDir } = await launchCopy();
    const page = await p.page();
    await offered(page);
    expect(await page.peek<string>("document.querySelector('[role=dialog]').innerText")).toContain(en.update_title.replace("{v}", "v" + VERSION));
    // The notes keep their line break.
    expect(await page.peek<string>("document.querySelector('[role=dialog] .muted').textContent")).toBe(NOTES);
    expect(await page.peek<string>("getComputedStyle(document.querySelector('[role=dialog] .muted')).whiteSpace")).toBe("pre-line");
    await page.waitForFocus(en.update_now);
    // Every progress line the dialog shows, even for a moment.
    await page.evaluate(`(() => {
      window.__progressSeen = [];
      new MutationObserver(() => {
        const line = document.querySelector("[data-update-progress]")?.textContent;
        if (line && window.__progressSeen[window.__progressSeen.length - 1] !== line) window.__progressSeen.push(line);
      }).observe(document.body, { subtree: true, childList: true, characterData: true });
      return true;
    })()`);

    await keys(p, "Return");
    await page.waitFor("document.querySelector('[data-update-prompt=installing]')", 30_000);
    // Neither Back nor Exit leaves an install half done, nor opens the exit dialog behind it.
    await page.waitFor(`/${en.update_downloading} [1-9]/.test(document.querySelector("[data-update-progress]")?.textContent ?? "")`, 30_000);
    await keys(p, "BackSpace", "Escape");
    expect(await page.peek("document.querySelector('[data-update-prompt]')?.getAttribute('data-update-prompt')")).toBe("installing");
    expect(await page.peek("!!document.querySelector('#exit-confirm-title')")).toBe(false);

    await page.waitFor("document.querySelector('[data-update-prompt=installed]')", 60_000);
    expect(await page.peek<string>("document.querySelector('[data-update-fill]').style.width")).toBe("100%");
    const seen = await page.evaluate<string[]>("window.__progressSeen");
    const percents = seen.filter((l) => l.startsWith(en.update_downloading)).map((l) => Number(/(\d+)%$/.exec(l)?.[1]));
    expect(percents.length).toBeGreaterThan(2);
    expect(percents).toEqual([...percents].sort((a, b) => a - b));
    expect(seen.at(-1)).toBe(en.update_installed.replace("{v}", "v" + VERSION));
    expect(feed.requests.filter((r) => r === `GET ${PACKAGE_PATH}`)).toHaveLength(1);

    // The new version is in place of the old one.
    expect(readdirSync(appDir).sort()).toEqual(["VERSION", "data.bin", "velora-player"]);
    expect(readFileSync(join(appDir, "VERSION"), "utf8")).toBe(VERSION + "\n");
    expect((await run(join(appDir, "velora-player"), [])).stdout).toBe(`Velora Player ${VERSION}\n`);

    await page.waitForFocus(en.update_quit);
    await keys(p, "Return");
    expect(await p.exited).toBe(0);
  }, 240_000);

  it("Back acts as Later while the release is offered, and the home screen keeps its own Back", async () => {
    const { p } = await launchCopy();
    const page = await p.page();
    await offered(page);
    await page.waitForFocus(en.update_now);
    await keys(p, "BackSpace");
    await page.waitFor("!document.querySelector('[data-update-prompt]')", 30_000);
    expect(await page.peek("!!document.querySelector('#exit-confirm-title')")).toBe(false);
    await page.waitForFocus(en.tile_live);
    // Closed, the prompt leaves Back to the home screen: the exit dialog.
    await keys(p, "BackSpace");
    await page.waitFor("document.querySelector('#exit-confirm-title')", 30_000);
  }, 180_000);

  it("an offer that arrives while the exit dialog is open waits for it: Back, then OK meant for Cancel, never installs", async () => {
    // The home screen comes only once a playlist is attached, so the page's
    // check can be watched from its start.
    services.attach([]);
    feed.hold();
    const earlier = feed.requests.length;
    const { p } = await launchCopy();
    const page = await p.page();
    await page.evaluate(`(() => {
      const bridge = window.appNative;
      const check = bridge.checkUpdate.bind(bridge);
      bridge.checkUpdate = () => {
        const answer = Promise.resolve(check());
        // Marked after the prompt has taken the answer in.
        answer.finally(() => setTimeout(() => (window.__updateAnswered = true), 0));
        return answer;
      };
      return true;
    })()`);
    services.attach([DEMO_PLAYLIST]);
    await page.waitFor("document.querySelector('[data-route=home]')", 60_000);
    await page.waitForFocus(en.tile_live);
    await keys(p, "BackSpace");
    await page.waitForFocus(en.exit_no);

    feed.release();
    await page.waitFor("window.__updateAnswered", 30_000);
    // Longer than any dialog's first-focus delay: a prompt opened by the
    // answer would hold the focus by now.
    await page.evaluate("new Promise((resolve) => setTimeout(() => resolve(true), 300))");
    await keys(p, "Return");

    // OK reached Cancel and closed the exit dialog, or the install behind it.
    const prompt = "document.querySelector('[data-update-prompt]')?.getAttribute('data-update-prompt')";
    await page.waitFor(`!document.querySelector('#exit-confirm-title') || ${prompt} === 'installing'`, 30_000);
    expect(await page.peek(`${prompt} ?? 'closed'`)).not.toBe("installing");
    // Only with the exit dialog gone the offer shows.
    await page.waitFor(`${prompt} === 'offered'`, 30_000);
    await page.waitForFocus(en.update_now);
    expect(feed.requests.slice(earlier)).not.toContain(`GET ${PACKAGE_PATH}`);
  }, 180_000);
});
