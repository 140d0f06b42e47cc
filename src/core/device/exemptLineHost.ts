import { setExemptHost } from "../guard";
import { lineHost, type Line } from "./lines";

// The host last handed to the guard (and through it to the native host).
// Statuses arrive every minute; only a different host is worth a host call.
let applied = "";

/**
 * Exempts the host of the line in use, whatever its kind: the guard and the
 * native host must let exactly that line's panel through, not whichever
 * playlist the portal happens to list last.
 */
export function exemptLineHost(line: Line | null): void {
  const host = lineHost(line);
  if (host === applied) return;
  applied = host;
  setExemptHost(host);
}
