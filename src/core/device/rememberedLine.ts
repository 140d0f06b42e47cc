import type { Line } from "./lines";

export const SAVED_LINE_KEY = "velora_linie_aleasa";

export function getSavedLineId(): string | null {
  try {
    return globalThis.localStorage.getItem(SAVED_LINE_KEY);
  } catch {
    return null;
  }
}

export function saveLine(line: Line): void {
  const id = line?.playlist?.id;
  if (id === null || id === undefined) return;
  try {
    globalThis.localStorage.setItem(SAVED_LINE_KEY, String(id));
  } catch {
    // not remembered: the next start picks the first open line
  }
}
