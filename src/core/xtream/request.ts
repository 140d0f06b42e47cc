import { LIST_TIMEOUT_MS, guardedFetchText } from "../guard/guardedFetch";
import { rememberDigest } from "./answerDigest";
import { PanelError } from "./panelError";
import { playerApiUrl, type XtreamSession } from "./session";

/** The limit of one attempt at a small answer (categories, details, guide), body included. */
export const PANEL_TIMEOUT_MS = 12_000;
export const PANEL_RETRY_DELAY_MS = 500;

/**
 * Actions that answer a whole list of streams: they get the host's upper
 * limit, since a large line's list cannot arrive within the small one.
 */
export const LIST_ACTIONS: ReadonlySet<string> = new Set(["get_live_streams", "get_vod_streams", "get_series"]);

/** The time limit of one attempt at `action`, head and body together. */
export function panelTimeLimit(action: string): number {
  return LIST_ACTIONS.has(action) ? LIST_TIMEOUT_MS : PANEL_TIMEOUT_MS;
}

const VALID_ESCAPE = new Set(['"', "\\", "/", "b", "f", "n", "r", "t", "u"]);

/**
 * Some panels write Windows paths and similar text with lone backslashes
 * ("C:\data"), which JSON refuses. Such a backslash is doubled so the text
 * keeps it; valid escapes stay as they are. A backslash at the very end is
 * left alone and the parse fails.
 */
export function repairJson(text: string): string {
  // Lists run to tens of megabytes: jump from backslash to backslash
  // instead of looking at every character.
  let broken = false;
  for (let i = text.indexOf("\\"); i !== -1 && i + 1 < text.length; i = text.indexOf("\\", i + 2)) {
    if (!VALID_ESCAPE.has(text[i + 1])) {
      broken = true;
      break;
    }
  }
  if (!broken) return text;
  const parts: string[] = [];
  let from = 0;
  for (let i = text.indexOf("\\"); i !== -1 && i + 1 < text.length; i = text.indexOf("\\", i + 1)) {
    if (VALID_ESCAPE.has(text[i + 1])) {
      i++; // a valid escape, kept with its character ("\\\\" is one escape)
      continue;
    }
    parts.push(text.slice(from, i), "\\\\");
    from = i + 1;
  }
  parts.push(text.slice(from));
  return parts.join("");
}

// Console lines keep the user name but never the secret.
export function maskAddress(url: string): string {
  return url.replace(/((?:password|token|pass)=)[^&]*/gi, "$1***");
}

function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

type Fields = Record<string, unknown>;

function isObject(value: unknown): value is Fields {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function checkBody(value: unknown, address: string): void {
  if (!isObject(value)) return;
  if (value.error) {
    const message = typeof value.message === "string" || typeof value.message === "number" ? String(value.message) : "";
    console.warn("[xtream] panoul a raspuns 200 cu eroare in corp:", value.error, message, address);
    const status = typeof value.status === "number" ? value.status : 401;
    throw new PanelError("http", (String(value.error) + ": " + message).trim(), status);
  }
  const info = value.user_info;
  if (isObject(info) && Number(info.auth) === 0) {
    console.warn("[xtream] linia nu e autorizata (auth: 0)", address);
    throw new PanelError("http", "linia nu e autorizata", 401);
  }
}

async function attempt(url: string, timeoutMs: number): Promise<unknown> {
  const address = maskAddress(url);
  const answer = await guardedFetchText(url, timeoutMs, { digest: true });
  if (!answer.ok) throw new PanelError("http", "HTTP " + answer.status + " de la panou", answer.status);
  let value: unknown;
  try {
    value = JSON.parse(repairJson(answer.text));
  } catch (err) {
    console.warn("[xtream] JSON invalid de la panou:", err, address);
    const message = err instanceof Error && err.message !== "" ? err.message : "JSON invalid";
    throw new PanelError("invalid-data", message);
  }
  checkBody(value, address);
  rememberDigest(value, answer.digest);
  return value;
}

function messageOf(err: unknown): string {
  const message = err instanceof Error ? err.message : typeof err === "string" ? err : "";
  return message !== "" ? message : "xtream request failed";
}

/** One player_api.php request, tried twice; every failure is a PanelError. */
export async function xtreamRequest(session: XtreamSession, action: string, extra = ""): Promise<unknown> {
  const url = action === "" ? playerApiUrl(session) : playerApiUrl(session) + "&action=" + action + extra;
  const timeoutMs = panelTimeLimit(action);
  let kept: unknown;
  for (let n = 0; n < 2; n++) {
    if (n > 0) await sleep(PANEL_RETRY_DELAY_MS);
    try {
      return await attempt(url, timeoutMs);
    } catch (err) {
      // Broken data stays broken: asking again only doubles the wait.
      if (err instanceof PanelError && err.cause === "invalid-data") throw err;
      kept = err;
    }
  }
  if (kept instanceof PanelError) throw kept;
  throw new PanelError("network", messageOf(kept));
}
