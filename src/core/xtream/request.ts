import { guardedFetch } from "../guard/guardedFetch";
import { PanelError } from "./panelError";
import { playerApiUrl, type XtreamSession } from "./session";

export const PANEL_TIMEOUT_MS = 12_000;
export const PANEL_RETRY_DELAY_MS = 500;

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

/**
 * The body as text, ended when no byte arrives for `idleMs`: a panel that
 * stalls half-way through a list would otherwise hold the screen forever. A
 * slow but moving download of a large list is not cut.
 */
async function readBody(res: Response, idleMs: number, abort: () => void): Promise<string> {
  const body = res.body;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let idle = false;
  const arm = () => {
    clearTimeout(timer);
    timer = setTimeout(() => {
      idle = true;
      abort();
    }, idleMs);
  };
  try {
    arm();
    if (!body) return await res.text();
    const reader = body.getReader();
    const decoder = new TextDecoder("utf-8");
    let text = "";
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      arm();
      text += decoder.decode(value, { stream: true });
    }
    return text + decoder.decode();
  } catch (err) {
    if (idle) throw new Error("panoul a tacut " + idleMs + " ms in mijlocul raspunsului");
    throw err;
  } finally {
    clearTimeout(timer);
  }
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

async function attempt(url: string): Promise<unknown> {
  const address = maskAddress(url);
  const controller = new AbortController();
  const res = await guardedFetch(url, PANEL_TIMEOUT_MS, controller.signal);
  if (!res.ok) {
    controller.abort();
    throw new PanelError("http", "HTTP " + res.status + " de la panou", res.status);
  }
  const text = await readBody(res, PANEL_TIMEOUT_MS, () => controller.abort());
  let value: unknown;
  try {
    value = JSON.parse(repairJson(text));
  } catch (err) {
    console.warn("[xtream] JSON invalid de la panou:", err, address);
    const message = err instanceof Error && err.message !== "" ? err.message : "JSON invalid";
    throw new PanelError("invalid-data", message);
  }
  checkBody(value, address);
  return value;
}

function messageOf(err: unknown): string {
  const message = err instanceof Error ? err.message : typeof err === "string" ? err : "";
  return message !== "" ? message : "xtream request failed";
}

/** One player_api.php request, tried twice; every failure is a PanelError. */
export async function xtreamRequest(session: XtreamSession, action: string, extra = ""): Promise<unknown> {
  const url = action === "" ? playerApiUrl(session) : playerApiUrl(session) + "&action=" + action + extra;
  let kept: unknown;
  for (let n = 0; n < 2; n++) {
    if (n > 0) await sleep(PANEL_RETRY_DELAY_MS);
    try {
      return await attempt(url);
    } catch (err) {
      // Broken data stays broken: asking again only doubles the wait.
      if (err instanceof PanelError && err.cause === "invalid-data") throw err;
      kept = err;
    }
  }
  if (kept instanceof PanelError) throw kept;
  throw new PanelError("network", messageOf(kept));
}
