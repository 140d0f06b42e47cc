// Favourite channels, one set per line. Ids mean nothing outside their line
// (stream 101 of one panel is not stream 101 of another, and an M3U position
// is a different channel in every playlist), so each line keeps its own set
// under its `lineKey`. Earlier versions kept one set for every line under
// "fav_live"; the first line read after an update adopts it.
import { useSyncExternalStore } from "react";
import { isRecord, loadJson, saveJson } from "../../core/stores/localJson";
import type { LiveChannel } from "./channels";

export const FAVOURITES_KEY = "velora_fav_live";
/** The single set of earlier versions. */
export const LEGACY_FAVOURITES_KEY = "fav_live";

type Sets = ReadonlyMap<string, ReadonlySet<string>>;

function texts(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === "string") : [];
}

/** The stored object, line key → ids; anything malformed reads as no favourites. */
export function readFavourites(raw: unknown): Map<string, ReadonlySet<string>> {
  const sets = new Map<string, ReadonlySet<string>>();
  if (!isRecord(raw)) return sets;
  for (const [line, ids] of Object.entries(raw)) sets.set(line, new Set(texts(ids)));
  return sets;
}

// Loaded lazily: a page that never opens Live TV never reads the key.
let state: Sets | null = null;
const listeners = new Set<() => void>();

function sets(): Sets {
  return (state ??= readFavourites(loadJson(FAVOURITES_KEY)));
}

function removeLegacy(): void {
  try {
    localStorage.removeItem(LEGACY_FAVOURITES_KEY);
  } catch {
    // Read-only storage: the old key stays, and is never read again once
    // the line has its own entry.
  }
}

/**
 * Stores the sets. `notify` is false only for the adoption of the old set,
 * which runs while a view reads and shows nobody a change.
 */
function write(next: Map<string, ReadonlySet<string>>, notify = true): void {
  const stored: Record<string, string[]> = {};
  for (const [line, ids] of next) stored[line] = [...ids];
  saveJson(FAVOURITES_KEY, stored);
  state = next;
  if (notify) for (const listener of [...listeners]) listener();
}

const NONE: ReadonlySet<string> = new Set();
/** Lines without a set of their own that already looked for the old one. */
const legacyChecked = new Set<string>();

/**
 * The favourites of a line. A line without a set of its own takes over the
 * set earlier versions shared between lines, once: the key is then gone.
 */
export function loadFavourites(lineKey: string): ReadonlySet<string> {
  const held = sets().get(lineKey);
  if (held) return held;
  // Views read this on every render: storage is asked once per line.
  if (legacyChecked.has(lineKey)) return NONE;
  legacyChecked.add(lineKey);
  const legacy = loadJson(LEGACY_FAVOURITES_KEY);
  if (!Array.isArray(legacy)) return NONE;
  const adopted = new Set(texts(legacy));
  const next = new Map(sets());
  next.set(lineKey, adopted);
  write(next, false);
  removeLegacy();
  return adopted;
}

/** Replaces a line's favourites; a failed write keeps them for this page. */
export function saveFavourites(lineKey: string, favourites: ReadonlySet<string>): void {
  const next = new Map(sets());
  next.set(lineKey, new Set(favourites));
  write(next);
}

/** Adds the key when absent, else removes it; answers whether it is now a favourite. */
export function toggleFavourite(lineKey: string, key: string): boolean {
  const next = new Set(loadFavourites(lineKey));
  const added = !next.delete(key);
  if (added) next.add(key);
  saveFavourites(lineKey, next);
  return added;
}

// Earlier versions stored an M3U channel as "m" and its position.
const POSITION = /^m(\d+)$/;

/**
 * Rewrites the position ids an adopted set brought along into the keys of
 * the channels now at those positions. Positions past the end stay as they
 * are (the list may have been cut short for a while).
 */
export function adoptPositions(lineKey: string, channels: readonly LiveChannel[]): void {
  const held = loadFavourites(lineKey);
  let next: Set<string> | null = null;
  for (const key of held) {
    const m = POSITION.exec(key);
    if (!m) continue;
    const ch = channels[Number(m[1])];
    if (!ch || ch.id !== key) continue;
    next ??= new Set(held);
    next.delete(key);
    next.add(ch.favouriteKey);
  }
  if (next) saveFavourites(lineKey, next);
}

export function subscribeFavourites(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** The line's favourites; a new set object after every change. */
export function useFavourites(lineKey: string): ReadonlySet<string> {
  return useSyncExternalStore(subscribeFavourites, () => loadFavourites(lineKey), () => loadFavourites(lineKey));
}

/** Forgets what was read, so the next read goes to storage again (tests). */
export function resetFavouritesForTests(): void {
  state = null;
  legacyChecked.clear();
}
