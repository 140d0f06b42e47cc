// The programme table of the selected archive channel. A programme table is
// one of the panel's heaviest answers, and holding Down over a column of
// channels would ask for one per row: the table is asked for only once the
// selection has rested on a channel for the preview delay, a move cancels
// what it supersedes (a waiting ask, or the showing of a late answer), and
// answers are kept for as long as the catalogue calls a table fresh, so
// coming back to a channel soon asks nothing. Past that the programmes that
// aired since are what the user came for, and the table is asked anew.
import { useCallback, useEffect, useMemo, useSyncExternalStore } from "react";
import { isFresh } from "../../core/catalogue";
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

interface Kept {
  answer: unknown;
  /** When it arrived, in ms since the epoch. */
  at: number;
}

export class ReplayTables {
  private state: TableState = IDLE;
  private readonly kept = new Map<number, Kept>();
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
    const kept = this.freshKept(sid);
    if (kept) return this.set({ sid, phase: "ready", answer: kept.answer });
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

  /**
   * Asks again for the table on screen once it is no longer fresh (as when
   * the player closes after a long replay); it stays shown until the new one
   * arrives, and when the ask fails.
   */
  refreshShown(): void {
    const { sid, phase } = this.state;
    if (this.closed || sid === null || phase !== "ready" || this.freshKept(sid)) return;
    this.ask(sid, ++this.turn);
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
        this.kept.set(sid, { answer, at: Date.now() });
        if (turn === this.turn) this.set({ sid, phase: "ready", answer });
      },
      (err: unknown) => {
        // A failure is not kept: the next visit to the channel asks again.
        // Nor does it take the place of a table already shown.
        if (!this.closed && turn === this.turn && this.state.phase !== "ready") this.set({ sid, phase: "error", errorKey: errorKeyFor(err) });
      },
    );
  }

  private freshKept(sid: number): Kept | undefined {
    const kept = this.kept.get(sid);
    if (!kept) return undefined;
    if (isFresh(kept.at, Date.now())) return kept;
    this.kept.delete(sid);
    return undefined;
  }

  private set(next: TableState): void {
    this.state = next;
    for (const listener of [...this.listeners]) listener();
  }
}

/**
 * The selected channel's table state, a retry after a failure and a refresh
 * of an old table on screen; a new `fetchTable` (another line) starts a new visit.
 */
export function useReplayTable(fetchTable: (sid: number) => Promise<unknown>, sid: number | null, delayMs: number): [TableState, () => void, () => void] {
  const tables = useMemo(() => new ReplayTables(fetchTable, delayMs), [fetchTable]);
  tables.setDelay(delayMs);
  useEffect(() => {
    tables.open();
    return () => tables.close();
  }, [tables]);
  useEffect(() => tables.select(sid), [tables, sid]);
  const state = useSyncExternalStore(tables.subscribe, tables.getState, tables.getState);
  return [state, useCallback(() => tables.retry(), [tables]), useCallback(() => tables.refreshShown(), [tables])];
}
