type Fields = Record<string, unknown>;

// Panels put descriptive fields at different depths; these containers hold
// them most often, so they are searched before any other key.
const PREFERRED = ["info", "movie_info", "series_info", "movie_data"];
// Episode lists carry their own plots, which never describe the series.
const SKIPPED = new Set([...PREFERRED, "episodes"]);

function asText(value: unknown): string {
  if (Array.isArray(value)) return value.join(",").trim();
  // A nested object has no display text of its own ("[object Object]").
  if (typeof value === "object") return "";
  return String(value).trim();
}

function isSearchable(value: unknown): value is Fields {
  return typeof value === "object" && value !== null;
}

function search(value: unknown, name: string, seen: Set<object>): string {
  if (!isSearchable(value) || seen.has(value)) return "";
  seen.add(value);
  if (Object.prototype.hasOwnProperty.call(value, name)) {
    const found = value[name];
    if (found !== null && found !== undefined) {
      const text = asText(found);
      if (text !== "") return text;
    }
  }
  for (const key of PREFERRED) {
    if (!Object.prototype.hasOwnProperty.call(value, key)) continue;
    const text = search(value[key], name, seen);
    if (text !== "") return text;
  }
  for (const key of Object.keys(value)) {
    if (SKIPPED.has(key)) continue;
    const child = value[key];
    if (!isSearchable(child)) continue;
    const text = search(child, name, seen);
    if (text !== "") return text;
  }
  return "";
}

export function findField(obj: unknown, names: readonly string[]): string {
  for (const name of names) {
    // One visited set per name, so shared or circular references end the search.
    const text = search(obj, name, new Set());
    if (text !== "") return text;
  }
  return "";
}
