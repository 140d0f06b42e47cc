import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FakeIndexedDb } from "./fakeIndexedDb";
import { createKvStore, type KvStore } from "./kvStore";

// setImmediate stays real: it runs after every pending promise callback.
const flush = () => new Promise<void>((resolve) => setImmediate(resolve));

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
});

afterEach(() => {
  vi.useRealTimers();
});

const storeOver = (db: FakeIndexedDb) => createKvStore({ factory: () => db.factory() });

describe("kv store over a working database", () => {
  it("creates the store on first open and keeps values across pages", async () => {
    const db = new FakeIndexedDb();
    const first = storeOver(db);
    expect(await first.put("velora_snap:a", { at: 5, value: ["x"] })).toBe(true);
    expect(await first.put("velora_snap:b", 2)).toBe(true);
    expect(await first.put("other", "kept")).toBe(true);
    expect(db.hasStore).toBe(true);

    const restarted = storeOver(db);
    expect(await restarted.get("velora_snap:a")).toEqual({ at: 5, value: ["x"] });
    expect(await restarted.keys("velora_snap:")).toEqual(["velora_snap:a", "velora_snap:b"]);
    await restarted.deletePrefix("velora_snap:");
    expect(await restarted.keys("")).toEqual(["other"]);
    await restarted.delete("other");
    expect(await restarted.get("other")).toBeNull();
    expect(db.opens).toBe(2); // once per page, not per operation
    expect(db.openedAs).toEqual([
      { name: "velora", version: 1 },
      { name: "velora", version: 1 },
    ]);
  });

  it("answers null for a missing key and false for a value that cannot be cloned", async () => {
    const kv = storeOver(new FakeIndexedDb());
    expect(await kv.get("absent")).toBeNull();
    expect(await kv.put("fn", () => 1)).toBe(false);
  });

  it("reports a write that aborts after its request succeeded as failed", async () => {
    const db = new FakeIndexedDb();
    db.failWrites = true;
    const kv = storeOver(db);
    expect(await kv.put("k", 1)).toBe(false);
    expect(db.rows.has("k")).toBe(false);
  });
});

// Every operation resolves with its failure value; none rejects or hangs.
async function expectEmpty(kv: KvStore): Promise<void> {
  const results = Promise.all([kv.get("k"), kv.put("k", 1), kv.keys(""), kv.delete("k"), kv.deletePrefix("")]);
  await vi.advanceTimersByTimeAsync(3_000 + 2 * 3_000);
  expect(await results).toEqual([null, false, [], undefined, undefined]);
}

describe("kv store without a usable database", () => {
  type Factory = () => IDBFactory | null | undefined;
  const through = (db: FakeIndexedDb): Factory => () => db.factory();
  it.each<[string, (db: FakeIndexedDb) => Factory]>([
    ["no IndexedDB at all", () => () => undefined],
    ["IndexedDB access throws", () => () => {
      throw new Error("SecurityError");
    }],
    ["open throws", (db) => ((db.open = { kind: "throw" }), through(db))],
    ["open fails", (db) => ((db.open = { kind: "error" }), through(db))],
    ["open never answers", (db) => ((db.open = { kind: "never" }), through(db))],
    ["transactions never finish", (db) => ((db.stall = true), through(db))],
  ])("behaves as an empty store: %s", async (_label, arrange) => {
    const db = new FakeIndexedDb();
    db.hasStore = true;
    db.rows.set("k", "old");
    await expectEmpty(createKvStore({ factory: arrange(db) }));
    expect(db.rows.get("k")).toBe("old");
  });

  it("keeps no store for the page when the open answers after the time-out", async () => {
    const db = new FakeIndexedDb();
    db.open = { kind: "late", ms: 3_001 };
    const kv = storeOver(db);
    const put = kv.put("k", 1);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(await put).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await flush();
    expect(db.closed).toBe(1); // the late database is let go
    expect(await kv.put("k", 2)).toBe(false);
    expect(db.rows.has("k")).toBe(false);
  });

  it("uses a database that answers just inside the time-out", async () => {
    const db = new FakeIndexedDb();
    db.open = { kind: "late", ms: 2_999 };
    const kv = storeOver(db);
    const put = kv.put("k", 1);
    await vi.advanceTimersByTimeAsync(2_999);
    expect(await put).toBe(true);
    expect(db.rows.get("k")).toBe(1);
  });
});

describe("kv store over a database whose transactions stall", () => {
  it.each([
    { label: "a read", op: (kv: KvStore) => kv.get("k"), failed: null },
    { label: "a write", op: (kv: KvStore) => kv.put("k", 2), failed: false },
    { label: "a key listing", op: (kv: KvStore) => kv.keys(""), failed: [] },
  ])("gives up on $label after 3 s, not before", async ({ op, failed }) => {
    const db = new FakeIndexedDb();
    db.hasStore = true;
    db.rows.set("k", "old");
    const kv = storeOver(db);
    await kv.get("k"); // the database is open; only its transactions stall from here
    db.stall = true;
    let settled = false;
    const result = op(kv).finally(() => {
      settled = true;
    });
    await vi.advanceTimersByTimeAsync(2_999);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await result).toEqual(failed);
    expect(db.rows.get("k")).toBe("old");
  });
});
