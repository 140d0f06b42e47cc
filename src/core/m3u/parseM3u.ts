export interface M3uEntry {
  name: string;
  url: string;
  logo?: string;
  group?: string;
}

const EXTINF = "#EXTINF";
const STREAM_SCHEME = /^(?:https?|rtmps?|rtsp):\/\//i;
const LOGO_ATTR = /tvg-logo="([^"]*)"/i;
const GROUP_ATTR = /group-title="([^"]*)"/i;

// The title follows the first comma that is not inside a quoted attribute
// value: logos, user agents and group titles often hold commas of their own.
// A line whose quotes do not pair up falls back to its first comma.
function titleComma(line: string): number {
  let quoted = false;
  for (let i = EXTINF.length; i < line.length; i++) {
    const c = line[i];
    if (c === '"') quoted = !quoted;
    else if (c === "," && !quoted) return i;
  }
  return line.indexOf(",");
}

function startEntry(line: string): Omit<M3uEntry, "url"> {
  const comma = titleComma(line);
  const entry: Omit<M3uEntry, "url"> = { name: comma < 0 ? "Channel" : line.slice(comma + 1).trim() };
  const logo = LOGO_ATTR.exec(line);
  if (logo) entry.logo = logo[1];
  const group = GROUP_ATTR.exec(line);
  if (group) entry.group = group[1];
  return entry;
}

export function parseM3u(text: string): M3uEntry[] {
  const entries: M3uEntry[] = [];
  let pending: Omit<M3uEntry, "url"> | undefined;
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    if (line.startsWith(EXTINF)) {
      pending = startEntry(line);
      continue;
    }
    if (line === "" || line.startsWith("#")) continue;
    if (!pending) continue;
    // Only schemes the players can open; udp multicast, relative paths and
    // stray text drop the entry instead of producing a dead channel.
    if (STREAM_SCHEME.test(line)) entries.push({ ...pending, url: line });
    pending = undefined;
  }
  return entries;
}
