// localStorage access for the persisted stores. Storage may be missing,
// refused (a sandboxed page throws on mere access) or full; none of that may
// reach a screen: reads fall back to the store's defaults, writes are dropped
// and the value in memory stays in force for this page.

function storage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

/** The parsed value under `key`, or undefined when missing, unreadable or not JSON. */
export function loadJson(key: string): unknown {
  try {
    const text = storage()?.getItem(key);
    return text == null ? undefined : (JSON.parse(text) as unknown);
  } catch {
    return undefined;
  }
}

export function saveJson(key: string, value: unknown): void {
  try {
    storage()?.setItem(key, JSON.stringify(value));
  } catch {
    /* full or unavailable storage: the change holds for this page only */
  }
}

/** A JSON object that is neither null nor a list. */
export function isRecord(v: unknown): v is Record<string, unknown> {
  return typeof v === "object" && v !== null && !Array.isArray(v);
}
