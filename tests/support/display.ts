import { spawn, type ChildProcess } from "node:child_process";
import { run } from "./process";

export interface VirtualDisplay {
  display: string;
  stop(): Promise<void>;
}

// Xvfb on a free display number it picks itself, with openbox as window
// manager: maximize, fullscreen and a polite close all need one.
export async function startDisplay(size = "1920x1080"): Promise<VirtualDisplay> {
  const xvfb = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", `${size}x24`, "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  const number = await new Promise<string>((resolve, reject) => {
    let text = "";
    xvfb.stdio[3]!.on("data", (chunk: Buffer) => {
      text += chunk.toString();
      if (text.includes("\n")) resolve(text.trim());
    });
    xvfb.on("exit", (code) => reject(new Error(`Xvfb ended with ${code}`)));
  });
  const display = `:${number}`;
  const wm = spawn("openbox", [], { stdio: "ignore", env: { ...process.env, DISPLAY: display } });
  for (let i = 0; i < 100; i++) {
    const r = await run("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], { env: { DISPLAY: display } });
    if (r.stdout.includes("window id")) break;
    await new Promise((r2) => setTimeout(r2, 100));
  }
  return {
    display,
    async stop() {
      await Promise.all([stopChild(wm), stopChild(xvfb)]);
    },
  };
}

export async function stopChild(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const gone = new Promise<void>((resolve) => child.once("exit", () => resolve()));
  child.kill("SIGTERM");
  await gone;
}
