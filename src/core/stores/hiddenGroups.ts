import { isRecord, loadJson, saveJson } from "./localJson";
import { createStore, useStore } from "./store";

export const HIDDEN_KEY = "hidden_cats";

/** The parts of a line that name it; the device's `Line` fits this shape. */
export type LineKeySource =
  | { kind: "xc"; session: { baseUrl: string; username: string } }
  | { kind: "m3u"; url: string };

/** Two lines on the same panel are told apart by their user. */
export function lineKey(line: LineKeySource): string {
  return line.kind === "xc" ? `${line.session.baseUrl}|${line.session.username}` : line.url;
}

interface HiddenState {
  // A Map, so that a line key such as "__proto__" stays an ordinary key.
  groups: ReadonlyMap<string, readonly string[]>;
  version: number;
}

export function readHiddenGroups(raw: unknown): Map<string, readonly string[]> {
  const groups = new Map<string, readonly string[]>();
  if (!isRecord(raw)) return groups;
  for (const [key, ids] of Object.entries(raw)) {
    if (Array.isArray(ids)) groups.set(key, ids.filter((id): id is string => typeof id === "string"));
  }
  return groups;
}

const hiddenStore = createStore<HiddenState>({ groups: readHiddenGroups(loadJson(HIDDEN_KEY)), version: 0 });

function store(groups: Map<string, readonly string[]>): void {
  saveJson(HIDDEN_KEY, Object.fromEntries(groups));
  hiddenStore.setState((s) => ({ groups, version: s.version + 1 }));
}

const NONE: readonly string[] = Object.freeze([]);

export function hiddenGroups(key: string): readonly string[] {
  return hiddenStore.getState().groups.get(key) ?? NONE;
}

export function isHiddenGroup(key: string, categoryId: string): boolean {
  return hiddenGroups(key).includes(categoryId);
}

export function toggleHiddenGroup(key: string, categoryId: string): void {
  const ids = hiddenGroups(key);
  const next = ids.includes(categoryId) ? ids.filter((id) => id !== categoryId) : [...ids, categoryId];
  const groups = new Map(hiddenStore.getState().groups);
  groups.set(key, next);
  store(groups);
}

export function showAllGroups(key: string): void {
  if (hiddenGroups(key).length === 0) return;
  const groups = new Map(hiddenStore.getState().groups);
  groups.delete(key);
  store(groups);
}

export function getHiddenGroupsVersion(): number {
  return hiddenStore.getState().version;
}

export const subscribeHiddenGroups = hiddenStore.subscribe;

/** Screens re-filter their groups when this changes. */
export function useHiddenGroupsVersion(): number {
  return useStore(hiddenStore, (s) => s.version);
}
