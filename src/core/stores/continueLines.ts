// Continue entries saved by older builds carry no line. Their stream address
// still shows which line built it: an Xtream address holds the panel's server
// and the account, and so does that of a panel's own M3U list.
import { parseXtreamUrl } from "../xtream/session";
import { lineKey } from "./hiddenGroups";

/** What a line needs to tell its own stream addresses; the device's `Line` fits this shape. */
export type StreamLine =
  | { kind: "xc"; session: { baseUrl: string; username: string; password: string; token?: string } }
  | { kind: "m3u"; url: string };

interface Account {
  /** Scheme, host and port, as a parsed address writes them. */
  server: string;
  username: string;
  token: string;
}

/** The paths of what the continue list holds: films and episodes. */
const VOD_PATHS = new Set(["movie", "series"]);

function serverOf(url: URL): string {
  return url.protocol + "//" + url.host;
}

function parse(text: string): URL | null {
  try {
    return new URL(text);
  } catch {
    return null;
  }
}

function decoded(segment: string): string {
  try {
    return decodeURIComponent(segment);
  } catch {
    return segment;
  }
}

// A plain M3U list names no account; its streams' addresses tell nothing.
function accountOf(line: StreamLine): Account | null {
  const session = line.kind === "xc" ? line.session : parseXtreamUrl(line.url);
  const base = session ? parse(session.baseUrl) : null;
  if (!session || !base) return null;
  return { server: serverOf(base), username: session.username, token: session.token ?? "" };
}

// The password is not compared: a line's key leaves it out, so a line whose
// password changed since is still the line that built the address.
function builtBy(account: Account, server: string, path: readonly string[]): boolean {
  if (server !== account.server || path.length !== 4) return false;
  if (account.token !== "") return path[0] === "tkn" && decoded(path[1]) === account.token && VOD_PATHS.has(path[2]);
  return VOD_PATHS.has(path[0]) && decoded(path[1]) === account.username;
}

/**
 * The `lineKey` of the first line, in the portal's order, whose server and
 * account built this film or episode address; undefined when none did.
 */
export function lineOfStream(url: string, lines: readonly StreamLine[]): string | undefined {
  const address = parse(url);
  if (!address) return undefined;
  const server = serverOf(address);
  const path = address.pathname.split("/").slice(1);
  for (const line of lines) {
    const account = accountOf(line);
    if (account && builtBy(account, server, path)) return lineKey(line);
  }
  return undefined;
}
