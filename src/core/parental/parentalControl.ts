import { DEFAULT_PIN } from "../net/constants";
import { isRecord, loadJson, saveJson } from "../stores/localJson";
import { createStore, useStore } from "../stores/store";
import { isAdultName } from "./isAdultName";
import { hashPin, newSalt } from "./pinHash";

export const PARENTAL_KEY = "parental";

/** What the `parental` key holds; `pin` is only ever read from older versions. */
export interface ParentalSettings {
  enabled: boolean;
  salt?: string;
  pinHash?: string;
  pin?: string;
}

/** The published snapshot; a new object on every change. */
export interface ParentalState {
  enabled: boolean;
  isDefaultPin: boolean;
}

interface Internal {
  enabled: boolean;
  salt?: string;
  pinHash?: string;
  // A plain PIN from an older version, in force until its hash is stored.
  legacyPin?: string;
}

/** A missing or corrupt value reads as enabled with the default PIN. */
export function readParentalSettings(raw: unknown): ParentalSettings {
  if (!isRecord(raw)) return { enabled: true };
  const out: ParentalSettings = { enabled: typeof raw.enabled === "boolean" ? raw.enabled : true };
  // Salt and hash only mean something together; half a pair would make the
  // store claim a PIN of its own while only the default opens it.
  if (typeof raw.salt === "string" && typeof raw.pinHash === "string") {
    out.salt = raw.salt;
    out.pinHash = raw.pinHash;
  }
  if (typeof raw.pin === "string" && raw.pin !== "") out.pin = raw.pin;
  return out;
}

function snapshotOf(s: Internal): ParentalState {
  return { enabled: s.enabled, isDefaultPin: s.pinHash === undefined && s.legacyPin === undefined };
}

function persisted(s: Internal): ParentalSettings {
  const out: ParentalSettings = { enabled: s.enabled };
  if (s.salt !== undefined && s.pinHash !== undefined) {
    out.salt = s.salt;
    out.pinHash = s.pinHash;
  } else if (s.legacyPin !== undefined) {
    // Until its hash is stored the legacy PIN is the only record of the
    // user's PIN; dropping it first would fall back to the default PIN.
    out.pin = s.legacyPin;
  }
  return out;
}

const initial = readParentalSettings(loadJson(PARENTAL_KEY));
const parentalStore = createStore<{ settings: Internal; view: ParentalState }>(stateOf(loaded(initial)));

function loaded(s: ParentalSettings): Internal {
  const out: Internal = { enabled: s.enabled, salt: s.salt, pinHash: s.pinHash };
  if (s.pin !== undefined && s.pinHash === undefined && s.pin !== DEFAULT_PIN) out.legacyPin = s.pin;
  return out;
}

function stateOf(settings: Internal): { settings: Internal; view: ParentalState } {
  return { settings, view: snapshotOf(settings) };
}

function commit(settings: Internal): void {
  saveJson(PARENTAL_KEY, persisted(settings));
  parentalStore.setState(stateOf(settings));
}

function current(): Internal {
  return parentalStore.getState().settings;
}

async function migrateLegacyPin(pin: string): Promise<void> {
  try {
    const salt = newSalt();
    const pinHash = await hashPin(salt, pin);
    const now = current();
    // A PIN set meanwhile has replaced the legacy one.
    if (now.legacyPin !== pin) return;
    commit({ enabled: now.enabled, salt, pinHash });
  } catch {
    // No hash: the legacy PIN stays in force and in storage; the next
    // start tries again.
  }
}

function startMigration(): Promise<void> {
  if (initial.pin === undefined) return Promise.resolve();
  const s = current();
  if (s.legacyPin === undefined) {
    // Nothing to hash (the default PIN, or a stale `pin` beside a hash):
    // the stored value just loses it.
    commit(s);
    return Promise.resolve();
  }
  return migrateLegacyPin(s.legacyPin);
}

const migration = startMigration();

/** Settles once a legacy PIN found at load has been migrated (or has failed to). */
export function whenParentalLoaded(): Promise<void> {
  return migration;
}

export function getParentalState(): ParentalState {
  return parentalStore.getState().view;
}

export const subscribeParental = parentalStore.subscribe;

export function useParental(): ParentalState {
  return useStore(parentalStore, (s) => s.view);
}

export function setParentalEnabled({ enabled }: { enabled: boolean }): void {
  commit({ ...current(), enabled });
}

/** Setting the default PIN returns to "no PIN of one's own". */
export async function setPin(pin: string): Promise<void> {
  if (pin === DEFAULT_PIN) {
    commit({ enabled: current().enabled });
    return;
  }
  const salt = newSalt();
  const pinHash = await hashPin(salt, pin);
  commit({ enabled: current().enabled, salt, pinHash });
}

export async function verifyPin(pin: string): Promise<boolean> {
  const s = current();
  if (s.salt !== undefined && s.pinHash !== undefined) return (await hashPin(s.salt, pin)) === s.pinHash;
  if (s.legacyPin !== undefined) return pin === s.legacyPin;
  return pin === DEFAULT_PIN;
}

// Unlocked categories live in memory only: a restart locks them again.
const unlockedStore = createStore<{ ids: ReadonlySet<string>; version: number }>({ ids: new Set(), version: 0 });

export function unlockCategory(id: string): void {
  unlockedStore.setState((s) => ({ ids: new Set(s.ids).add(id), version: s.version + 1 }));
}

export function getUnlockedCategoriesVersion(): number {
  return unlockedStore.getState().version;
}

export const subscribeUnlockedCategories = unlockedStore.subscribe;

export function useUnlockedCategoriesVersion(): number {
  return useStore(unlockedStore, (s) => s.version);
}

export function isBlocked(name: string, id: string): boolean {
  return current().enabled && isAdultName(name) && !unlockedStore.getState().ids.has(id);
}
