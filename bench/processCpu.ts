/// <reference types="node" />
// The CPU a running program takes, as the real-program benchmarks read it:
// utime + stime of its own process and of its WebKit children from /proc,
// grouped by role, and the program stopped and continued with all of them
// so that it takes nothing while another side is measured.
import { readFileSync } from "node:fs";
import { run } from "../tests/support/process";
import type { Program } from "../tests/support/program";

/** A program's processes by role: its own (host), its WebKit children, the rest. */
export const ROLES = ["host", "web", "network", "other"] as const;
export type Role = (typeof ROLES)[number];

function roleOf(index: number, name: string): Role {
  if (index === 0) return "host";
  if (name.startsWith("WebKitWebProces")) return "web";
  if (name.startsWith("WebKitNetworkPr")) return "network";
  return "other";
}

/** The kernel's clock ticks per second, in which /proc/PID/stat counts CPU time. */
export async function clockTicksPerSecond(): Promise<number> {
  return Number((await run("getconf", ["CLK_TCK"])).stdout.trim()) || 100;
}

/** utime + stime in clock ticks, all threads; undefined once the process is gone. */
function cpuTicks(pid: number): number | undefined {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    // The command name may hold spaces and parentheses: fields follow its last ")".
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return Number(fields[11]) + Number(fields[12]);
  } catch {
    return undefined;
  }
}

export interface CpuSample {
  at: number;
  ticks: Map<number, { role: Role; ticks: number }>;
}

export function sampleCpu(program: Program): CpuSample {
  const ticks = new Map<number, { role: Role; ticks: number }>();
  program.processes().forEach(({ pid, name }, i) => {
    const t = cpuTicks(pid);
    if (t !== undefined) ticks.set(pid, { role: roleOf(i, name), ticks: t });
  });
  return { at: performance.now(), ticks };
}

/** Per role: % of one core over the window, and how many processes took part. */
export type Usage = Record<Role, { percent: number; processes: number }>;

export function usageBetween(a: CpuSample, b: CpuSample, ticksPerSecond: number): Usage {
  const usage = Object.fromEntries(ROLES.map((r) => [r, { percent: 0, processes: 0 }])) as Usage;
  const wallSeconds = (b.at - a.at) / 1000;
  // A process started within the window counts from zero; one that ended is left out.
  for (const [pid, end] of b.ticks) {
    const used = end.ticks - (a.ticks.get(pid)?.ticks ?? 0);
    usage[end.role].percent += (100 * used) / ticksPerSecond / wallSeconds;
    usage[end.role].processes += 1;
  }
  return usage;
}

/** Stops or continues the program with its web and network processes (one process group). */
export function freeze(program: Program, on: boolean): void {
  process.kill(-program.child!.pid!, on ? "SIGSTOP" : "SIGCONT");
}
