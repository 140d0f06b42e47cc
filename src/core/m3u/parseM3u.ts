export interface M3uEntry {
  name: string;
  url: string;
  logo?: string;
  group?: string;
}

const EXTINF = "#EXTINF";
const STREAM_SCHEME = /^(?:https?|rtmps?|rtsp):\/\//i;
const HASH = 0x23;

// The title follows the first comma that is not inside a quoted attribute
// value: logos, user agents and group titles often hold commas of their own.
// A line whose quotes do not pair up falls back to its first comma.
function titleComma(line: string): number {
  let from = EXTINF.length;
  let comma = line.indexOf(",", from);
  while (comma >= 0) {
    const open = line.indexOf('"', from);
    if (open < 0 || comma < open) return comma;
    const close = line.indexOf('"', open + 1);
    if (close < 0) break;
    from = close + 1;
    if (comma < from) comma = line.indexOf(",", from);
  }
  return line.indexOf(",");
}

// The first `name="value"` spelt in any letter case, wherever it stands:
// only the `="` places can begin a value, and a line holds few of them.
function attribute(line: string, name: string): string | undefined {
  for (let eq = line.indexOf('="', name.length); eq >= 0; eq = line.indexOf('="', eq + 1)) {
    if (!namedAt(line, name, eq - name.length)) continue;
    const end = line.indexOf('"', eq + 2);
    // Without a closing quote here, no later value can close either.
    return end < 0 ? undefined : line.slice(eq + 2, end);
  }
  return undefined;
}

// `name` is in lower case; letters match in either case, other signs exactly.
function namedAt(line: string, name: string, at: number): boolean {
  for (let i = 0; i < name.length; i++) {
    const c = line.charCodeAt(at + i);
    const k = name.charCodeAt(i);
    if (c !== k && !(k >= 0x61 && k <= 0x7a && c === k - 0x20)) return false;
  }
  return true;
}

// Built whole in one literal: an object given its fields one by one grows
// a second store for them, and a large list holds millions of entries.
function entry(name: string, logo: string | undefined, group: string | undefined, url: string): M3uEntry {
  if (logo !== undefined) return group !== undefined ? { name, logo, group, url } : { name, logo, url };
  return group !== undefined ? { name, group, url } : { name, url };
}

export function parseM3u(text: string): M3uEntry[] {
  const entries: M3uEntry[] = [];
  // The entry waiting for its address, kept in locals rather than an object.
  let pending = false;
  let name = "";
  let logo: string | undefined;
  let group: string | undefined;
  const length = text.length;
  // Lines are cut by hand rather than split: a list of every line of a large
  // playlist costs more than the parse itself. Trimming each line also
  // drops the carriage return of CRLF files.
  for (let from = 0; from < length; ) {
    let end = text.indexOf("\n", from);
    if (end < 0) end = length;
    const start = from;
    from = end + 1;
    let line: string;
    if (text.charCodeAt(start) === HASH) {
      // A line that begins with "#" keeps it after trimming: only entries
      // need the line at all.
      if (!text.startsWith(EXTINF, start)) continue;
      line = text.slice(start, end).trim();
    } else {
      line = text.slice(start, end).trim();
      if (line === "") continue;
      if (line.charCodeAt(0) === HASH && !line.startsWith(EXTINF)) continue;
    }
    if (line.charCodeAt(0) === HASH) {
      const comma = titleComma(line);
      name = comma < 0 ? "Channel" : line.slice(comma + 1).trim();
      logo = attribute(line, "tvg-logo");
      group = attribute(line, "group-title");
      pending = true;
      continue;
    }
    if (!pending) continue;
    // Only schemes the players can open; udp multicast, relative paths and
    // stray text drop the entry instead of producing a dead channel.
    if (STREAM_SCHEME.test(line)) entries.push(entry(name, logo, group, line));
    pending = false;
  }
  return entries;
}
