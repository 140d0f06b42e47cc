/// <reference types="node" />
// What the real-program benchmarks share to set WebKitGTK's own browser
// beside the program: where it is, the environment it gets from the
// program's web process, and the check that both are there.
import { existsSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import type { Route } from "../tests/fixtures/lib/server";
import { Program, programPath } from "../tests/support/program";

/** WebKitGTK's own browser (in libwebkit2gtk-4.1-0). */
export const MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

const here = dirname(fileURLToPath(import.meta.url));

/** MiniBrowser with the program's view settings on $BARE_PAGE, as the real-program helper starts a binary without arguments. */
export const MINIBROWSER_SCRIPT = join(here, "playback/minibrowser.sh");

/** `bench/playback/bare.html` at /bare.html: one <video> on a black page, its query saying what to play. */
export function barePageRoute(): Route {
  const page = readFileSync(join(here, "playback/bare.html"));
  return { method: "GET", path: "/bare.html", handler: (_req, res) => void res.writeHead(200, { "content-type": "text/html; charset=utf-8" }).end(page) };
}

/**
 * The environment the program's web process runs with, as far as WebKit
 * and GStreamer read it (the inspector's address aside: it is each
 * browser's own). Without `plugin` it leaves out the program's GStreamer
 * plugin and its tracer: WebKitGTK as it comes.
 */
export function webEnvironment(program: Program, { plugin = true } = {}): Record<string, string> {
  const [web] = program.webProcesses();
  const env: Record<string, string> = {};
  const skipped = new Set(["WEBKIT_INSPECTOR_HTTP_SERVER", ...(plugin ? [] : ["GST_PLUGIN_PATH", "GST_TRACERS"])]);
  for (const entry of readFileSync(`/proc/${web}/environ`, "utf8").split("\0")) {
    const at = entry.indexOf("=");
    const name = entry.slice(0, at);
    if (at > 0 && /^(WEBKIT_|GST_)/.test(name) && !skipped.has(name)) env[name] = entry.slice(at + 1);
  }
  return env;
}

/** Whether the end-to-end program and MiniBrowser are there; says what to do when not. */
export function programAndMiniBrowserThere(): boolean {
  for (const [path, build] of [
    [programPath, "npm run build:e2e, then cmake --preset e2e -S host && cmake --build build/host-e2e"],
    [MINIBROWSER, "it comes with libwebkit2gtk-4.1-0"],
  ]) {
    if (!existsSync(path)) {
      console.error(`${path} is missing: ${build}`);
      return false;
    }
  }
  return true;
}
