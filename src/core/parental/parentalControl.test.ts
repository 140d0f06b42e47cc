import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DEFAULT_PIN } from "../net/constants";
import type { ContinueItem } from "../stores/continueWatching";
import { hashPin } from "./pinHash";

type Parental = typeof import("./parentalControl");
type Gate = typeof import("./continueGate");

const KEY = "parental";
// Computed apart from this code: printf '%s' '00112233445566778899aabbccddeeff:1234' | sha256sum
const SALT = "00112233445566778899aabbccddeeff";
const HASH_1234 = "8ea092a8015b7f4e96d99819caed8bb5ddcd0f636cf2d11aff9a5a3c51cc2ff8";
const OTHER_PIN = DEFAULT_PIN === "4321" ? "4322" : "4321";

/** A fresh page: the module reads `stored` as it loads and migrates what it finds. */
async function load(stored?: string): Promise<Parental> {
  vi.resetModules();
  localStorage.clear();
  if (stored !== undefined) localStorage.setItem(KEY, stored);
  const mod = await import("./parentalControl");
  await mod.whenParentalLoaded();
  return mod;
}

/** Reloads the module over whatever storage holds now. */
async function reload(): Promise<Parental> {
  vi.resetModules();
  const mod = await import("./parentalControl");
  await mod.whenParentalLoaded();
  return mod;
}

function stored(): Record<string, unknown> | null {
  const text = localStorage.getItem(KEY);
  return text === null ? null : (JSON.parse(text) as Record<string, unknown>);
}

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe("hashPin", () => {
  it("hashes salt + ':' + PIN with SHA-256 into lowercase hex", async () => {
    expect(await hashPin(SALT, "1234")).toBe(HASH_1234);
  });

  it("gives another hash for a neighbouring PIN or salt", async () => {
    expect(await hashPin(SALT, "1235")).not.toBe(HASH_1234);
    expect(await hashPin("00112233445566778899aabbccddeefe", "1234")).not.toBe(HASH_1234);
  });
});

describe("settings at load", () => {
  it.each([
    ["nothing stored", undefined],
    ["unparsable JSON", "{enabled: false"],
    ["null", "null"],
    ["a list", "[false]"],
    ["a non-boolean flag", '{"enabled":"no"}'],
    ["a salt that is not text", `{"enabled":true,"salt":5,"pinHash":"${HASH_1234}"}`],
    ["a hash without its salt", `{"enabled":true,"pinHash":"${HASH_1234}"}`],
  ])("%s reads as enabled with the default PIN", async (_label, raw) => {
    const p = await load(raw);
    expect(p.getParentalState()).toEqual({ enabled: true, isDefaultPin: true });
    expect(await p.verifyPin(DEFAULT_PIN)).toBe(true);
    expect(await p.verifyPin(OTHER_PIN)).toBe(false);
  });

  it("verifies against a stored salt and hash", async () => {
    const p = await load(JSON.stringify({ enabled: false, salt: SALT, pinHash: HASH_1234 }));
    expect(p.getParentalState()).toEqual({ enabled: false, isDefaultPin: false });
    expect(await p.verifyPin("1234")).toBe(true);
    expect(await p.verifyPin("1235")).toBe(false);
    expect(await p.verifyPin(DEFAULT_PIN)).toBe(DEFAULT_PIN === "1234");
  });
});

