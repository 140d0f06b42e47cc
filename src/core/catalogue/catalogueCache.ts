import { createStore } from "../stores/store";
import { createLimiter } from "./epgLimiter";
import type { KvStore } from "./kvStore";

/** Answers younger than this are served without asking the panel. */
export const FRESH_MS = 10 * 60 * 1000;
/** Snapshots older than this are dropped at start-up. */
export const SNAPSHOT_MAX_AGE_MS = 24 * 60 * 60 * 1000;
/**
 * TVs often start with a wrong clock and correct it later, so an entry may be
 * dated ahead of "now". A little drift is normal; an entry further ahead
 * would otherwise count as fresh for ever, so it is treated as invalid.
 */
export const CLOCK_SKEW_MS = 5 * 60 * 1000;
/** Larger lists stay in memory only: the structured clone alone stalls a TV. */
export const SNAPSHOT_MAX_ITEMS = 96_000;
/** Full-guide requests are heavy for panels; more at once get lines banned. */
export const EPG_CONCURRENCY = 4;
/**
 * Guide answers kept in memory, the least recently fetched dropped first.
 * A cap rather than age-based eviction: scrolling a 5,000-channel guide
 * fetches thousands of tables well inside the freshness window, so age alone
 * would not bound memory, while a cap does and still covers several pages
 * of 40 guide rows.
 */
export const EPG_MEMORY_CAP = 200;
export const SNAPSHOT_PREFIX = "velora_snap:";

/** What names a line's cache entries: two lines with these equal share them. */
export interface SessionKey {
  baseUrl: string;
  username: string;
}

/** The panel requests behind the catalogue; the Xtream client fits this. */
export interface CatalogueSource<S extends SessionKey> {
  liveCategories: (session: S) => Promise<unknown>;
  liveStreams: (session: S) => Promise<unknown>;
  vodCategories: (session: S) => Promise<unknown>;
  vodStreams: (session: S, categoryId?: string) => Promise<unknown>;
  seriesCategories: (session: S) => Promise<unknown>;
  series: (session: S, categoryId?: string) => Promise<unknown>;
  simpleDataTable: (session: S, streamId: string) => Promise<unknown>;
}

export type SessionOf<Src> = Src extends CatalogueSource<infer S extends SessionKey> ? S : never;
type Answer<F> = F extends (...args: never[]) => Promise<infer R> ? R : unknown;
type Id = string | number;

/** One function per list, each answering the panel's parsed JSON. */
export interface CatalogueTable<Src extends CatalogueSource<never>> {
  liveCategories(session: SessionOf<Src>): Promise<Answer<Src["liveCategories"]>>;
  liveStreams(session: SessionOf<Src>): Promise<Answer<Src["liveStreams"]>>;
  vodCategories(session: SessionOf<Src>): Promise<Answer<Src["vodCategories"]>>;
  vodStreams(session: SessionOf<Src>, categoryId?: Id): Promise<Answer<Src["vodStreams"]>>;
  seriesCategories(session: SessionOf<Src>): Promise<Answer<Src["seriesCategories"]>>;
  series(session: SessionOf<Src>, categoryId?: Id): Promise<Answer<Src["series"]>>;
  epg(session: SessionOf<Src>, streamId: Id): Promise<Answer<Src["simpleDataTable"]>>;
}

/** The stored value of a snapshot. */
export interface CatalogueSnapshot {
  at: number;
  value: unknown;
}

export interface CatalogueCache<Src extends CatalogueSource<never>> {
  catalogue: CatalogueTable<Src>;
  /** Forgets every list, in memory and on disk, and bumps the version. */
  clear(): void;
  cancelQueuedEpg(): void;
  getVersion(): number;
  subscribe(listener: () => void): () => void;
}

const PERSISTED: ReadonlySet<string> = new Set(["liveCats", "liveStreams", "vodCats", "seriesCats"]);
const EPG = "epg:";

/** Whether a snapshot dated `at` may be used at `now`. */
export function snapshotUsable(at: unknown, now: number): at is number {
  return (
    typeof at === "number" &&
    Number.isFinite(at) &&
    at > 0 &&
    at - now <= CLOCK_SKEW_MS &&
    now - at <= SNAPSHOT_MAX_AGE_MS
  );
}

/** Whether a memory entry dated `at` can be answered without a refresh. */
export function isFresh(at: number, now: number): boolean {
  const age = now - at;
  return age < FRESH_MS && age >= -CLOCK_SKEW_MS;
}

function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null;
}

interface Entry {
  at: number;
  value: unknown;
}

interface Flight {
  promise: Promise<unknown>;
}

