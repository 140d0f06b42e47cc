// The programme table of the selected archive channel. A programme table is
// one of the panel's heaviest answers, and holding Down over a column of
// channels would ask for one per row: the table is asked for only once the
// selection has rested on a channel for the preview delay, a move cancels
// what it supersedes (a waiting ask, or the showing of a late answer), and
// every answer is kept for the visit, so coming back to a channel asks
// nothing.
import { useCallback, useEffect, useMemo, useSyncExternalStore } from "react";
import { errorKeyFor, type PanelErrorKey } from "../../core/xtream";

export type TablePhase = "idle" | "loading" | "ready" | "error";

export interface TableState {
  /** The selected channel, or null. */
  sid: number | null;
  phase: TablePhase;
  /** The panel's answer, when ready. */
  answer?: unknown;
  errorKey?: PanelErrorKey;
}

const IDLE: TableState = { sid: null, phase: "idle" };

export class ReplayTables {
  private state: TableState = IDLE;
  private readonly kept = new Map<number, unknown>();
  private readonly listeners = new Set<() => void>();
  private timer: ReturnType<typeof setTimeout> | undefined;
  /** Counts selections: an answer for an older one is kept but not shown. */
  private turn = 0;
  private closed = false;

  constructor(
    private readonly fetchTable: (sid: number) => Promise<unknown>,
    private delayMs: number,
  ) {}

  getState = (): TableState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  };

  setDelay(ms: number): void {
    this.delayMs = ms;
  }

  /** Selects a channel at once; its table is shown from the visit's answers or asked for after the delay. */
  select(sid: number | null): void {
    if (this.closed || sid === this.state.sid) return;
    const turn = ++this.turn;
    clearTimeout(this.timer);
    this.timer = undefined;
    if (sid === null) return this.set(IDLE);
    if (this.kept.has(sid)) return this.set({ sid, phase: "ready", answer: this.kept.get(sid) });
    this.set({ sid, phase: "loading" });
    this.timer = setTimeout(() => {
      this.timer = undefined;
      this.ask(sid, turn);
    }, this.delayMs);
  }

  /** Asks again for the selected channel's table now, as after a failure. */
  retry(): void {
    const sid = this.state.sid;
    if (this.closed || sid === null || this.state.phase !== "error") return;
    const turn = ++this.turn;
    this.set({ sid, phase: "loading" });
    this.ask(sid, turn);
  }

  /** Takes selections again after `close`. */
  open(): void {
    this.closed = false;
  }

  /** Stops waiting; answers still arriving are dropped. */
  close(): void {
    this.closed = true;
    this.turn += 1;
    clearTimeout(this.timer);
    this.timer = undefined;
    // The next open selects afresh.
    this.state = IDLE;
  }

  private ask(sid: number, turn: number): void {
    let pending: Promise<unknown>;
    try {
      pending = Promise.resolve(this.fetchTable(sid));
    } catch (e) {
      pending = Promise.reject(e);
    }
    pending.then(
      (answer) => {
        if (this.closed) return;
        this.kept.set(sid, answer);
        if (turn === this.turn) this.set({ sid, phase: "ready", answer });
      },
      (err: unknown) => {
        // A failure is not kept: the next visit to the channel asks again.
        if (!this.closed && turn === this.turn) this.set({ sid, phase: "error", errorKey: errorKeyFor(err) });
      },
    );
  }

  private set(next: TableState): void {
    this.state = next;
    for (const listener of [...this.listeners]) listener();
  }
}

/** The selected channel's table state; a new `fetchTable` (another line) starts a new visit. */
export function useReplayTable(fetchTable: (sid: number) => Promise<unknown>, sid: number | null, delayMs: number): [TableState, () => void] {
  const tables = useMemo(() => new ReplayTables(fetchTable, delayMs), [fetchTable]);
  tables.setDelay(delayMs);
  useEffect(() => {
    tables.open();
    return () => tables.close();
  }, [tables]);
  useEffect(() => tables.select(sid), [tables, sid]);
  const state = useSyncExternalStore(tables.subscribe, tables.getState, tables.getState);
  return [state, useCallback(() => tables.retry(), [tables])];
}
