import { categoryKeys } from "./categoryKeys";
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
  /**
   * A fingerprint of the body an answer was read from, when the source knows
   * one. Two answers with the same fingerprint hold the same data: a refresh
   * that brings one back changes nothing and signals nobody.
   */
  digestOf?: (value: unknown) => string | undefined;
}

type Id = string | number;

// No id, and an empty one, both mean every category.
const idOrAll = (id: Id | undefined) => (id === undefined || id === null || id === "" ? undefined : String(id));

/** What a whole film or series list is filed under. */
const WHOLE_LIST = "all";
// A category whose id is "all" must not be filed as the whole list: one
// would answer for the other.
const LIST_KEYS = categoryKeys([WHOLE_LIST]);
const listOf = (id: Id | undefined) => {
  const category = idOrAll(id);
  return category === undefined ? WHOLE_LIST : LIST_KEYS.keyOf(category);
};

/**
 * The names of the lists whose changes a screen can follow, one per cached
 * list: the live and the film categories and so on, each film or series
 * list by its category ("all" for every category), each guide table by its
 * channel. The `any…` names follow every list of their family, such as every
 * guide table a TV guide shows. Names do not tell lines apart: a screen shows
 * one line, and another line's refresh at most costs it one reload.
 */
export const CatalogueList = {
  liveCategories: "liveCats",
  liveStreams: "liveStreams",
  vodCategories: "vodCats",
  seriesCategories: "seriesCats",
  vodStreams: (categoryId?: Id) => `vod:${listOf(categoryId)}`,
  series: (categoryId?: Id) => `series:${listOf(categoryId)}`,
  epg: (streamId: Id) => `epg:${String(streamId)}`,
  anyVodStreams: "vod:*",
  anySeries: "series:*",
  anyEpg: "epg:*",
} as const;

/** A name from `CatalogueList`. */
export type CatalogueListKey = string;

// "vod:7" also counts as a change of "vod:*".
function familyOf(key: string): string | undefined {
  const colon = key.indexOf(":");
  return colon < 0 ? undefined : key.slice(0, colon + 1) + "*";
}

export type SessionOf<Src> = Src extends CatalogueSource<infer S extends SessionKey> ? S : never;
type Answer<F> = F extends (...args: never[]) => Promise<infer R> ? R : unknown;

/** How a reader takes an answer older than the freshness limit. */
export interface ReadOptions {
  /**
   * Wait for the refresh instead of taking the old answer at once; the old
   * answer still stands when the refresh fails. For readers who came for
   * the newest entries, such as the programmes that aired since.
   */
  fresh?: boolean;
}

/** One function per list, each answering the panel's parsed JSON. */
export interface CatalogueTable<Src extends CatalogueSource<never>> {
  liveCategories(session: SessionOf<Src>): Promise<Answer<Src["liveCategories"]>>;
  liveStreams(session: SessionOf<Src>): Promise<Answer<Src["liveStreams"]>>;
  vodCategories(session: SessionOf<Src>): Promise<Answer<Src["vodCategories"]>>;
  vodStreams(session: SessionOf<Src>, categoryId?: Id): Promise<Answer<Src["vodStreams"]>>;
  seriesCategories(session: SessionOf<Src>): Promise<Answer<Src["seriesCategories"]>>;
  series(session: SessionOf<Src>, categoryId?: Id): Promise<Answer<Src["series"]>>;
  epg(session: SessionOf<Src>, streamId: Id, options?: ReadOptions): Promise<Answer<Src["simpleDataTable"]>>;
}

/** The stored value of a snapshot. */
export interface CatalogueSnapshot {
  at: number;
  value: unknown;
  /** The fingerprint of the answer's body, when the source knew it. */
  digest?: string;
}

export interface CatalogueCache<Src extends CatalogueSource<never>> {
  catalogue: CatalogueTable<Src>;
  /** Forgets every list, in memory and on disk, and bumps the version. */
  clear(): void;
  cancelQueuedEpg(): void;
  /** Moves when any list changes and when the cache is cleared. */
  getVersion(): number;
  subscribe(listener: () => void): () => void;
  /**
   * Moves when one of the named lists changes and when the cache is cleared;
   * a change of any other list leaves it as it is.
   */
  getListVersion(lists: readonly CatalogueListKey[]): number;
  /** Calls `listener` once per change of one of the named lists, and once per clear. */
  subscribeLists(lists: readonly CatalogueListKey[], listener: () => void): () => void;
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
  digest?: string;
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
  // Per list: how often it changed, and who follows it. A clear counts as a
  // change of every list.
  const listVersions = new Map<string, number>();
  const listListeners = new Map<string, Set<() => void>>();
  let clears = 0;
  const limiter = createLimiter(EPG_CONCURRENCY);
  let snapshotLoad: Promise<void> | null = null;
  // Bumped by every clear: work begun before a clear may still answer its
  // caller, but must not write its result back into the cleared cache.
  let generation = 0;

  const bump = () => version.setState((v) => v + 1);

  function notify(listeners: Iterable<() => void>): void {
    // A listener that follows two of the lists still hears of one change once.
    for (const listener of new Set(listeners)) listener();
  }

