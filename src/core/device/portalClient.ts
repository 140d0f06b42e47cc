import { bridgeFetch } from "../net/bridgeFetch";
import { APP_KEY, APP_VERSION, PORTAL_BASE_URL, PORTAL_PROTO } from "../net/constants";
import { deviceModel, getDeviceId, getDeviceKey, getMacId } from "./deviceIdentity";

export const PORTAL_TIMEOUT_MS = 12_000;

export interface PortalReply {
  success: boolean;
  data?: unknown;
  error?: string;
}

export interface RegisterRequest {
  device_id: string;
  mac: string;
  device_key: string;
  model: string;
  app_version: string;
}

export interface PortalPlaylist {
  id: number;
  name: string;
  url: string;
  type: "m3u" | "xc";
  protected: boolean;
}

export interface PortalStatus {
  mac: string;
  device_key: string;
  name: string;
  playlists: PortalPlaylist[];
}

type Fields = Record<string, unknown>;

function isObject(value: unknown): value is Fields {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function text(value: unknown): string {
  return typeof value === "string" ? value : "";
}

// Playlists are told apart by id (unlock state, PIN checks): an entry
// without a usable one would share id 0 with every other such entry, so it
// is dropped instead.
function playlistId(value: unknown): number | undefined {
  if (typeof value === "number") return Number.isFinite(value) ? value : undefined;
  if (typeof value === "string" && value.trim() !== "") {
    const n = Number(value);
    return Number.isFinite(n) ? n : undefined;
  }
  return undefined;
}

function normalisePlaylist(entry: unknown): PortalPlaylist | undefined {
  if (!isObject(entry) || typeof entry.url !== "string" || entry.url === "") return undefined;
  const id = playlistId(entry.id);
  if (id === undefined) return undefined;
  return {
    id,
    name: text(entry.name),
    url: entry.url,
    type: entry.type === "m3u" ? "m3u" : "xc",
    protected: Boolean(entry.protected),
  };
}

export function normaliseStatus(data: unknown): PortalStatus {
  const fields = isObject(data) ? data : {};
  const list = Array.isArray(fields.playlists) ? fields.playlists : [];
  return {
    mac: text(fields.mac),
    device_key: text(fields.device_key),
    name: text(fields.name),
    playlists: list.map(normalisePlaylist).filter((p): p is PortalPlaylist => p !== undefined),
  };
}

function readReply(body: string, status: number, ok: boolean): PortalReply {
  const failed: PortalReply = { success: false, error: "HTTP " + status };
  let parsed: unknown;
  try {
    parsed = JSON.parse(body);
  } catch {
    return failed;
  }
  // `null`, a number or a list is no portal reply either.
  if (!isObject(parsed)) return failed;
  const reply: PortalReply = { success: parsed.success === true };
  if ("data" in parsed) reply.data = parsed.data;
  if (typeof parsed.error === "string" && parsed.error !== "") reply.error = parsed.error;
  if (!ok) {
    // An error status is a failure even when a proxy or a broken portal sends
    // a body that claims success.
    reply.success = false;
    reply.error ??= "HTTP " + status;
  }
  return reply;
}

export async function portalRequest(path: string, init: RequestInit = {}, timeoutMs: number = PORTAL_TIMEOUT_MS): Promise<PortalReply> {
  const controller = new AbortController();
  const callerSignal = init.signal;
  const forward = () => controller.abort(callerSignal?.reason);
  if (callerSignal) {
    if (callerSignal.aborted) forward();
    else callerSignal.addEventListener("abort", forward, { once: true });
  }
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  const headers = new Headers({
    "Content-Type": "application/json",
    "X-App-Key": APP_KEY,
    "X-App-Proto": String(PORTAL_PROTO),
  });
  new Headers(init.headers).forEach((value, name) => headers.set(name, value));
  try {
    const res = await bridgeFetch(PORTAL_BASE_URL + path, { ...init, headers, signal: controller.signal });
    // The body is read under the same timer: a reply whose body stalls
    // must not leave the device screen waiting for ever.
    const body = await res.text();
    return readReply(body, res.status, res.ok);
  } finally {
    clearTimeout(timer);
    callerSignal?.removeEventListener("abort", forward);
  }
}

function registerRequest(): RegisterRequest {
  return {
    device_id: getDeviceId(),
    mac: getMacId(),
    device_key: getDeviceKey(),
    model: deviceModel(),
    app_version: APP_VERSION,
  };
}

export async function registerDevice(): Promise<PortalStatus> {
  const reply = await portalRequest("api/v1/app/register", { method: "POST", body: JSON.stringify(registerRequest()) });
  if (!reply.success) throw new Error(reply.error || "register failed");
  return normaliseStatus(reply.data);
}

export async function fetchStatus(): Promise<PortalStatus> {
  const path =
    "api/v1/app/status?device_id=" + encodeURIComponent(getDeviceId()) + "&app_version=" + encodeURIComponent(APP_VERSION);
  const reply = await portalRequest(path, { method: "GET" });
  if (!reply.success) throw new Error(reply.error || "status failed");
  return normaliseStatus(reply.data);
}

export async function verifyPlaylistPin(id: number, pin: string): Promise<boolean> {
  const reply = await portalRequest("api/v1/app/playlist/" + encodeURIComponent(String(id)) + "/verify-pin", {
    method: "POST",
    body: JSON.stringify({ device_id: getDeviceId(), pin }),
  });
  return reply.success && isObject(reply.data) && reply.data.ok === true;
}

export const PortalClient = { portalRequest, registerDevice, fetchStatus, verifyPlaylistPin };
