import { spawn, type ChildProcess } from "node:child_process";
import { closeSync, copyFileSync, mkdirSync, mkdtempSync, openSync, readFileSync, readdirSync, readlinkSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { Inspector } from "./inspector";
import { run } from "./process";

// The end-to-end test program: its front end carries the test hooks
// (cmake --preset e2e, after npm run build:e2e). VELORA_E2E_PROGRAM names
// another build of it, such as an earlier revision's, to see a suite fail
// where that build falls short.
export const programPath = process.env.VELORA_E2E_PROGRAM || fileURLToPath(new URL("../../build/host-e2e/velora-player", import.meta.url));

/** Where the output and the diagnostic log of every program run are kept. */
export const ARTIFACTS_DIR = fileURLToPath(new URL("../../out/test-artifacts", import.meta.url));

export interface Geometry {
  x: number;
  y: number;
  width: number;
  height: number;
}

// One run of the real program with its own configuration and temporary
// directories, on the given display. Its standard output and error go to
// `outputPath`: the web process writes to them on every media start (ALSA
// complaints without a sound card), and an unread pipe fills after some
// 64 KB and blocks it in write(2) for good.
export class Program {
  readonly home = mkdtempSync(join(tmpdir(), "velora-e2e-"));
  readonly configDir = join(this.home, "config", "com.velora.player");
  readonly tmpDir = join(this.home, "tmp");
  readonly outputPath: string;
  private port = new Deferred<number>();
  /** The port the program's inspector listens on, known once start() has checked it is the program's. */
  readonly inspectorPort: Promise<number> = this.port.promise;
  child?: ChildProcess;
  private inspector?: Inspector;
  exited?: Promise<number | null>;
  window = "";

  // `label` names the artefact files (the test's name, say); `binary` is
  // another build of the program (another revision's, say).
  constructor(
    readonly display: string,
    readonly extraEnv: Record<string, string> = {},
    readonly label = "program",
    readonly binary = programPath,
  ) {
    this.outputPath = join(ARTIFACTS_DIR, `${artefactName(label)}-${process.pid}-${++runCount}.log`);
  }

  get env(): Record<string, string> {
    return {
      DISPLAY: this.display,
      HOME: this.home,
      XDG_CONFIG_HOME: join(this.home, "config"),
      XDG_DATA_HOME: join(this.home, "data"),
      XDG_CACHE_HOME: join(this.home, "cache"),
      TMPDIR: this.tmpDir,
      ...this.extraEnv,
    };
  }

  // `shellPrefix` lets a test start it with standard descriptors closed.
  // The inspector's port is picked before the program binds it, so another
  // process may take it first: WebKit then only warns and runs without an
  // inspector. Start again on the next port until the listening socket is
  // the program's own.
  async start(shellPrefix = ""): Promise<void> {
    await run("mkdir", ["-p", this.tmpDir, this.configDir]);
    mkdirSync(ARTIFACTS_DIR, { recursive: true });
    for (let attempt = 1; ; attempt++) {
      const port = nextInspectorPort();
      await this.launch(shellPrefix, port);
      if (listensOn(this.child!.pid!, port)) {
        this.port.resolve(port);
        return;
      }
      if (attempt === PORT_ATTEMPTS) throw new Error(`the inspector never got a port of its own (last tried ${port})`);
      await this.kill();
    }
  }

  private async launch(shellPrefix: string, port: number): Promise<void> {
    const command = `${shellPrefix} exec "$0"`;
    const output = openSync(this.outputPath, "a");
    try {
      this.child = spawn("sh", ["-c", command, this.binary], {
        env: { ...process.env, ...this.env, WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` },
        // Its own process group, so the web processes it starts end with it.
        detached: true,
        stdio: ["ignore", output, output],
      });
    } finally {
      closeSync(output);
    }
    const child = this.child;
    this.exited = new Promise((res) => child.on("exit", (code) => res(code)));
    // A search can trip over a window that another program is tearing
    // down at that moment (BadWindow); look again.
    let found = { stdout: "", stderr: "" };
    for (let attempt = 0; attempt < 5 && !found.stdout.trim(); attempt++) {
      found = await run("timeout", ["30", "xdotool", "search", "--sync", "--onlyvisible", "--pid", String(this.child.pid)], {
        env: { DISPLAY: this.display },
      });
    }
    this.window = found.stdout.trim().split("\n")[0] ?? "";
    if (!this.window) throw new Error(`no window appeared: ${found.stderr}`);
  }

  /** What the program and its web processes wrote to standard output and error so far. */
  output(): string {
    try {
      return readFileSync(this.outputPath, "utf8");
    } catch {
      return "";
    }
  }

  async geometry(): Promise<Geometry> {
    const r = await run("xdotool", ["getwindowgeometry", "--shell", this.window], { env: { DISPLAY: this.display } });
    const v = (k: string) => Number((r.stdout.match(new RegExp(`^${k}=(-?\\d+)`, "m")) ?? [])[1]);
    return { x: v("X"), y: v("Y"), width: v("WIDTH"), height: v("HEIGHT") };
  }

  // The page of the main window, once its bridge is there.
  async page(): Promise<Inspector> {
    if (!this.inspector || this.inspector.closed) this.inspector = await this.connectPage();
    return this.inspector;
  }

  // `quickMs` bounds each call while waiting: a target that does not answer
  // within it is taken for a dead one.
  private async connectPage(quickMs?: number): Promise<Inspector> {
    const inspector = await Inspector.connect(await this.inspectorPort);
    const callTimeoutMs = inspector.callTimeoutMs;
    if (quickMs !== undefined) inspector.callTimeoutMs = quickMs;
    try {
      // The first target may still be loading: wait for our page with its bridge.
      await inspector.waitFor(
        "location.href.startsWith('velora://localhost/') && document.readyState === 'complete' && window.appNative",
      );
    } catch (err) {
      inspector.close();
      throw err;
    }
    inspector.callTimeoutMs = callTimeoutMs;
    return inspector;
  }

  // The page once more after its web process changed. The old connection's
  // target is dead, and a connection made before the new page has loaded
  // may be handed the dead one too: connect anew until the page answers
  // with its bridge.
  async reconnect(timeoutMs = 30_000): Promise<Inspector> {
    this.inspector?.close();
    this.inspector = undefined;
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      try {
        this.inspector = await this.connectPage(RECONNECT_CALL_MS);
        return this.inspector;
      } catch (err) {
        if (Date.now() > deadline) throw err;
        await new Promise((r) => setTimeout(r, 200));
      }
    }
  }

  /** The program's web processes (WebKitWebProcess children), by pid. */
  webProcesses(): number[] {
    return childProcesses(this.child!.pid!).filter((pid) => readProc(pid, "comm").startsWith("WebKitWebProces"));
  }

  /** The program's own process first, then its children (web and network processes), with their command names. */
  processes(): { pid: number; name: string }[] {
    const host = this.child!.pid!;
    return [host, ...childProcesses(host)].map((pid) => ({ pid, name: readProc(pid, "comm").trim() }));
  }

  fdTarget(fd: number): string {
    return readlinkSync(`/proc/${this.child!.pid}/fd/${fd}`);
  }

  /** Key presses from X into the window, as the remote's keys arrive; `delayMs` between keys. */
  async pressKeys(names: string[], delayMs = 120): Promise<void> {
    const env = { DISPLAY: this.display };
    await run("xdotool", ["windowfocus", "--sync", this.window], { env });
    await run("xdotool", ["key", "--delay", String(delayMs), ...names], { env });
  }

  /** Iconifies the window, as the title bar's button does; restore() brings it back with the focus. */
  async minimise(): Promise<void> {
    await run("xdotool", ["windowminimize", "--sync", this.window], { env: { DISPLAY: this.display } });
  }

  async restore(): Promise<void> {
    await run("xdotool", ["windowactivate", "--sync", this.window], { env: { DISPLAY: this.display } });
  }

  // Asks the window manager to close the window, as the user's close button
  // does; answers the program's exit code.
  async close(): Promise<number | null> {
    await run("wmctrl", ["-i", "-c", this.window], { env: { DISPLAY: this.display } });
    let timer: NodeJS.Timeout | undefined;
    const late = new Promise<never>((_, reject) => {
      timer = setTimeout(() => reject(new Error(`the program did not end within ${WM_ANSWER_MS} ms of the window manager's close`)), WM_ANSWER_MS);
    });
    try {
      return await Promise.race([this.exited!, late]);
    } finally {
      clearTimeout(timer);
    }
  }

  /** The window's state as the window manager sets it (`_NET_WM_STATE`). */
  async wmState(): Promise<string> {
    return (await run("xprop", ["-id", this.window, "_NET_WM_STATE"], { env: { DISPLAY: this.display } })).stdout;
  }

  // Whether the window manager shows `atom` in the window's state, once it
  // has answered as wanted or the bound has passed.
  async waitForWmState(atom: string, wanted = true): Promise<boolean> {
    const deadline = Date.now() + WM_ANSWER_MS;
    for (;;) {
      const has = (await this.wmState()).includes(atom);
      if (has === wanted || Date.now() > deadline) return has;
      await new Promise((r) => setTimeout(r, 100));
    }
  }

  // Resizes and moves the window through the window manager, as the user
  // does, once it has applied both.
  async placeWindow(g: Geometry): Promise<void> {
    const env = { DISPLAY: this.display };
    // xdotool's --sync waits for the window to change without end.
    const bound = String(WM_ANSWER_MS / 1000);
    for (const args of [
      ["windowsize", "--sync", this.window, String(g.width), String(g.height)],
      ["windowmove", "--sync", this.window, String(g.x), String(g.y)],
    ]) {
      const r = await run("timeout", [bound, "xdotool", ...args], { env });
      if (r.code !== 0) throw new Error(`the window manager did not apply ${args[0]} within ${bound} s`);
    }
  }

  readConfig(name: string): string | undefined {
    try {
      return readFileSync(join(this.configDir, name), "utf8");
    } catch {
      return undefined;
    }
  }

  log(): string {
    try {
      return readFileSync(join(this.tmpDir, "velora-mpv.log"), "utf8");
    } catch {
      return "";
    }
  }

  private async kill(): Promise<void> {
    if (this.child && this.child.exitCode === null && this.child.signalCode === null) {
      try {
        process.kill(-this.child.pid!, "SIGKILL");
      } catch {
        this.child.kill("SIGKILL");
      }
      await this.exited;
    }
  }

  async dispose(): Promise<void> {
    this.inspector?.close();
    await this.kill();
    // The diagnostic log goes with the output, for a failure to be read later.
    try {
      copyFileSync(join(this.tmpDir, "velora-mpv.log"), this.outputPath.replace(/\.log$/, ".velora-mpv.log"));
    } catch {
      /* the run wrote no log */
    }
    // The web and network processes may still be writing their caches for
    // a moment; a leftover temporary directory is no test failure.
    try {
      rmSync(this.home, { recursive: true, force: true, maxRetries: 20, retryDelay: 100 });
    } catch {
      /* left for the system's temporary-file cleaning */
    }
  }
}

function readProc(pid: number, file: string): string {
  try {
    return readFileSync(`/proc/${pid}/${file}`, "utf8");
  } catch {
    return "";
  }
}

function childProcesses(parent: number): number[] {
  return readdirSync("/proc")
    .filter((d) => /^\d+$/.test(d))
    .map(Number)
    .filter((pid) => {
      // The command name may hold spaces and parentheses: fields follow its last ")".
      const stat = readProc(pid, "stat");
      return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]) === parent;
    });
}

/** Resident memory of a process in KiB, from /proc; undefined once it has ended (also while a zombie). */
export function residentKiB(pid: number): number | undefined {
  const m = /^VmRSS:\s+(\d+) kB/m.exec(readProc(pid, "status"));
  return m ? Number(m[1]) : undefined;
}

class Deferred<T> {
  resolve!: (value: T) => void;
  readonly promise = new Promise<T>((resolve) => (this.resolve = resolve));
}

let runCount = 0;

// A live page answers a peek in milliseconds, even while it loads.
const RECONNECT_CALL_MS = 2_000;

// The window manager answers a request in milliseconds on an idle machine;
// on one busy with other runs it has taken seconds. Well inside a test's
// minute, so a window manager that never answers fails that test alone.
export const WM_ANSWER_MS = 30_000;

function artefactName(label: string): string {
  return label.replace(/[^A-Za-z0-9._-]+/g, "-").replace(/^-+|-+$/g, "").slice(0, 100) || "program";
}

// Inspector ports come from a block of their own per test worker, below the
// range the kernel hands out for port 0 (32768 and up by default), so the
// fixture servers of the same run never get one; a port some other process
// holds anyway costs one more start (see start()).
const PORT_BASE = 20_000;
const PORT_BLOCK = 400;
const PORT_BLOCKS = 30;
const PORT_ATTEMPTS = 5;
const worker = Number(process.env.VITEST_POOL_ID ?? process.pid) % PORT_BLOCKS;
let portCursor = 0;

function nextInspectorPort(): number {
  return PORT_BASE + worker * PORT_BLOCK + (portCursor++ % PORT_BLOCK);
}

// Whether the TCP socket listening on 127.0.0.1:`port` is one of `pid`'s.
// The web context binds it before the window exists, so once the window is
// up the answer is final.
function listensOn(pid: number, port: number): boolean {
  let table: string;
  let fds: string[];
  try {
    table = readFileSync(`/proc/${pid}/net/tcp`, "utf8");
    fds = readdirSync(`/proc/${pid}/fd`);
  } catch {
    return false;
  }
  const wanted = `0100007F:${port.toString(16).toUpperCase().padStart(4, "0")}`;
  const inodes = new Set(
    table
      .split("\n")
      .slice(1)
      .map((line) => line.trim().split(/\s+/))
      .filter((f) => f[1] === wanted && f[3] === "0A")
      .map((f) => `socket:[${f[9]}]`),
  );
  return fds.some((fd) => {
    try {
      return inodes.has(readlinkSync(`/proc/${pid}/fd/${fd}`));
    } catch {
      return false;
    }
  });
}
