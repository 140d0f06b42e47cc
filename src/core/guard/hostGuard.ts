import { appNative } from "../net/bridge";

// The page's own anti-SSRF test. The host tests every proxied request again
// with its own lists; this one refuses early and also covers the media
// addresses that the webview loads directly, which never pass the host.

let exemptHost = "";

function normaliseHost(host: string): string {
  let h = host.trim().toLowerCase();
  if (h.startsWith("[")) h = h.slice(1);
  if (h.endsWith("]")) h = h.slice(0, -1);
  if (h.endsWith(".")) h = h.slice(0, -1);
  return h;
}

/**
 * The one host the guard lets through although it may be internal: the host
 * of the line in use, so that a panel on the user's own network still plays.
 * The caller (the device state) decides which line that is; null or an empty
 * text clears it. The host process gets the same value, so both sides exempt
 * the same host.
 */
export function setExemptHost(host: string | null | undefined): void {
  exemptHost = typeof host === "string" ? host.trim().toLowerCase() : "";
  try {
    const bridge = appNative();
    if (!bridge || typeof bridge.setAllowedHost !== "function") return;
    const pending = bridge.setAllowedHost(exemptHost === "" ? null : exemptHost);
    if (pending && typeof pending.catch === "function") pending.catch(() => undefined);
  } catch {
    // a host that cannot take the value keeps refusing on its own
  }
}

/** Same setter under the name the screens use for an M3U line's host. */
export const rememberAllowedHost = setExemptHost;

export function getExemptHost(): string {
  return exemptHost;
}

type Bytes = [number, number, number, number];

const HEX = /^0x[0-9a-f]*$/;
const OCT = /^0[0-7]+$/;
const DEC = /^[0-9]+$/;

// Browsers accept 127.1, 0x7f.0.0.1, 017700000001 and the like as IPv4, so
// every such spelling must be read the way the network stack will read it.
export function parseLegacyIpv4(text: string): Bytes | null {
  const parts = text.split(".");
  if (parts.length < 1 || parts.length > 4) return null;
  const values: number[] = [];
  for (const part of parts) {
    if (part === "") return null;
    let value: number;
    // "0x" alone is zero, as the URL parser reads it.
    if (HEX.test(part)) value = part.length === 2 ? 0 : parseInt(part.slice(2), 16);
    else if (OCT.test(part)) value = parseInt(part.slice(1), 8);
    else if (DEC.test(part)) value = parseInt(part, 10);
    else return null;
    values.push(value);
  }
  const n = values.length;
  const last = values[n - 1];
  if (last >= 2 ** (40 - 8 * n)) return null;
  let value = last;
  for (let k = 0; k < n - 1; k++) {
    if (values[k] > 255) return null;
    value += values[k] * 2 ** (32 - 8 * (k + 1));
  }
  return [Math.floor(value / 2 ** 24) % 256, Math.floor(value / 2 ** 16) % 256, Math.floor(value / 2 ** 8) % 256, value % 256];
}

export function isPrivateIpv4([a, b]: Bytes): boolean {
  if (a === 0 || a === 10 || a === 127) return true; // this network, private, loopback
  if (a === 100 && b >= 64 && b <= 127) return true; // carrier-grade NAT
  if (a === 169 && b === 254) return true; // link-local
  if (a === 172 && b >= 16 && b <= 31) return true; // private
  if (a === 192 && b === 168) return true; // private
  if (a === 198 && (b === 18 || b === 19)) return true; // benchmarking
  return a >= 224; // multicast, reserved, broadcast
}

const HEX_GROUP = /^[0-9a-f]{1,4}$/;

export function isPrivateIpv6(text: string): boolean {
  const addr = text.split("%")[0];
  if (addr === "::" || addr === "::1" || addr === "0:0:0:0:0:0:0:1") return true;
  if (addr.startsWith("fc") || addr.startsWith("fd")) return true; // unique local
  if (/^fe[89ab]/.test(addr)) return true; // link-local
  if (/^fe[c-f]/.test(addr)) return true; // old site-local
  if (!addr.startsWith("::")) return false;
  // ::ffff:a.b.c.d, ::a.b.c.d and their hexadecimal spellings carry an IPv4
  // address that the socket layer will use.
  let rest = addr.slice(2);
  if (rest.startsWith("ffff:")) rest = rest.slice(5);
  if (rest.startsWith("0:")) rest = rest.slice(2);
  if (rest.includes(".")) {
    const v4 = parseLegacyIpv4(rest.slice(rest.lastIndexOf(":") + 1));
    return v4 === null ? true : isPrivateIpv4(v4);
  }
  const groups = rest.split(":").filter((g) => g !== "");
  if ((groups.length === 1 || groups.length === 2) && groups.every((g) => HEX_GROUP.test(g))) {
    const value = groups.length === 1 ? parseInt(groups[0], 16) : parseInt(groups[0], 16) * 65536 + parseInt(groups[1], 16);
    return isPrivateIpv4([Math.floor(value / 2 ** 24) % 256, Math.floor(value / 2 ** 16) % 256, Math.floor(value / 256) % 256, value % 256]);
  }
  return true;
}

/** True when the host name points into this machine or a private network. */
export function isPrivateHost(host: string): boolean {
  const h = normaliseHost(typeof host === "string" ? host : "");
  if (h === "" || h === "localhost" || h.endsWith(".localhost") || h.endsWith(".local")) return true;
  if (h.includes(":")) return isPrivateIpv6(h);
  const v4 = parseLegacyIpv4(h);
  return v4 !== null && isPrivateIpv4(v4);
}

const MEDIA_SCHEME = /^(https?|rtmps?|rtsp):\/\//i;

/** The page's test for every list and stream address; never throws. */
export function isSafeMediaUrl(url: string): boolean {
  try {
    if (typeof url !== "string" || !MEDIA_SCHEME.test(url)) return false;
    const host = new URL(url).hostname.toLowerCase();
    if (exemptHost !== "" && normaliseHost(host) === normaliseHost(exemptHost)) return true;
    return !isPrivateHost(host);
  } catch {
    return false;
  }
}
