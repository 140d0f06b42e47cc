import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, readFileSync, readlinkSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createServer } from "node:net";
import { Inspector } from "./inspector";
import { run } from "./process";

export const programPath = resolve(__dirname, "../../build/host/velora-player");

export interface Geometry {
  x: number;
  y: number;
  width: number;
  height: number;
}

// One run of the real program with its own configuration and temporary
// directories, on the given display.
export class Program {
  readonly home = mkdtempSync(join(tmpdir(), "velora-e2e-"));
  readonly configDir = join(this.home, "config", "com.velora.player");
  readonly tmpDir = join(this.home, "tmp");
  readonly inspectorPort: Promise<number> = freePort();
  child?: ChildProcess;
  private inspector?: Inspector;
  exited?: Promise<number | null>;
  window = "";

  constructor(readonly display: string, readonly extraEnv: Record<string, string> = {}) {}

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
  async start(shellPrefix = ""): Promise<void> {
    await run("mkdir", ["-p", this.tmpDir, this.configDir]);
    const command = `${shellPrefix} exec "$0"`;
    const port = await this.inspectorPort;
    this.child = spawn("sh", ["-c", command, programPath], {
      env: { ...process.env, ...this.env, WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}` },
      // Its own process group, so the web processes it starts end with it.
      detached: true,
      stdio: ["ignore", "ignore", "pipe"],
    });
    this.exited = new Promise((res) => this.child!.on("exit", (code) => res(code)));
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

  async geometry(): Promise<Geometry> {
    const r = await run("xdotool", ["getwindowgeometry", "--shell", this.window], { env: { DISPLAY: this.display } });
    const v = (k: string) => Number((r.stdout.match(new RegExp(`^${k}=(-?\\d+)`, "m")) ?? [])[1]);
    return { x: v("X"), y: v("Y"), width: v("WIDTH"), height: v("HEIGHT") };
  }

  // The page of the main window, once its bridge is there.
  async page(): Promise<Inspector> {
    if (!this.inspector) {
      this.inspector = await Inspector.connect(await this.inspectorPort);
      // The first target may still be loading: wait for our page with its bridge.
      await this.inspector.waitFor(
        "location.href.startsWith('velora://localhost/') && document.readyState === 'complete' && window.appNative",
      );
    }
    return this.inspector;
  }

  fdTarget(fd: number): string {
    return readlinkSync(`/proc/${this.child!.pid}/fd/${fd}`);
  }

  // Asks the window manager to close the window, as the user's close button does.
  async close(): Promise<number | null> {
    await run("wmctrl", ["-i", "-c", this.window], { env: { DISPLAY: this.display } });
    return this.exited!;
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

  async dispose(): Promise<void> {
    this.inspector?.close();
    if (this.child && this.child.exitCode === null) {
      try {
        process.kill(-this.child.pid!, "SIGKILL");
      } catch {
        this.child.kill("SIGKILL");
      }
      await this.exited;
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

function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address() as { port: number };
      server.close(() => resolve(port));
    });
  });
}
