import type { Line } from "./lines";
import { getSavedLineId } from "./rememberedLine";

export interface LineSummary {
  id: number;
  nume: string;
  tipDeclarat: string;
  interpretatCa: Line["kind"];
  url: string;
  baseUrl?: string;
  username?: string;
  areParola?: boolean;
  areToken?: boolean;
}

export interface Diagnostics {
  liniaSalvata: string | null;
  activa: LineSummary | null;
  toate: LineSummary[];
}

const SECRET_VALUE = /(password=|pass=|token=)[^&]*/gi;
// "http://user:secret@host/" carries a password outside the query too.
const USERINFO_SECRET = /^([a-z][a-z0-9+.-]*:\/\/[^/?#@:]*):[^/?#@]*@/i;

/** The address as a support log may show it: the user name stays, secrets do not. */
export function maskListUrl(url: string): string {
  return url.replace(USERINFO_SECRET, "$1:***@").replace(SECRET_VALUE, "$1***");
}

export function summariseLine(line: Line): LineSummary {
  const p = line.playlist;
  const summary: LineSummary = { id: p.id, nume: p.name, tipDeclarat: p.type, interpretatCa: line.kind, url: maskListUrl(p.url) };
  if (line.kind === "xc") {
    summary.baseUrl = line.session.baseUrl;
    summary.username = line.session.username;
    summary.areParola = line.session.password !== "";
    summary.areToken = typeof line.session.token === "string" && line.session.token !== "";
  }
  return summary;
}

export function buildDiagnostics(lines: readonly Line[], picked: Line | null): Diagnostics {
  return { liniaSalvata: getSavedLineId(), activa: picked ? summariseLine(picked) : null, toate: lines.map(summariseLine) };
}

type DiagWindow = { __DIAG?: () => Diagnostics };

/** `window.__DIAG()` answers from these lines; the remembered id is read when it is called. */
export function installDiagnostics(lines: readonly Line[], picked: Line | null): void {
  try {
    const snapshot = [...lines];
    (globalThis as unknown as DiagWindow).__DIAG = () => buildDiagnostics(snapshot, picked);
  } catch {
    // diagnostics are a convenience; the device state must not fail over them
  }
}