  function listChanged(kind: string): void {
    const keys = [kind];
    const family = familyOf(kind);
    if (family !== undefined) keys.push(family);
    const listeners: (() => void)[] = [];
    for (const key of keys) {
      listVersions.set(key, (listVersions.get(key) ?? 0) + 1);
      for (const listener of listListeners.get(key) ?? []) listeners.push(listener);
    }
    notify(listeners);
    bump();
  }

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
          const entry: Entry = { at: snap.at, value: snap.value };
          if (typeof snap.digest === "string") entry.digest = snap.digest;
          memory.set(cacheKey, entry);
        }),
      );
    } catch {
      // Snapshots only save a start-up request; the network still answers.
    }
  }

  function remember(key: string, kind: string, entry: Entry): void {
    memory.set(key, entry);
    if (!kind.startsWith(EPG)) return;
    epgOrder.delete(key);
    epgOrder.add(key);
    for (const oldest of epgOrder) {
      if (epgOrder.size <= EPG_MEMORY_CAP) break;
      epgOrder.delete(oldest);
      memory.delete(oldest);
    }
  }

  function writeSnapshot(key: string, entry: Entry): void {
    const items = Array.isArray(entry.value) ? entry.value.length : 0;
    if (items > SNAPSHOT_MAX_ITEMS) return;
    const snapshot: CatalogueSnapshot = { at: entry.at, value: entry.value };
    if (entry.digest !== undefined) snapshot.digest = entry.digest;
    void kv.put(SNAPSHOT_PREFIX + key, snapshot);
  }

  function digestOf(value: unknown): string | undefined {
    try {
      const digest = src.digestOf?.(value);
      return typeof digest === "string" ? digest : undefined;
    } catch {
      return undefined;
    }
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
        if (gen !== generation) return value;
        const digest = digestOf(value);
        const prior = memory.get(key);
        // The same data again: the list already shown stays, as the same
        // object, so views keep what they built from it, and nobody reloads.
        const same = digest !== undefined && prior?.digest === digest;
        const entry: Entry = { at: Date.now(), value: same && prior ? prior.value : value };
        if (digest !== undefined) entry.digest = digest;
        remember(key, kind, entry);
        if (PERSISTED.has(kind)) writeSnapshot(key, entry);
        if (staleServed && !same) listChanged(kind);
        return entry.value;
      },
      (error: unknown) => {
        land();
        throw error;
      },
    );
    inflight.set(key, flight);
    return flight.promise;
  }

  function lookup(session: SessionKey, kind: string, fetch: () => Promise<unknown>, fresh: boolean): Promise<unknown> {
    const key = `${session.baseUrl}|${session.username}|${kind}`;
    const held = memory.get(key);
    if (held && isFresh(held.at, Date.now())) return Promise.resolve(held.value);
    const refresh = inflight.get(key)?.promise ?? start(key, kind, fetch, held !== undefined);
    if (!held) return refresh;
    // The stale value stands when the refresh fails.
    const orStale = refresh.catch(() => held.value);
    return fresh ? orStale : Promise.resolve(held.value);
  }

  function request(session: S, kind: string, fetch: () => Promise<unknown>, options: ReadOptions = {}): Promise<never> {
    const key = session as unknown as SessionKey;
    const fresh = options.fresh === true;
    if (!PERSISTED.has(kind)) return lookup(key, kind, fetch, fresh) as Promise<never>;
    snapshotLoad ??= readSnapshots();
    return snapshotLoad.then(() => lookup(key, kind, fetch, fresh)) as Promise<never>;
  }

  // Each list is cached under its name in CatalogueList, so a screen
  // follows exactly the lists it asked for.
  const catalogue: CatalogueTable<Src> = {
    liveCategories: (s) => request(s, CatalogueList.liveCategories, () => src.liveCategories(s as SessionKey)),
    liveStreams: (s) => request(s, CatalogueList.liveStreams, () => src.liveStreams(s as SessionKey)),
    vodCategories: (s) => request(s, CatalogueList.vodCategories, () => src.vodCategories(s as SessionKey)),
    vodStreams: (s, categoryId) => {
      const id = idOrAll(categoryId);
      return request(s, CatalogueList.vodStreams(id), () => src.vodStreams(s as SessionKey, id));
    },
    seriesCategories: (s) => request(s, CatalogueList.seriesCategories, () => src.seriesCategories(s as SessionKey)),
    series: (s, categoryId) => {
      const id = idOrAll(categoryId);
      return request(s, CatalogueList.series(id), () => src.series(s as SessionKey, id));
    },
    epg: (s, streamId, options) => {
      const id = String(streamId);
      return request(s, CatalogueList.epg(id), () => src.simpleDataTable(s as SessionKey, id), options);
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
      clears += 1;
      const everyone: (() => void)[] = [];
      for (const listeners of listListeners.values()) everyone.push(...listeners);
      notify(everyone);
      bump();
    },
    cancelQueuedEpg: () => limiter.cancelQueued(),
    getVersion: () => version.getState(),
    subscribe: version.subscribe,
    getListVersion(lists) {
      // A sum of counters that only grow: it moves whenever one of them does.
      let sum = clears;
      for (const key of new Set(lists)) sum += listVersions.get(key) ?? 0;
      return sum;
    },
    subscribeLists(lists, listener) {
      const keys = [...new Set(lists)];
      for (const key of keys) {
        let set = listListeners.get(key);
        if (!set) listListeners.set(key, (set = new Set()));
        set.add(listener);
      }
      return () => {
        for (const key of keys) {
          const set = listListeners.get(key);
          set?.delete(listener);
          if (set?.size === 0) listListeners.delete(key);
        }
      };
    },
  };
}
