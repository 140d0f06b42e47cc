import { MAC_PREFIX } from "../net/constants";

// The three values that identify this device to the portal. Each is created
// once, kept in localStorage and never changed afterwards: the user typed the
// MAC-like id and the key into the portal, so a new value would orphan the
// playlists attached there.

export const DEVICE_ID_KEY = "velora_device_id";
export const MAC_KEY = "velora_mac";
export const DEVICE_KEY_KEY = "velora_device_key";

export function randomInt(n: number): number {
  const cryptoApi = globalThis.crypto;
  if (cryptoApi && typeof cryptoApi.getRandomValues === "function") {
    const word = new Uint32Array(1);
    cryptoApi.getRandomValues(word);
    return word[0] % n;
  }
  return Math.floor(Math.random() * n);
}

export function randomHex(n: number): string {
  let out = "";
  for (let i = 0; i < n; i++) out += randomInt(16).toString(16);
  return out;
}

function hexByte(): string {
  return randomInt(256).toString(16).padStart(2, "0");
}

// Storage may be missing, disabled or full; the value then lives for this page only.
function storedOrCreated(key: string, create: () => string): string {
  try {
    const stored = globalThis.localStorage.getItem(key);
    if (stored) return stored;
  } catch {
    // unreadable: create a new value below
  }
  const value = create();
  try {
    globalThis.localStorage.setItem(key, value);
  } catch {
    // not kept across runs, still serves this page
  }
  return value;
}

let deviceId: string | undefined;
let macId: string | undefined;
let deviceKey: string | undefined;

export function getDeviceId(): string {
  deviceId ??= storedOrCreated(DEVICE_ID_KEY, () => "velora-" + randomHex(20));
  return deviceId;
}

export function getMacId(): string {
  macId ??= storedOrCreated(MAC_KEY, () => [MAC_PREFIX, hexByte(), hexByte(), hexByte()].join(":"));
  return macId;
}

// Text, not a number: a key that begins with zeros keeps them.
export function getDeviceKey(): string {
  deviceKey ??= storedOrCreated(DEVICE_KEY_KEY, () => {
    let key = "";
    for (let i = 0; i < 6; i++) key += String(randomInt(10));
    return key;
  });
  return deviceKey;
}

export function deviceModel(): string {
  const ua = typeof navigator !== "undefined" && typeof navigator.userAgent === "string" ? navigator.userAgent : "";
  if (/tizen/i.test(ua)) return "Samsung Tizen TV";
  if (/web0s|webos/i.test(ua)) return "LG webOS TV";
  if (/vidaa|hisense/i.test(ua) || "Hisense_GetDeviceID" in globalThis) return "Hisense VIDAA TV";
  return "TV Web";
}

export const DeviceIdentity = { getDeviceId, getMacId, getDeviceKey, deviceModel };
