import { lineOfStream, type StreamLine } from "./continueLines";
import { isRecord, loadJson, saveJson } from "./localJson";
import { createStore, useStore } from "./store";

export const CONTINUE_KEY = "continue_watching";
/** Newest first; older entries beyond this fall off. */
export const CONTINUE_LIMIT = 15;

export type ContinueKind = "movie" | "episode";
export type ContinueId = string | number;

export interface ContinueItem {
  kind: ContinueKind;
  /** Stream id of the movie or episode, as the player gives it. */
  id: ContinueId;
  name: string;
  poster: string;
  url: string;
  /** Container extension. */
  ext: string;
  positionMs: number;
  durationMs: number;
  /** Time of the last save, milliseconds since the epoch. */
  savedAt: number;
  seriesId?: ContinueId;
  catId?: string;
  catName?: string;
  /**
   * `lineKey` of the line it was played on: stream ids are small numbers on
   * every panel, so film 7 of one line is not film 7 of another. Entries
   * saved before this field existed have none: `fileContinueEntries` files
   * them under the line that built their address, and one that no listed
   * line built counts as the line in use.
   */
  linie?: string;
}

/** What the parental filter answers; the parental module provides these. */
export interface ParentalGate {
  enabled: boolean;
  isBlocked(name: string, id: string): boolean;
  isAdultName(name: unknown): boolean;
}

const isText = (v: unknown): v is string => typeof v === "string";
const isId = (v: unknown): v is ContinueId => isText(v) || (typeof v === "number" && Number.isFinite(v));
const isCount = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v) && v >= 0;
const absentOr = (v: unknown, check: (x: unknown) => boolean) => v === undefined || check(v);

// Storage is written by older builds and may be edited by hand; an entry
// whose fields are not of their types would reach screens and filters that
// trust them (a name that is a number crashes a text test), so it is dropped.
function isContinueItem(v: unknown): v is ContinueItem {
  return (
    isRecord(v) &&
    (v.kind === "movie" || v.kind === "episode") &&
    isId(v.id) &&
    isText(v.name) &&
    isText(v.poster) &&
    isText(v.url) &&
    isText(v.ext) &&
    isCount(v.positionMs) &&
    isCount(v.durationMs) &&
    isCount(v.savedAt) &&
    absentOr(v.seriesId, isId) &&
    absentOr(v.catId, isText) &&
    absentOr(v.catName, isText) &&
    absentOr(v.linie, isText)
  );
}

/** A stored list that is not a list reads as empty; foreign entries are dropped. */
export function readContinue(raw: unknown): ContinueItem[] {
  if (!Array.isArray(raw)) return [];
  return raw.filter(isContinueItem).slice(0, CONTINUE_LIMIT);
}

// Panels send stream ids as numbers or as texts; both name the same stream.
// An entry without a line (no listed line built it), and a save that names
// none, match any line.
function sameEntry(e: ContinueItem, kind: ContinueKind, id: ContinueId, line: string | undefined): boolean {
  return e.kind === kind && String(e.id) === String(id) && (e.linie === undefined || line === undefined || e.linie === line);
}

/**
 * Whether a panel's id names one film or episode. Without one (a missing id
 * reads as "" or 0) every such title would share a single entry.
 */
export function isStreamId(id: ContinueId): boolean {
  return String(id).trim() !== "" && Number(id) !== 0;
}

const continueStore = createStore<readonly ContinueItem[]>(readContinue(loadJson(CONTINUE_KEY)));

function store(next: readonly ContinueItem[]): void {
  saveJson(CONTINUE_KEY, next);
  continueStore.setState(next);
}

export function getContinue(): readonly ContinueItem[] {
  return continueStore.getState();
}

export const subscribeContinue = continueStore.subscribe;

export function useContinue(): readonly ContinueItem[] {
  return useStore(continueStore);
}

/** Puts the item first with a fresh `savedAt`, replacing any older entry of it on its line. */
export function saveContinue(item: Omit<ContinueItem, "savedAt"> & { savedAt?: number }): void {
  const entry: ContinueItem = { ...item, savedAt: Date.now() };
  const rest = getContinue().filter((e) => !sameEntry(e, item.kind, item.id, item.linie));
  store([entry, ...rest].slice(0, CONTINUE_LIMIT));
}

/** `line` is the `lineKey` of the line in use. */
export function removeContinue(kind: ContinueKind, id: ContinueId, line: string): void {
  const list = getContinue();
  const next = list.filter((e) => !sameEntry(e, kind, id, line));
  if (next.length !== list.length) store(next);
}

/** `line` is the `lineKey` of the line in use. */
export function findContinue(kind: ContinueKind, id: ContinueId, line: string): ContinueItem | undefined {
  return getContinue().find((e) => sameEntry(e, kind, id, line));
}

/**
 * The list with each entry that carries no line filed under the line whose
 * server and account built its address; entries no line built, and every
 * other field and the order, stay as they are. The same list when there is
 * nothing to file.
 */
export function fileUnderLines(list: readonly ContinueItem[], lines: readonly StreamLine[]): readonly ContinueItem[] {
  let filed: ContinueItem[] | null = null;
  for (let i = 0; i < list.length; i++) {
    const e = list[i];
    const linie = e.linie === undefined ? lineOfStream(e.url, lines) : undefined;
    if (linie === undefined) continue;
    filed ??= [...list];
    filed[i] = { ...e, linie };
  }
  return filed ?? list;
}

/**
 * Files the entries that carry no line under the lines that built them, once
 * and for good: a line's film must neither resume at nor take away another
 * line's place under the same id. Called with every list of lines, before
 * the screens read the entries.
 */
export function fileContinueEntries(lines: readonly StreamLine[]): void {
  const list = getContinue();
  const next = fileUnderLines(list, lines);
  if (next !== list) store(next);
}

export function countContinue(kind: ContinueKind): number {
  return getContinue().filter((e) => e.kind === kind).length;
}

export function clearContinue(kind: ContinueKind): void {
  const list = getContinue();
  const next = list.filter((e) => e.kind !== kind);
  if (next.length !== list.length) store(next);
}

/**
 * The entries parental control lets through. An entry that knows its
 * category is judged by the category; one that does not, by its own title.
 */
export function visibleContinue(list: readonly ContinueItem[], gate: ParentalGate): ContinueItem[] {
  return list.filter((e) => {
    if (e.catId) return !gate.isBlocked(e.catName || e.catId, e.catId);
    return !(gate.enabled && gate.isAdultName(e.name));
  });
}