describe("setPin and verifyPin", () => {
  it("stores only a fresh salt and the hash, and the PIN survives a reload", async () => {
    const p = await load();
    const seen: unknown[] = [];
    p.subscribeParental(() => seen.push(p.getParentalState()));
    await p.setPin(OTHER_PIN);

    const saved = stored();
    expect(Object.keys(saved ?? {}).sort()).toEqual(["enabled", "pinHash", "salt"]);
    expect(saved?.salt).toMatch(/^[0-9a-f]{32}$/);
    expect(saved?.pinHash).toBe(await hashPin(String(saved?.salt), OTHER_PIN));
    expect(seen).toEqual([{ enabled: true, isDefaultPin: false }]);
    expect([await p.verifyPin(OTHER_PIN), await p.verifyPin(DEFAULT_PIN)]).toEqual([true, false]);

    const again = await reload();
    expect([await again.verifyPin(OTHER_PIN), await again.verifyPin(DEFAULT_PIN)]).toEqual([true, false]);
  });

  it("draws a new salt for every PIN set", async () => {
    const p = await load();
    await p.setPin(OTHER_PIN);
    const first = stored()?.salt;
    await p.setPin(OTHER_PIN);
    expect(stored()?.salt).not.toBe(first);
  });

  it("setting the default PIN again removes salt and hash", async () => {
    const p = await load(JSON.stringify({ enabled: true, salt: SALT, pinHash: HASH_1234 }));
    await p.setPin(DEFAULT_PIN);
    expect(stored()).toEqual({ enabled: true });
    expect(p.getParentalState().isDefaultPin).toBe(true);
    expect(await p.verifyPin(DEFAULT_PIN)).toBe(true);
  });

  it("keeps a change in force for the page when storage refuses the write", async () => {
    const p = await load();
    vi.spyOn(localStorage, "setItem").mockImplementation(() => {
      throw new Error("QuotaExceededError");
    });
    await p.setPin(OTHER_PIN);
    p.setParentalEnabled({ enabled: false });
    expect(stored()).toBeNull();
    expect(p.getParentalState()).toEqual({ enabled: false, isDefaultPin: false });
    expect(await p.verifyPin(OTHER_PIN)).toBe(true);
  });

  it("publishes a new snapshot when the flag changes, and stores it", async () => {
    const p = await load();
    const before = p.getParentalState();
    p.setParentalEnabled({ enabled: false });
    expect(p.getParentalState()).not.toBe(before);
    expect(p.getParentalState()).toEqual({ enabled: false, isDefaultPin: true });
    expect(stored()).toEqual({ enabled: false });
  });
});

describe("legacy PIN migration", () => {
  it("drops a legacy PIN equal to the default without writing a hash", async () => {
    await load(JSON.stringify({ enabled: false, pin: DEFAULT_PIN }));
    expect(stored()).toEqual({ enabled: false });
  });

  it("drops a stale legacy PIN stored beside a hash", async () => {
    const p = await load(JSON.stringify({ enabled: true, salt: SALT, pinHash: HASH_1234, pin: OTHER_PIN }));
    expect(stored()).toEqual({ enabled: true, salt: SALT, pinHash: HASH_1234 });
    expect(await p.verifyPin("1234")).toBe(true);
  });

  it("replaces another legacy PIN by its salted hash", async () => {
    const p = await load(JSON.stringify({ enabled: true, pin: OTHER_PIN }));
    const saved = stored();
    expect(Object.keys(saved ?? {}).sort()).toEqual(["enabled", "pinHash", "salt"]);
    expect(saved?.pinHash).toBe(await hashPin(String(saved?.salt), OTHER_PIN));
    expect(p.getParentalState()).toEqual({ enabled: true, isDefaultPin: false });
    expect([await p.verifyPin(OTHER_PIN), await p.verifyPin(DEFAULT_PIN)]).toEqual([true, false]);
  });

  it("keeps the legacy PIN, stored and in force, when it cannot be hashed", async () => {
    const digest = vi.spyOn(crypto.subtle, "digest").mockRejectedValue(new Error("no digest"));
    const p = await load(JSON.stringify({ enabled: true, pin: OTHER_PIN }));
    expect(stored()).toEqual({ enabled: true, pin: OTHER_PIN });
    expect(p.getParentalState().isDefaultPin).toBe(false);
    expect([await p.verifyPin(OTHER_PIN), await p.verifyPin(DEFAULT_PIN)]).toEqual([true, false]);

    // Other writes meanwhile must not lose it either.
    p.setParentalEnabled({ enabled: false });
    expect(stored()).toEqual({ enabled: false, pin: OTHER_PIN });

    // The next start, with hashing back, finishes the migration.
    digest.mockRestore();
    const again = await reload();
    expect(stored()?.pin).toBeUndefined();
    expect(await again.verifyPin(OTHER_PIN)).toBe(true);
  });

  it("keeps the legacy PIN in storage when the hash cannot be written", async () => {
    localStorage.setItem(KEY, JSON.stringify({ enabled: true, pin: OTHER_PIN }));
    vi.spyOn(localStorage, "setItem").mockImplementation(() => {
      throw new Error("QuotaExceededError");
    });
    const p = await reload();
    expect(stored()).toEqual({ enabled: true, pin: OTHER_PIN });
    expect([await p.verifyPin(OTHER_PIN), await p.verifyPin(DEFAULT_PIN)]).toEqual([true, false]);
  });

  it("lets a PIN set during the migration win", async () => {
    vi.resetModules();
    localStorage.setItem(KEY, JSON.stringify({ enabled: true, pin: OTHER_PIN }));
    const p = await import("./parentalControl");
    const newPin = "1111";
    await Promise.all([p.setPin(newPin), p.whenParentalLoaded()]);
    expect([await p.verifyPin(newPin), await p.verifyPin(OTHER_PIN)]).toEqual([true, false]);
    expect(stored()?.pin).toBeUndefined();
  });
});

