import { isFunction, tvWindow } from "./tvGlobals";

export type PlatformId = "tizen" | "webos" | "vidaa" | "vega" | "browser";

const WEBOS_AGENT = /web0s|webos/i;
const VIDAA_AGENT = /vidaa|hisense/i;
// Fire TV models report "AFT" plus a model letter; "Fire TV" may be written
// with or without one space.
const VEGA_AGENT = /vega|aft[a-z]|fire\s?tv|amazonwebappplatform/i;

function present(v: unknown): boolean {
  return v !== undefined && v !== null;
}

/** Worked out at every call: a test or a late-injected global changes it. */
export function platformId(): PlatformId {
  const w = tvWindow();
  if (!w) return "browser";
  const agent = typeof navigator === "undefined" ? "" : String(navigator.userAgent ?? "");
  if (present(w.tizen)) return "tizen";
  if (present(w.webOS) || WEBOS_AGENT.test(agent)) return "webos";
  if (isFunction(w.Hisense_GetDeviceID) || isFunction(w.Hisense_installApp) || VIDAA_AGENT.test(agent)) return "vidaa";
  if (present(w.vega) || VEGA_AGENT.test(agent)) return "vega";
  return "browser";
}
