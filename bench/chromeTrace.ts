// Chromium traces as the page benchmarks read them: what the renderer did
// while some work ran, its tasks, and the main thread's busy time.
import type { CDPSession } from "playwright-core";
import type { TraceEvent } from "./support";

/** Enough for key dispatches, frames, tasks and user-timing marks. */
const CATEGORIES = "devtools.timeline,blink,toplevel,blink.user_timing";

/** Runs `work` while the browser is traced and answers what the trace holds. */
export async function traced(cdp: CDPSession, work: () => Promise<void>): Promise<TraceEvent[]> {
  const events: TraceEvent[] = [];
  const collect = (d: { value: object[] }) => void events.push(...(d.value as TraceEvent[]));
  cdp.on("Tracing.dataCollected", collect);
  const complete = new Promise<void>((done) => cdp.once("Tracing.tracingComplete", () => done()));
  await cdp.send("Tracing.start", { categories: CATEGORIES, transferMode: "ReportEvents" });
  try {
    await work();
  } finally {
    await cdp.send("Tracing.end");
    await complete;
    cdp.off("Tracing.dataCollected", collect);
  }
  return events;
}

/** The events with a duration. */
export const spansOf = (events: readonly TraceEvent[]) => events.filter((e) => e.ph === "X" && typeof e.dur === "number");

/** A task of a thread's loop (category "toplevel"): newer Chromium names it after the thread controller. */
export const isTask = (e: TraceEvent) => e.name === "ThreadControllerImpl::RunTask" || e.name === "RunTask";

/** Whether two events ran on one thread of one process. */
export const sameThread = (a: TraceEvent, b: TraceEvent) => a.pid === b.pid && a.tid === b.tid;

/** The thread's task time inside [from, to] (trace microseconds), in ms; tasks cut at the edges. */
export function busyBetween(tasks: readonly TraceEvent[], from: number, to: number): number {
  let us = 0;
  for (const t of tasks) {
    const start = Math.max(from, t.ts);
    const end = Math.min(to, t.ts + (t.dur ?? 0));
    if (end > start) us += end - start;
  }
  return us / 1000;
}
