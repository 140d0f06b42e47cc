import { STATUS_POLL_MS } from "../net/constants";
import { fileContinueEntries } from "../stores/continueWatching";
import { installDiagnostics } from "./diagnostics";
import { exemptLineHost } from "./exemptLineHost";
import { linesFromStatus, nextCurrentLine, pickCandidate, type Line } from "./lines";
import { fetchStatus, registerDevice, type PortalStatus } from "./portalClient";
import { getSavedLineId, saveLine } from "./rememberedLine";

export type DevicePhase = "loading" | "ready" | "need_playlist" | "error";

export interface DeviceSnapshot {
  phase: DevicePhase;
  status: PortalStatus | null;
  /** Set whenever `phase` is "ready". */
  line: Line | null;
  lines: Line[];
  /** The last registration or loading-poll failure; a later success leaves it. */
  error: string;
}

/**
 * How one registration ended for whoever started it: its status applied, its
 * failure shown (phase "error"), or dropped because a newer registration or
 * the end of the device state overtook it.
 */
export type ReloadOutcome = "done" | "failed" | "dropped";

export interface DeviceState extends DeviceSnapshot {
  setLine(line: Line): void;
  reload(): Promise<ReloadOutcome>;
}

export interface PortalCalls {
  registerDevice(): Promise<PortalStatus>;
  fetchStatus(): Promise<PortalStatus>;
}

/** A linked device needs no quick answer; one a minute keeps its lines fresh. */
export const READY_POLL_MS = 60_000;
export const RETRY_BASE_MS = 5_000;
export const RETRY_MAX_MS = 60_000;

/** Wait before the next registration after `failures` earlier failures in a row: 5, 10, 20, 40, 60, 60 … s. */
export function retryDelayMs(failures: number): number {
  return Math.min(RETRY_MAX_MS, RETRY_BASE_MS * 2 ** failures);
}

function pollEveryMs(phase: DevicePhase): number | null {
  if (phase === "ready") return READY_POLL_MS;
  if (phase === "error") return null;
  return STATUS_POLL_MS;
}

function messageOf(err: unknown, fallback: string): string {
  const message = (err as { message?: unknown } | null)?.message;
  return typeof message === "string" && message !== "" ? message : fallback;
}

export interface DeviceController {
  getSnapshot(): DeviceSnapshot;
  subscribe(listener: () => void): () => void;
  /** Registers and starts polling; may follow a `stop` (React runs effects twice in strict mode). */
  start(): void;
  /** After this nothing that settles changes the state. */
  stop(): void;
  setLine(line: Line): void;
  reload(): Promise<ReloadOutcome>;
}

const INITIAL: DeviceSnapshot = { phase: "loading", status: null, line: null, lines: [], error: "" };

export function createDeviceController(portal: PortalCalls = { registerDevice, fetchStatus }): DeviceController {
  let snapshot = INITIAL;
  const listeners = new Set<() => void>();
  // Every start begins a new run; answers of an older run are dropped.
  let run = 0;
  // Every registration supersedes the one before it: Retry pressed while an
  // earlier request still waits must not be undone by that request's late
  // answer, whether it fails or brings an older status.
  let registration = 0;
  let running = false;
  let failures = 0;
  let retryTimer: ReturnType<typeof setTimeout> | undefined;
  let pollTimer: ReturnType<typeof setInterval> | undefined;

  function clearRetry(): void {
    if (retryTimer !== undefined) clearTimeout(retryTimer);
    retryTimer = undefined;
  }

  function restartPolling(): void {
    if (pollTimer !== undefined) clearInterval(pollTimer);
    pollTimer = undefined;
    const every = pollEveryMs(snapshot.phase);
    if (running && every !== null) pollTimer = setInterval(poll, every);
  }

  function update(patch: Partial<DeviceSnapshot>): void {
    const before = snapshot.phase;
    snapshot = { ...snapshot, ...patch };
    if (snapshot.phase !== before) restartPolling();
    for (const listener of [...listeners]) listener();
  }

  function current(of: number): boolean {
    return running && of === run;
  }

  function applyStatus(status: PortalStatus): void {
    // A status in hand makes a pending retry pointless; left running it
    // would drop a ready device back to the loading view.
    clearRetry();
    const lines = linesFromStatus(status);
    if (lines.length === 0) {
      exemptLineHost(null);
      update({ status, lines, line: null, phase: "need_playlist" });
      return;
    }
    // Before the screens see the lines: an entry an older build saved
    // without its line goes under the line that built it, so another line's
    // film of the same id neither resumes at its place nor takes it away.
    fileContinueEntries(lines);
    const candidate = pickCandidate(lines, getSavedLineId());
    installDiagnostics(lines, candidate);
    const line = nextCurrentLine(snapshot.line, lines, candidate);
    // Before the screens see the line, so their first request is let through.
    exemptLineHost(line);
    update({ status, lines, line, phase: "ready" });
  }

  function register(): Promise<ReloadOutcome> {
    if (!running) return Promise.resolve("dropped");
    const of = run;
    const attempt = ++registration;
    const latest = () => current(of) && attempt === registration;
    clearRetry();
    update({ phase: "loading", error: "" });
    return portal.registerDevice().then(
      (status): ReloadOutcome => {
        if (!latest()) return "dropped";
        failures = 0;
        applyStatus(status);
        return "done";
      },
      (err: unknown): ReloadOutcome => {
        if (!latest()) return "dropped";
        update({ phase: "error", error: messageOf(err, "cannot reach server") });
        clearRetry();
        retryTimer = setTimeout(() => void register(), retryDelayMs(failures));
        failures++;
        return "failed";
      },
    );
  }

  function poll(): void {
    const of = run;
    portal.fetchStatus().then(
      (status) => {
        if (current(of)) applyStatus(status);
      },
      (err: unknown) => {
        if (!current(of) || snapshot.phase !== "loading") return;
        update({ phase: "error", error: messageOf(err, "network error") });
      },
    );
  }

  return {
    getSnapshot: () => snapshot,
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    start() {
      if (running) return;
      running = true;
      run++;
      restartPolling();
      void register();
    },
    stop() {
      running = false;
      run++;
      clearRetry();
      restartPolling();
    },
    setLine(line) {
      saveLine(line);
      exemptLineHost(line);
      update({ line });
    },
    reload: register,
  };
}
