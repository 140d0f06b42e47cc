// The embedding step on real files: a bundle built with the end-to-end test
// hooks goes only into the test program.
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterEach, describe, expect, it } from "vitest";

const TOOL = join(dirname(fileURLToPath(import.meta.url)), "embed_assets.mjs");
const dirs: string[] = [];

// A build output like Vite's: one page, one script bundle, one style sheet.
function distWith(bundle: string): string {
  const dir = mkdtempSync(join(tmpdir(), "velora-embed-"));
  dirs.push(dir);
  mkdirSync(join(dir, "assets"));
  writeFileSync(join(dir, "index.html"), "<!doctype html><script src=./assets/index-a1.js></script>");
  writeFileSync(join(dir, "assets", "index-a1.js"), bundle);
  writeFileSync(join(dir, "assets", "style-b2.css"), "body{}");
  writeFileSync(join(dir, "api.js"), "/* page api */");
  writeFileSync(join(dir, "bridge.js"), "/* bridge */");
  return dir;
}

function embed(dir: string, ...flags: string[]) {
  const out = join(dir, "out.cpp");
  const r = spawnSync(process.execPath, [TOOL, dir, join(dir, "api.js"), join(dir, "bridge.js"), out, ...flags], {
    encoding: "utf8",
  });
  let cpp = "";
  try {
    cpp = readFileSync(out, "utf8");
  } catch {
    /* not written */
  }
  return { status: r.status, stderr: r.stderr, cpp };
}

afterEach(() => {
  for (const d of dirs.splice(0)) rmSync(d, { recursive: true, force: true });
});

describe("embed_assets", () => {
  const plain = 'console.log("player")';
  const hooked = 'window.__veloraTest={claimSurface:1};console.log("player")';

  it.each([
    { label: "plain bundle, plain build", bundle: plain, flags: [], embedded: true },
    { label: "plain bundle, test build", bundle: plain, flags: ["--test-hooks"], embedded: true },
    { label: "hook bundle, test build", bundle: hooked, flags: ["--test-hooks"], embedded: true },
    { label: "hook bundle, plain build", bundle: hooked, flags: [], embedded: false },
  ])("$label", ({ bundle, flags, embedded }) => {
    const r = embed(distWith(bundle), ...flags);
    if (embedded) {
      expect(r.status).toBe(0);
      expect(r.cpp).toContain('{"/assets/index-a1.js", k_file_1, sizeof k_file_1}');
    } else {
      expect(r.status).toBe(1);
      expect(r.stderr).toContain("built with the end-to-end test hooks");
      expect(r.cpp).toBe("");
    }
  });
});
