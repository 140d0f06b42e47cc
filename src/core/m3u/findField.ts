type Fields = Record<string, unknown>;

// Panels put descriptive fields at different depths; these containers hold
// them most often, so they are searched before any other key.
const PREFERRED = ["info", "movie_info", "series_info", "movie_data"];
// Episode lists carry their own plots, which never describe the series.
const SKIPPED = new Set([...PREFERRED, "episodes"]);

/**
 * How deep the search follows nested objects and lists. Real details answers
 * put their fields within a handful of levels (movie_data > info > plot); a
 * hostile or broken panel can nest tens of thousands, which would overflow
 * the stack of this recursive walk. Objects below this depth are not read.
 */
export const FIND_FIELD_MAX_DEPTH = 64;

// Array.prototype.join turns nested lists into text recursively, with no
// limit of its own: a deep enough list overflows the stack there too.
function joinList(list: readonly unknown[], depth: number): string {
  if (depth > FIND_FIELD_MAX_DEPTH) return "";
  const parts: string[] = [];
  for (const item of list) {
    if (Array.isArray(item)) parts.push(joinList(item, depth + 1));
    else parts.push(item === null || item === undefined ? "" : String(item));
  }
  return parts.join(",");
}

function asText(value: unknown, depth: number): string {
  if (Array.isArray(value)) return joinList(value, depth).trim();
  // A nested object has no display text of its own ("[object Object]").
  if (typeof value === "object") return "";
  return String(value).trim();
}

function isSearchable(value: unknown): value is Fields {
  return typeof value === "object" && value !== null;
}

function search(value: unknown, name: string, seen: Set<object>, depth: number): string {
  if (depth > FIND_FIELD_MAX_DEPTH || !isSearchable(value) || seen.has(value)) return "";
  seen.add(value);
  if (Object.prototype.hasOwnProperty.call(value, name)) {
    const found = value[name];
    if (found !== null && found !== undefined) {
      const text = asText(found, depth + 1);
      if (text !== "") return text;
    }
  }
  for (const key of PREFERRED) {
    if (!Object.prototype.hasOwnProperty.call(value, key)) continue;
    const text = search(value[key], name, seen, depth + 1);
    if (text !== "") return text;
  }
  for (const key of Object.keys(value)) {
    if (SKIPPED.has(key)) continue;
    const child = value[key];
    if (!isSearchable(child)) continue;
    const text = search(child, name, seen, depth + 1);
    if (text !== "") return text;
  }
  return "";
}

export function findField(obj: unknown, names: readonly string[]): string {
  for (const name of names) {
    // One visited set per name, so shared or circular references end the search.
    const text = search(obj, name, new Set(), 0);
    if (text !== "") return text;
  }
  return "";
}
