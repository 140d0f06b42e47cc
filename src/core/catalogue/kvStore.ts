// A small key-value store over IndexedDB. Storage here is a cache, never a
// source of truth, so every failure degrades to "nothing stored": no
// operation rejects, and a store that is missing, slow or broken behaves as
// an empty one that keeps nothing.

export const KV_DB_NAME = "velora";
export const KV_DB_VERSION = 1;
export const KV_STORE_NAME = "kv";

/** A WebKit database held by another page can stay "blocked" for ever. */
export const KV_OPEN_TIMEOUT_MS = 3000;

/**
 * An open database whose transactions stall (disk trouble, a wedged
 * backend) must not hold callers either; the operation then reports failure.
 */
export const KV_OP_TIMEOUT_MS = 3000;

export interface KvStore {
  /** The stored value, or null when missing or on any failure. */
  get(key: string): Promise<unknown>;
  /** True once the write is committed; false on any failure. */
  put(key: string, value: unknown): Promise<boolean>;
  delete(key: string): Promise<void>;
  /** Every key that begins with `prefix`; empty on failure. */
  keys(prefix: string): Promise<string[]>;
  /** One deletion per matching key. */
  deletePrefix(prefix: string): Promise<void>;
}

export interface KvStoreOptions {
  /** Where to find IndexedDB; asked once, at the first operation. */
  factory?: () => IDBFactory | null | undefined;
  openTimeoutMs?: number;
  opTimeoutMs?: number;
}

function defaultFactory(): IDBFactory | undefined {
  try {
    return typeof indexedDB === "undefined" ? undefined : indexedDB;
  } catch {
    // Some embedders throw on access when storage is disabled.
    return undefined;
  }
}

function openDatabase(idb: IDBFactory, timeoutMs: number): Promise<IDBDatabase | null> {
  return new Promise((resolve) => {
    let settled = false;
    const finish = (db: IDBDatabase | null) => {
      if (settled) return false;
      settled = true;
      clearTimeout(timer);
      resolve(db);
      return true;
    };
    // The first outcome holds for the page: a database that opens after the
    // time-out is closed again rather than used half-way through a run.
    const timer = setTimeout(() => finish(null), timeoutMs);
    let req: IDBOpenDBRequest;
    try {
      req = idb.open(KV_DB_NAME, KV_DB_VERSION);
    } catch {
      finish(null);
      return;
    }
    req.onupgradeneeded = () => {
      try {
        const db = req.result;
        if (!db.objectStoreNames.contains(KV_STORE_NAME)) db.createObjectStore(KV_STORE_NAME);
      } catch {
        // The open then fails or succeeds without the store; operations cope.
      }
    };
    req.onsuccess = () => {
      let db: IDBDatabase | null = null;
      try {
        db = req.result;
      } catch {
        db = null;
      }
      if (!finish(db) && db) {
        try {
          db.close();
        } catch {
          // Nothing more to release.
        }
      }
    };
    req.onerror = () => finish(null);
  });
}

type Runner = (store: IDBObjectStore, tx: IDBTransaction, done: (ok: boolean, value?: unknown) => void) => void;

export function createKvStore(options: KvStoreOptions = {}): KvStore {
  const factory = options.factory ?? defaultFactory;
  const openTimeoutMs = options.openTimeoutMs ?? KV_OPEN_TIMEOUT_MS;
  const opTimeoutMs = options.opTimeoutMs ?? KV_OP_TIMEOUT_MS;
  let dbPromise: Promise<IDBDatabase | null> | null = null;

  function database(): Promise<IDBDatabase | null> {
    if (!dbPromise) {
      let idb: IDBFactory | null | undefined;
      try {
        idb = factory();
      } catch {
        idb = null;
      }
      dbPromise = idb ? openDatabase(idb, openTimeoutMs) : Promise.resolve(null);
    }
    return dbPromise;
  }

  // Runs one request in its own transaction; resolves {ok, value} once,
  // whichever of success, error, abort or the time-out comes first.
  async function run(mode: IDBTransactionMode, body: Runner): Promise<{ ok: boolean; value?: unknown }> {
    const db = await database();
    if (!db) return { ok: false };
    return new Promise((resolve) => {
      let settled = false;
      const finish = (ok: boolean, value?: unknown) => {
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        resolve({ ok, value });
      };
      const timer = setTimeout(() => finish(false), opTimeoutMs);
      try {
        const tx = db.transaction(KV_STORE_NAME, mode);
        tx.onerror = () => finish(false);
        tx.onabort = () => finish(false);
        body(tx.objectStore(KV_STORE_NAME), tx, finish);
      } catch {
        finish(false);
      }
    });
  }

  async function keys(prefix: string): Promise<string[]> {
    const { ok, value } = await run("readonly", (store, _tx, done) => {
      const req = store.getAllKeys();
      req.onsuccess = () => done(true, req.result);
    });
    if (!ok || !Array.isArray(value)) return [];
    return value.map((k) => String(k)).filter((k) => k.startsWith(prefix));
  }

  async function remove(key: string): Promise<void> {
    await run("readwrite", (store, tx, done) => {
      store.delete(key);
      tx.oncomplete = () => done(true);
    });
  }

  return {
    async get(key) {
      const { ok, value } = await run("readonly", (store, _tx, done) => {
        const req = store.get(key);
        req.onsuccess = () => done(true, req.result);
      });
      return ok && value !== undefined ? value : null;
    },
    async put(key, value) {
      // Success is the committed transaction, not the request: a write can
      // still abort (quota) after its request succeeded.
      const { ok } = await run("readwrite", (store, tx, done) => {
        store.put(value, key);
        tx.oncomplete = () => done(true);
      });
      return ok;
    },
    delete: remove,
    keys,
    async deletePrefix(prefix) {
      const found = await keys(prefix);
      await Promise.all(found.map((k) => remove(k)));
    },
  };
}

const pageStore = createKvStore();

export const kvGet = (key: string): Promise<unknown> => pageStore.get(key);
export const kvPut = (key: string, value: unknown): Promise<boolean> => pageStore.put(key, value);
export const kvDelete = (key: string): Promise<void> => pageStore.delete(key);
export const kvKeys = (prefix: string): Promise<string[]> => pageStore.keys(prefix);
export const kvDeletePrefix = (prefix: string): Promise<void> => pageStore.deletePrefix(prefix);

/** The page's own store, for modules that take a `KvStore`. */
export const pageKvStore: KvStore = pageStore;
