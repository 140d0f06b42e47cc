import { spawn, type ChildProcess } from "node:child_process";
import { fileURLToPath } from "node:url";

export interface VirtualDisplay {
  display: string;
  stop(): Promise<void>;
}

// The one way this project starts a display, shared with the scripts: a
// number free on the whole machine, its lock held, a window manager on it.
const VIRTUAL_DISPLAY = fileURLToPath(new URL("../../scripts/lib/virtual-display.sh", import.meta.url));

// Resolves once the window manager owns the screen; stop() ends the display
// and everything on it that the script started.
export async function startDisplay(size = "1920x1080"): Promise<VirtualDisplay> {
  // Its own process group: a stop reaches the server and the window
  // manager even should the script be past answering.
  const child = spawn(VIRTUAL_DISPLAY, [size], { detached: true, stdio: ["ignore", "pipe", "pipe"] });
  let errors = "";
  child.stderr!.on("data", (chunk: Buffer) => (errors += chunk.toString()));
  const display = await new Promise<string>((resolve, reject) => {
    let text = "";
    child.stdout!.on("data", (chunk: Buffer) => {
      text += chunk.toString();
      if (text.includes("\n")) resolve(text.trim());
    });
    child.on("error", reject);
    child.on("exit", (code) => reject(new Error(`no virtual display (${code}): ${errors.trim()}`)));
  });
  return {
    display,
    stop: () => stopChild(child, { group: true }),
  };
}

// Ends a child, or with `group` the process group it leads (spawned
// detached), and waits until it is gone.
export async function stopChild(child: ChildProcess, { group = false } = {}): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const gone = new Promise<void>((resolve) => child.once("exit", () => resolve()));
  if (group) process.kill(-child.pid!, "SIGTERM");
  else child.kill("SIGTERM");
  await gone;
}
