// The web process ends under the page (a crash in the media stack, the
// kernel's out-of-memory killer): the program says why in its log and loads
// the page again, so the window never stays blank and deaf; when the page
// keeps bringing the process down, the loads are spaced out.
import { describe, expect, it } from "vitest";
import { residentKiB, type Program } from "../support/program";
import { displaySession } from "../support/session";

const ENDED = "[webview] web process ended (crashed)";

const endLines = (p: Program) =>
  p
    .log()
    .split("\n")
    .filter((l) => l.includes("[webview]"))
    .map((l) => l.replace(/^\[t= *\d+\] /, ""));

// The host writes its line when WebKit reports the end, which may come just
// after the inspector saw the connection close.
async function waitForEndLines(p: Program, count: number): Promise<string[]> {
  for (let i = 0; i < 100 && endLines(p).length < count; i++) await new Promise((r) => setTimeout(r, 100));
  return endLines(p);
}

// Kills the page's web process the way a crash ends it and waits until it
// is gone.
async function killWebProcess(p: Program): Promise<number> {
  const [web] = p.webProcesses();
  expect(web, "the program has a web process").toBeDefined();
  process.kill(web, "SIGKILL");
  while (residentKiB(web) !== undefined) await new Promise((r) => setTimeout(r, 50));
  return web;
}

describe("the page when its web process ends", () => {
  const session = displaySession("1920x1080");

  it("is loaded again with its bridge, and the log says why", async () => {
    const p = session.launch();
    await p.start();
    const page = await p.page();
    await page.evaluate("(window.__beforeTheEnd = true)");
    const killed = await killWebProcess(p);

    const again = await p.reconnect();
    expect(await again.evaluate("[location.href, window.__beforeTheEnd === undefined, window.appNative.available]")).toEqual([
      "velora://localhost/index.html",
      true,
      true,
    ]);
    // The bridge answers from the new process.
    await again.evaluate(`appNative.log("back after the end")`);
    expect(p.log()).toMatch(/\[pagina\] back after the end$/m);
    expect(p.webProcesses()).not.toContain(killed);
    expect(endLines(p)).toEqual([`${ENDED}; loading the page again (1 of 3 within 60 s)`]);
  });

  it("loads it three times within a minute, then waits and says how long", async () => {
    const p = session.launch();
    await p.start();
    await p.page();
    for (let i = 0; i < 3; i++) {
      await killWebProcess(p);
      await p.reconnect();
    }
    await killWebProcess(p);
    const lines = await waitForEndLines(p, 4);
    expect(lines.slice(0, 3)).toEqual([1, 2, 3].map((n) => `${ENDED}; loading the page again (${n} of 3 within 60 s)`));
    expect(lines).toHaveLength(4);
    expect(lines[3]).toMatch(/^\[webview\] web process ended \(crashed\); 3 loads again within 60 s already, the next in ([1-5]?[0-9]|60) s$/);
  }, 120_000);
});
