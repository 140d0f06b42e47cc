// Values fixed when the front end is built. Vite takes the three settings below
// from the build environment (or a .env file); every default points at the
// loopback fixtures, so a build that was not given release values reaches
// nothing outside this machine.
//
//   VITE_PORTAL_BASE_URL  device portal base address; a missing final "/" is added
//                         default "http://portal.velora.test/"
//   VITE_APP_KEY          X-App-Key of every portal request (25 characters:
//                         3 + "_" + 4 lowercase letters + "_" + 16 letters/digits)
//                         default "vlr_test_000000000fixture"
//   VITE_DEFAULT_PIN      parental PIN in force until the user sets one (4 digits;
//                         anything else falls back to the default)
//                         default "0000"
//   VITE_SUPPORT_CONTACT  the support address the Settings contact row gives
//                         default "support@velora.test"
import { PRODUCT_VERSION } from "../product";

export const DEFAULT_PORTAL_BASE_URL = "http://portal.velora.test/";
export const DEFAULT_APP_KEY = "vlr_test_000000000fixture";
export const DEFAULT_PIN_FALLBACK = "0000";
export const DEFAULT_SUPPORT_CONTACT = "support@velora.test";

function envText(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

function withSlash(url: string): string {
  return url.endsWith("/") ? url : url + "/";
}

// Request paths are appended to this directly, so it always ends in "/".
export const PORTAL_BASE_URL: string = withSlash(envText(import.meta.env.VITE_PORTAL_BASE_URL) || DEFAULT_PORTAL_BASE_URL);

export const APP_KEY: string = envText(import.meta.env.VITE_APP_KEY) || DEFAULT_APP_KEY;

const pinSetting = envText(import.meta.env.VITE_DEFAULT_PIN);
// The PIN dialog only takes four digits; any other value could never be typed.
export const DEFAULT_PIN: string = /^[0-9]{4}$/.test(pinSetting) ? pinSetting : DEFAULT_PIN_FALLBACK;

export const SUPPORT_CONTACT: string = envText(import.meta.env.VITE_SUPPORT_CONTACT) || DEFAULT_SUPPORT_CONTACT;

export const STATUS_POLL_MS = 5000;
export const MAC_PREFIX = "02:7e:da";
export const APP_VERSION = PRODUCT_VERSION;
export const PORTAL_PROTO = 1;
export const BUILD_STAMP = "2026-08-12 23:16";
