/// <reference types="node" />
// The build each benchmark compares the current tree with: another
// revision's files in a temporary folder under out/ (sharing this tree's
// node_modules), built the way the current tree is built, and served beside
// it. Its pages get a portal of their own and reach the same fixture panel
// through a front that answers for their origin (the panel allows one).
import { mkdirSync, mkdtempSync, realpathSync, rmSync, symlinkSync } from "node:fs";
import { createServer, request } from "node:http";
import type { AddressInfo } from "node:net";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { startApp, type App, type AppOptions } from "../tests/support/appSession";
import { testHostUrl } from "../tests/support/browser";
import { run } from "../tests/support/process";
import { programPath } from "../tests/support/program";
import { flag, option } from "./support";

export const REPO = resolve(dirname(fileURLToPath(import.meta.url)), "..");

async function git(args: string[]): Promise<string> {
  const r = await run("git", ["-C", REPO, ...args]);
  if (r.code !== 0) throw new Error(`git ${args.join(" ")}: ${r.stderr.trim()}`);
  return r.stdout.trim();
}

/** What --baseline= names, else the merge-base with main, else main; nothing with --no-baseline. */
export async function baselineRef(): Promise<string | undefined> {
  if (flag("no-baseline")) return undefined;
  return option("baseline") ?? (await git(["merge-base", "HEAD", "main"]).catch(() => "main"));
}

export interface BaselineTree {
  /** As given, and the commit it names. */
  ref: string;
  commit: string;
  dir: string;
  remove(): void;
}

/**
 * The files of `ref` in a new folder under out/, with this tree's
 * node_modules linked in. The folder goes with remove(), or when the
 * process is interrupted.
 */
export async function exportTree(ref: string): Promise<BaselineTree> {
  const commit = await git(["rev-parse", "--verify", `${ref}^{commit}`]);
  mkdirSync(join(REPO, "out"), { recursive: true });
  const dir = mkdtempSync(join(REPO, "out", "bench-baseline-"));
  const onSignal = (signal: NodeJS.Signals) => {
    rmSync(dir, { recursive: true, force: true });
    process.kill(process.pid, signal);
  };
  const remove = () => {
    process.off("SIGINT", onSignal);
    process.off("SIGTERM", onSignal);
    rmSync(dir, { recursive: true, force: true });
  };
  process.once("SIGINT", onSignal);
  process.once("SIGTERM", onSignal);
  try {
    const r = await run("sh", ["-c", 'git -C "$0" archive --format=tar "$1" | tar -x -C "$2"', REPO, commit, dir]);
    if (r.code !== 0) throw new Error(`exporting ${ref}: ${r.stderr.trim()}`);
    symlinkSync(realpathSync(join(REPO, "node_modules")), join(dir, "node_modules"));
  } catch (err) {
    remove();
    throw err;
  }
  process.stderr.write(`baseline: ${ref} (${commit.slice(0, 12)}) in ${dir}\n`);
  return { ref, commit, dir, remove };
}

/** The baseline's name for headings: the ref and its commit. */
export const baselineName = (tree: BaselineTree) => (tree.ref === tree.commit ? tree.commit.slice(0, 12) : `${tree.ref} at ${tree.commit.slice(0, 12)}`);

export interface CorsFront {
  port: number;
  close(): Promise<void>;
}

/**
 * Forwards everything to the fixture on 127.0.0.1:`port` (API answers,
 * media, posters, streamed as they come) and answers its CORS headers for
 * `origin` instead of the one the fixture allows.
 */
export async function startCorsFront(port: number, origin: string): Promise<CorsFront> {
  const server = createServer((req, res) => {
    const upstream = request({ host: "127.0.0.1", port, method: req.method, path: req.url, headers: req.headers }, (answer) => {
      const headers = { ...answer.headers };
      if (headers["access-control-allow-origin"] !== undefined) headers["access-control-allow-origin"] = origin;
      res.writeHead(answer.statusCode ?? 502, headers);
      answer.pipe(res);
    });
    upstream.on("error", () => {
      if (!res.headersSent) res.writeHead(502, { "content-type": "text/plain" });
      res.end("fixture unreachable");
    });
    req.pipe(upstream);
  });
  await new Promise<void>((ok, fail) => {
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => ok());
  });
  return {
    port: (server.address() as AddressInfo).port,
    close: async () => {
      server.closeAllConnections();
      await new Promise<void>((ok) => server.close(() => ok()));
    },
  };
}

/** The whole app of one build, in the shared browser. */
export interface AppBuild {
  label: string;
  app: App<unknown>;
  /** The panel's address as this build's page reaches it, ending in "/". */
  panelUrl: string;
}

export interface AppBuilds<P> {
  /** The baseline first (when there is one), the current tree last. */
  builds: AppBuild[];
  /** The fixture panel both reach. */
  panel: P;
  /** The baseline's name, or undefined. */
  baseline?: string;
  close(): Promise<void>;
}

/**
 * The current tree's app (startApp) and, unless --no-baseline, the
 * baseline's, built with the same settings, in the same browser, on the
 * same panel.
 */
export async function startAppBuilds<P extends { port: number; close(): Promise<void> }>(options: AppOptions<P>): Promise<AppBuilds<P>> {
  const current = await startApp(options);
  const builds: AppBuild[] = [{ label: "current", app: current, panelUrl: testHostUrl("panel", current.panel.port) }];
  let tree: BaselineTree | undefined;
  let baseline: App<CorsFront> | undefined;
  const close = async () => {
    await baseline?.close();
    await current.close();
    tree?.remove();
  };
  try {
    const ref = await baselineRef();
    if (ref !== undefined) {
      tree = await exportTree(ref);
      baseline = await startApp({ ...options, root: tree.dir, browser: current.browser, panel: (origin) => startCorsFront(current.panel.port, origin) });
      builds.unshift({ label: "baseline", app: baseline, panelUrl: testHostUrl("panel", baseline.panel.port) });
    }
  } catch (err) {
    await close();
    throw err;
  }
  return { builds, panel: current.panel, baseline: tree && baselineName(tree), close };
}

/**
 * The tree's end-to-end program, built as the current one is (its front end
 * with the test hooks, then the host); answers the program's path.
 */
export async function buildProgram(tree: BaselineTree): Promise<string> {
  const steps = [
    "VITE_E2E_HOOKS=1 node_modules/.bin/vite build --logLevel warn",
    "cmake --preset e2e -S host >/dev/null",
    "cmake --build build/host-e2e -j4 --target velora-player",
  ];
  for (const step of steps) {
    process.stderr.write(`baseline program: ${step}\n`);
    const r = await run("sh", ["-c", `cd "$0" && ${step}`, tree.dir]);
    if (r.code !== 0) throw new Error(`building the baseline program failed at "${step}":\n${r.stdout.slice(-2000)}${r.stderr.slice(-2000)}`);
  }
  return join(tree.dir, "build/host-e2e/velora-player");
}

/** One program to run: which build, and its binary. */
export interface ProgramSide {
  label: "baseline" | "current";
  binary: string;
}

/**
 * The programs a real-program benchmark compares: the baseline's, exported
 * and built (unless --no-baseline), then the current tree's.
 */
export async function programSides(): Promise<{ sides: ProgramSide[]; tree?: BaselineTree }> {
  const ref = await baselineRef();
  const current: ProgramSide = { label: "current", binary: programPath };
  if (ref === undefined) return { sides: [current] };
  const tree = await exportTree(ref);
  try {
    return { sides: [{ label: "baseline", binary: await buildProgram(tree) }, current], tree };
  } catch (err) {
    tree.remove();
    throw err;
  }
}
