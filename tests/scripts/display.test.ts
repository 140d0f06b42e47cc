import { spawn, type ChildProcess } from "node:child_process";
import { chmodSync, existsSync, lstatSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { startDisplay, stopChild } from "../support/display";
import { run } from "../support/process";

// The project's display runs in a network namespace of its own, beside a
// display this test starts outside it. The namespaces share the lock and
// socket files in /tmp but not the abstract sockets, so the only sign of the
// outside server the project's display can see is in those files.
const ROOT = fileURLToPath(new URL("../..", import.meta.url));
const NETNS_RUN = `${ROOT}scripts/lib/netns-run.sh`;
// Not the project's size, so the server that answers is known to be ours.
const OTHER_SIZE = "640x480";
const READY_TRIES = 600;

const lockFile = (n: number) => `/tmp/.X${n}-lock`;
const socketFile = (n: number) => `/tmp/.X11-unix/X${n}`;

function inUse(path: string): boolean {
  try {
    lstatSync(path);
    return true;
  } catch {
    return false;
  }
}

// The number the project's display would take first: the lowest with
// neither a lock file nor a socket file.
function firstFreeNumber(from = 0): number {
  let n = from;
  while (inUse(lockFile(n)) || inUse(socketFile(n))) n++;
  return n;
}

interface OtherDisplay {
  number: number;
  server: ChildProcess;
}

// Another run's display, outside the project's namespace, on the number the
// project would take first. Started with -displayfd it writes no lock file,
// as the project's displays once did; started plainly it locks, as a
// desktop's does. Another run may take the number first: then the next.
async function startOtherDisplay(withLock: boolean): Promise<OtherDisplay> {
  for (let attempt = 0, n = firstFreeNumber(); attempt < 20; attempt++, n = firstFreeNumber(n + 1)) {
    // One without a lock file starts under a lock of this test's, so that no
    // other run takes its number before it listens; the lock goes once it does.
    if (!withLock && !claim(n)) continue;
    const args = [`:${n}`, "-screen", "0", `${OTHER_SIZE}x24`, "-nolisten", "tcp", ...(withLock ? [] : ["-displayfd", "2"])];
    const server = spawn("Xvfb", args, { stdio: "ignore" });
    let answered = false;
    for (let i = 0; i < READY_TRIES && !answered && server.exitCode === null; i++) {
      const probe = await run("xdpyinfo", ["-display", `:${n}`]);
      answered = probe.code === 0 && probe.stdout.includes(OTHER_SIZE);
      if (!answered) await new Promise((r) => setTimeout(r, 100));
    }
    if (!withLock) rmSync(lockFile(n));
    if (answered) return { number: n, server };
    await stopChild(server);
  }
  throw new Error("no display number was free for the outside display");
}

function claim(n: number): boolean {
  try {
    writeFileSync(lockFile(n), `${String(process.pid).padStart(10)}\n`, { flag: "wx" });
    return true;
  } catch {
    return false;
  }
}

// Each helper starts and stops the project's display in a new namespace and
// prints the display it had.
const helpers: [string, string[]][] = [
  ["the scripts' helper", ["bash", "-c", 'source scripts/lib/xvfb.sh && start_virtual_display && echo "$DISPLAY" && stop_virtual_display']],
  [
    "the tests' helper",
    [
      "node",
      "--import",
      "tsx",
      "--input-type=module",
      "-e",
      'const { startDisplay } = await import("./tests/support/display.ts"); const s = await startDisplay(); console.log(s.display); await s.stop();',
    ],
  ],
];
const others: [string, boolean][] = [
  ["a display with its lock file", true],
  ["a display with only its socket file", false],
];
const rows = helpers.flatMap(([helper, command]) => others.map(([other, withLock]) => [helper, other, command, withLock] as const));

describe("the project's display beside one it did not start", () => {
  it.each(rows)("%s leaves %s outside the namespace working", async (_helper, _other, command, withLock) => {
    const other = await startOtherDisplay(withLock);
    try {
      const project = await run(NETNS_RUN, command, { cwd: ROOT });
      expect(project.code, project.stderr).toBe(0);
      expect(existsSync(socketFile(other.number)), "the outside socket file").toBe(true);
      if (withLock) expect(readFileSync(lockFile(other.number), "utf8").trim(), "the outside lock file").toBe(String(other.server.pid));
      // A program in a namespace of its own reaches the outside server only
      // through its socket file.
      const probe = await run(NETNS_RUN, ["xdpyinfo", "-display", `:${other.number}`]);
      expect(probe.code, probe.stderr).toBe(0);
      expect(probe.stdout).toContain(`${OTHER_SIZE} pixels`);
      expect(project.stdout.trim()).toMatch(/^:\d+$/);
      expect(project.stdout.trim()).not.toBe(`:${other.number}`);
    } finally {
      await stopChild(other.server);
    }
  });
});

describe("the project's displays among themselves", () => {
  // The suites of one run start their displays together in one namespace:
  // servers that hunted for a number of their own there took each other's
  // sockets, and a window manager once found no display to open.
  it("started at once, each has a number of its own, locked by its server, and its window manager", async () => {
    const started = await Promise.allSettled([0, 1, 2, 3].map(() => startDisplay("800x600")));
    const screens = started.flatMap((s) => (s.status === "fulfilled" ? [s.value] : []));
    try {
      for (const s of started) if (s.status === "rejected") throw s.reason;
      const numbers = screens.map((s) => Number(s.display.slice(1)));
      expect(new Set(numbers).size).toBe(numbers.length);
      for (const n of numbers) {
        const holder = readFileSync(lockFile(n), "utf8").trim();
        expect(readFileSync(`/proc/${holder}/cmdline`, "utf8").split("\0").slice(0, 2), `the lock of :${n}`).toEqual(["Xvfb", `:${n}`]);
        const wm = await run("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], { env: { DISPLAY: `:${n}` } });
        expect(wm.stdout, `the window manager of :${n}`).toContain("window id");
      }
    } finally {
      await Promise.all(screens.map((s) => s.stop()));
    }
  });

  // Without one, maximize, fullscreen and a close never happen, and a test
  // waiting for them waits out its time.
  it.each(helpers)("%s refuses a display whose window manager does not start", async (_helper, command) => {
    const bin = mkdtempSync(join(tmpdir(), "velora-no-wm-"));
    try {
      writeFileSync(join(bin, "openbox"), "#!/bin/sh\nexit 1\n");
      chmodSync(join(bin, "openbox"), 0o755);
      const project = await run(NETNS_RUN, command, { cwd: ROOT, env: { PATH: `${bin}:${process.env.PATH}` } });
      expect(project.code).not.toBe(0);
      expect(project.stdout).toBe("");
      expect(project.stderr).toContain("openbox ended before it took");
    } finally {
      rmSync(bin, { recursive: true, force: true });
    }
  });
});