export function createCatalogueCache<Src extends CatalogueSource<never>>(source: Src, kv: KvStore): CatalogueCache<Src> {
  type S = SessionOf<Src>;
  // The source's session type is inferred from its functions; these calls
  // only hand each session back to the source it came from.
  const src = source as unknown as CatalogueSource<SessionKey>;

  const memory = new Map<string, Entry>();
  const inflight = new Map<string, Flight>();
  const epgOrder = new Set<string>();
  const version = createStore(0);
  const limiter = createLimiter(EPG_CONCURRENCY);
  let snapshotLoad: Promise<void> | null = null;
  // Bumped by every clear: work begun before a clear may still answer its
  // caller, but must not write its result back into the cleared cache.
  let generation = 0;

  const bump = () => version.setState((v) => v + 1);

  async function readSnapshots(): Promise<void> {
    const gen = generation;
    try {
      const keys = await kv.keys(SNAPSHOT_PREFIX);
      await Promise.all(
        keys.map(async (key) => {
          const snap = await kv.get(key);
          if (!isRecord(snap) || !snapshotUsable(snap.at, Date.now())) {
            if (snap !== null) void kv.delete(key);
            return;
          }
          if (gen !== generation) return;
          const cacheKey = key.slice(SNAPSHOT_PREFIX.length);
          const held = memory.get(cacheKey);
          if (held && held.at >= snap.at) return;
          memory.set(cacheKey, { at: snap.at, value: snap.value });
        }),
      );
    } catch {
      // Snapshots only save a start-up request; the network still answers.
    }
  }

  function remember(key: string, kind: string, at: number, value: unknown): void {
    memory.set(key, { at, value });
    if (!kind.startsWith(EPG)) return;
    epgOrder.delete(key);
    epgOrder.add(key);
    for (const oldest of epgOrder) {
      if (epgOrder.size <= EPG_MEMORY_CAP) break;
      epgOrder.delete(oldest);
      memory.delete(oldest);
    }
  }

  function writeSnapshot(key: string, at: number, value: unknown): void {
    const items = Array.isArray(value) ? value.length : 0;
    if (items > SNAPSHOT_MAX_ITEMS) return;
    const snapshot: CatalogueSnapshot = { at, value };
    void kv.put(SNAPSHOT_PREFIX + key, snapshot);
  }

  function start(key: string, kind: string, fetch: () => Promise<unknown>, staleServed: boolean): Promise<unknown> {
    const gen = generation;
    const call = () => {
      try {
        return Promise.resolve(fetch());
      } catch (e) {
        return Promise.reject(e);
      }
    };
    const flight: Flight = { promise: Promise.resolve() };
    // A flight removes only its own entry: after a clear the key may already
    // belong to a newer request.
    const land = () => {
      if (inflight.get(key) === flight) inflight.delete(key);
    };
    flight.promise = (kind.startsWith(EPG) ? limiter.run(call) : call()).then(
      (value) => {
        land();
        if (gen === generation) {
          const at = Date.now();
          remember(key, kind, at, value);
          if (PERSISTED.has(kind)) writeSnapshot(key, at, value);
          if (staleServed) bump();
        }
        return value;
      },
      (error: unknown) => {
        land();
        throw error;
      },
    );
    inflight.set(key, flight);
    return flight.promise;
  }

  function lookup(session: SessionKey, kind: string, fetch: () => Promise<unknown>): Promise<unknown> {
    const key = `${session.baseUrl}|${session.username}|${kind}`;
    const held = memory.get(key);
    if (held && isFresh(held.at, Date.now())) return Promise.resolve(held.value);
    const pending = inflight.get(key);
    if (pending) return held ? Promise.resolve(held.value) : pending.promise;
    const refresh = start(key, kind, fetch, held !== undefined);
    if (!held) return refresh;
    // The stale value stands when the refresh fails.
    refresh.catch(() => undefined);
    return Promise.resolve(held.value);
  }

  function request(session: S, kind: string, fetch: () => Promise<unknown>): Promise<never> {
    const key = session as unknown as SessionKey;
    if (!PERSISTED.has(kind)) return lookup(key, kind, fetch) as Promise<never>;
    snapshotLoad ??= readSnapshots();
    return snapshotLoad.then(() => lookup(key, kind, fetch)) as Promise<never>;
  }

  // No id, and an empty one, both mean every category.
  const idOrAll = (id: Id | undefined) => (id === undefined || id === null || id === "" ? undefined : String(id));

  const catalogue: CatalogueTable<Src> = {
    liveCategories: (s) => request(s, "liveCats", () => src.liveCategories(s as SessionKey)),
    liveStreams: (s) => request(s, "liveStreams", () => src.liveStreams(s as SessionKey)),
    vodCategories: (s) => request(s, "vodCats", () => src.vodCategories(s as SessionKey)),
    vodStreams: (s, categoryId) => {
      const id = idOrAll(categoryId);
      return request(s, `vod:${id ?? "all"}`, () => src.vodStreams(s as SessionKey, id));
    },
    seriesCategories: (s) => request(s, "seriesCats", () => src.seriesCategories(s as SessionKey)),
    series: (s, categoryId) => {
      const id = idOrAll(categoryId);
      return request(s, `series:${id ?? "all"}`, () => src.series(s as SessionKey, id));
    },
    epg: (s, streamId) => {
      const id = String(streamId);
      return request(s, `${EPG}${id}`, () => src.simpleDataTable(s as SessionKey, id));
    },
  };

  return {
    catalogue,
    clear() {
      generation += 1;
      memory.clear();
      inflight.clear();
      epgOrder.clear();
      void kv.deletePrefix(SNAPSHOT_PREFIX);
      bump();
    },
    cancelQueuedEpg: () => limiter.cancelQueued(),
    getVersion: () => version.getState(),
    subscribe: version.subscribe,
  };
}
