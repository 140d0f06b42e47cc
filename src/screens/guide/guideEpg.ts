// The programme tables of the guide's rows. Only drawn rows ask; a row that
// scrolls away before its turn takes its wish back. At most EPG_CONCURRENCY
// tables are asked for at once, and the next one is always the wished row
// nearest the view, so the rows on screen come before rows already scrolled
// past (the catalogue's own limiter serves in arrival order). Each row is
// told of its own table only: an answer redraws one row, not the grid.
// Wishes are the rows', tables the channels': a channel listed twice is
// asked for once and fills both rows, and keeps its wish while either row is
// drawn.
import { EPG_CONCURRENCY } from "../../core/catalogue";
import { guideProgrammes, type GuideProgramme } from "./guideModel";

/** A table that failed is asked for again this long after, while a row of its channel is drawn. */
export const EPG_RETRY_MS = 60_000;

export interface GuideEpgOptions {
  /** At most this many tables asked for at once. */
  max?: number;
  retryMs?: number;
  now?: () => number;
}

interface Entry {
  progs: readonly GuideProgramme[];
  /** Set when the request failed. */
  failedAt?: number;
  /** The failure's minute is up (set by its timer, whose clock may run a little ahead of `now`). */
  retry?: boolean;
}

const NONE: readonly GuideProgramme[] = Object.freeze([]);

export class GuideEpg {
  private readonly entries = new Map<number, Entry>();
  private readonly running = new Set<number>();
  /** Drawn row → its stream id. */
  private readonly rows = new Map<number, number>();
  private readonly retryTimers = new Set<ReturnType<typeof setTimeout>>();
  private readonly listeners = new Map<number, Set<() => void>>();
  private centre = 0;
  private closed = false;
  private readonly max: number;
  private readonly retryMs: number;
  private readonly now: () => number;

  constructor(
    private readonly fetchTable: (sid: number) => Promise<unknown>,
    options: GuideEpgOptions = {},
  ) {
    this.max = options.max ?? EPG_CONCURRENCY;
    this.retryMs = options.retryMs ?? EPG_RETRY_MS;
    this.now = options.now ?? Date.now;
  }

  /** The channel's programmes; undefined while not loaded, empty when it has none or the request failed. */
  get(sid: number): readonly GuideProgramme[] | undefined {
    return this.entries.get(sid)?.progs;
  }

  isRunning(sid: number): boolean {
    return this.running.has(sid);
  }

  /** Calls `listener` when the channel's table arrives or fails. */
  subscribe(sid: number, listener: () => void): () => void {
    let set = this.listeners.get(sid);
    if (!set) this.listeners.set(sid, (set = new Set()));
    set.add(listener);
    return () => {
      set.delete(listener);
      if (set.size === 0 && this.listeners.get(sid) === set) this.listeners.delete(sid);
    };
  }

  /**
   * A drawn row at `index` asks for its channel: nothing happens while the
   * table is held or asked for, except that a table that failed a while ago
   * is asked for again.
   */
  ensure(sid: number, index: number): void {
    if (this.closed || !Number.isFinite(sid) || sid <= 0) return;
    this.rows.set(index, sid);
    if (this.due(sid)) this.pump();
  }

  /** The row at `index` left the drawing: unless its request already started, it asks for nothing. */
  release(sid: number, index: number): void {
    if (this.rows.get(index) === sid) this.rows.delete(index);
  }

  /** The row the view is centred on: waiting rows nearest it go first. */
  setCentre(index: number): void {
    this.centre = index;
  }

  /** Takes requests again after `close`. */
  open(): void {
    this.closed = false;
  }

  /** Requests that have not started are dropped; answers still arriving are ignored. */
  close(): void {
    this.closed = true;
    this.rows.clear();
    for (const timer of this.retryTimers) clearTimeout(timer);
    this.retryTimers.clear();
  }

  /** Whether the channel's table is to be asked for: never asked, or failed and its minute is up. */
  private due(sid: number): boolean {
    if (this.running.has(sid)) return false;
    const held = this.entries.get(sid);
    if (!held) return true;
    return held.failedAt !== undefined && (held.retry === true || this.now() - held.failedAt >= this.retryMs);
  }

  private next(): number | undefined {
    let best: number | undefined;
    let bestDistance = Infinity;
    let bestIndex = Infinity;
    for (const [index, sid] of this.rows) {
      if (!this.due(sid)) continue;
      const distance = Math.abs(index - this.centre);
      if (distance < bestDistance || (distance === bestDistance && index < bestIndex)) {
        best = sid;
        bestDistance = distance;
        bestIndex = index;
      }
    }
    return best;
  }

  private pump(): void {
    while (!this.closed && this.running.size < this.max) {
      const sid = this.next();
      if (sid === undefined) return;
      this.start(sid);
    }
  }

  private start(sid: number): void {
    this.running.add(sid);
    let pending: Promise<unknown>;
    try {
      pending = Promise.resolve(this.fetchTable(sid));
    } catch (e) {
      pending = Promise.reject(e);
    }
    pending
      .then((answer): Entry => ({ progs: guideProgrammes(answer) }))
      .catch((): Entry => ({ progs: NONE, failedAt: this.now() }))
      .then((entry) => {
        this.running.delete(sid);
        if (this.closed) return;
        this.entries.set(sid, entry);
        // A row that stays on screen is not redrawn by anything: its retry
        // has to come by itself.
        if (entry.failedAt !== undefined) this.retryLater(entry);
        for (const listener of [...(this.listeners.get(sid) ?? [])]) listener();
        this.pump();
      });
  }

  private retryLater(entry: Entry): void {
    const timer = setTimeout(() => {
      this.retryTimers.delete(timer);
      entry.retry = true;
      this.pump();
    }, this.retryMs);
    this.retryTimers.add(timer);
  }
}