describe("isBlocked and unlocked categories", () => {
  it.each([
    // enabled, name, id, blocked
    [true, "XXX Movies", "7", true],
    [true, "XXX Movies", "8", false], // unlocked below
    [true, "Sport", "9", false],
    [false, "XXX Movies", "7", false],
  ])("enabled %s, %s (%s) → %s", async (enabled, name, id, blocked) => {
    const p = await load(JSON.stringify({ enabled }));
    p.unlockCategory("8");
    expect(p.isBlocked(name, id)).toBe(blocked);
  });

  it("counts every unlock and starts empty on a new page", async () => {
    const p = await load();
    const calls = vi.fn();
    p.subscribeUnlockedCategories(calls);
    p.unlockCategory("7");
    p.unlockCategory("12");
    expect([p.getUnlockedCategoriesVersion(), calls.mock.calls.length]).toEqual([2, 2]);
    expect(p.isBlocked("Adult", "12")).toBe(false);
    const fresh = await reload();
    expect([fresh.getUnlockedCategoriesVersion(), fresh.isBlocked("Adult", "12")]).toEqual([0, true]);
  });
});

describe("visibleContinueItems", () => {
  const item = (name: string, cat?: { catId: string; catName?: string }): ContinueItem => ({
    kind: "movie",
    id: name,
    name,
    poster: "",
    url: "",
    ext: "mp4",
    positionMs: 60_000,
    durationMs: 600_000,
    savedAt: 0,
    ...cat,
  });
  const list = [
    item("Up"), // plain title, no category
    item("Hot Nights"), // adult title, no category: judged by its title
    item("Some Film", { catId: "5", catName: "XXX Cinema" }), // adult category
    item("Hot Stuff", { catId: "6", catName: "Comedy" }), // plain category wins over the title
    item("Other Film", { catId: "adult" }), // no category name: the id is judged
  ];

  async function gate(raw: string): Promise<[Parental, Gate]> {
    const p = await load(raw);
    return [p, await import("./continueGate")];
  }

  it.each([
    ["enabled", '{"enabled":true}', ["Up", "Hot Stuff"]],
    ["disabled", '{"enabled":false}', ["Up", "Hot Nights", "Some Film", "Hot Stuff", "Other Film"]],
  ])("%s lets through %j", async (_label, raw, names) => {
    const [, g] = await gate(raw);
    expect(g.visibleContinueItems(list).map((e) => e.name)).toEqual(names);
  });

  it("shows the entries of an unlocked category", async () => {
    const [p, g] = await gate('{"enabled":true}');
    p.unlockCategory("5");
    expect(g.visibleContinueItems(list).map((e) => e.name)).toEqual(["Up", "Some Film", "Hot Stuff"]);
  });
});
