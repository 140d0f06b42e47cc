// Test helper: an in-memory stand-in for the slice of IndexedDB that the
// key-value store uses (open with upgrade, one object store, get, put,
// delete, getAllKeys). Requests answer in transaction order, as the real
// thing does for overlapping read-write scopes. Knobs model the failures a
// TV browser shows: no answer to open, an open error, a late open, writes
// aborted for quota, transactions that never finish.

export type OpenBehaviour =
  | { kind: "ok" }
  | { kind: "never" }
  | { kind: "error" }
  | { kind: "throw" }
  | { kind: "late"; ms: number };

interface FakeRequest {
  result: unknown;
  error: unknown;
  onsuccess: ((ev: unknown) => void) | null;
  onerror: ((ev: unknown) => void) | null;
}

interface FakeOpenRequest extends FakeRequest {
  onupgradeneeded: ((ev: unknown) => void) | null;
  onblocked: ((ev: unknown) => void) | null;
}

function request(): FakeRequest {
  return { result: undefined, error: null, onsuccess: null, onerror: null };
}

export class FakeIndexedDb {
  /** The "kv" store's rows, shared by every page that opens the database. */
  readonly rows = new Map<string, unknown>();
  hasStore = false;
  open: OpenBehaviour = { kind: "ok" };
  /** Read-write transactions abort, as on a full disk. */
  failWrites = false;
  /** Requests never answer and transactions never complete. */
  stall = false;
  opens = 0;
  /** The name and version of every open, in order. */
  openedAs: { name: string; version: number | undefined }[] = [];
  puts: string[] = [];
  closed = 0;

  factory(): IDBFactory {
    return { open: (name: string, version?: number) => this.openDb(name, version) } as unknown as IDBFactory;
  }

  private openDb(name: string, version?: number): FakeOpenRequest {
    this.opens += 1;
    this.openedAs.push({ name, version });
    if (this.open.kind === "throw") throw new Error("SecurityError");
    const req: FakeOpenRequest = { ...request(), onupgradeneeded: null, onblocked: null };
    const answer = () => {
      if (this.open.kind === "error") {
        req.error = new Error("UnknownError");
        req.onerror?.({});
        return;
      }
      req.result = this.database();
      if (!this.hasStore) req.onupgradeneeded?.({});
      req.onsuccess?.({});
    };
    if (this.open.kind === "never") return req;
    if (this.open.kind === "late") setTimeout(answer, this.open.ms);
    else queueMicrotask(answer);
    return req;
  }

  private database(): IDBDatabase {
    const names = { contains: (n: string) => n === "kv" && this.hasStore };
    return {
      objectStoreNames: names,
      createObjectStore: (n: string) => {
        if (n === "kv") this.hasStore = true;
        return {};
      },
      transaction: (n: string, mode: IDBTransactionMode) => this.transaction(n, mode),
      close: () => {
        this.closed += 1;
      },
    } as unknown as IDBDatabase;
  }

  private transaction(name: string, mode: IDBTransactionMode): IDBTransaction {
    if (name !== "kv" || !this.hasStore) throw new Error("NotFoundError");
    const steps: (() => void)[] = [];
    const tx = {
      oncomplete: null as ((ev: unknown) => void) | null,
      onerror: null as ((ev: unknown) => void) | null,
      onabort: null as ((ev: unknown) => void) | null,
      objectStore: () => store,
    };
    const writable = mode === "readwrite";
    const enqueue = (work: () => unknown): FakeRequest => {
      const req = request();
      steps.push(() => {
        req.result = work();
        req.onsuccess?.({});
      });
      return req;
    };
    const pending = new Map<string, unknown>();
    const deleted = new Set<string>();
    const store = {
      get: (key: string) => enqueue(() => (this.rows.has(key) ? structuredClone(this.rows.get(key)) : undefined)),
      getAllKeys: () => enqueue(() => [...this.rows.keys()].sort()),
      put: (value: unknown, key: string) => {
        if (!writable) throw new Error("ReadOnlyError");
        const copy = structuredClone(value); // DataCloneError surfaces here, as in browsers
        this.puts.push(key);
        return enqueue(() => {
          pending.set(key, copy);
          deleted.delete(key);
          return key;
        });
      },
      delete: (key: string) => {
        if (!writable) throw new Error("ReadOnlyError");
        return enqueue(() => {
          pending.delete(key);
          deleted.add(key);
          return undefined;
        });
      },
    };
    queueMicrotask(() => {
      if (this.stall) return;
      for (const step of steps) step();
      queueMicrotask(() => {
        if (writable && this.failWrites) {
          tx.onabort?.({});
          return;
        }
        for (const key of deleted) this.rows.delete(key);
        for (const [key, value] of pending) this.rows.set(key, value);
        tx.oncomplete?.({});
      });
    });
    return tx as unknown as IDBTransaction;
  }
}
