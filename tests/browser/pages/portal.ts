// Test page: the device's registration with the portal, as a plain browser
// (no host bridge) performs it.
import { bridgePresent } from "../../../src/core/net/bridge";
import { APP_KEY, PORTAL_BASE_URL } from "../../../src/core/net/constants";
import { getDeviceId, getDeviceKey, getMacId } from "../../../src/core/device/deviceIdentity";
import { registerDevice, type PortalStatus } from "../../../src/core/device/portalClient";

export interface PortalPage {
  bridgePresent: boolean;
  portalBaseUrl: string;
  appKey: string;
  identity(): { deviceId: string; mac: string; deviceKey: string };
  /** The registered status, or the error text when registration failed. */
  register(): Promise<{ status: PortalStatus } | { error: string }>;
}

declare global {
  interface Window {
    portal: PortalPage;
  }
}

window.portal = {
  bridgePresent: bridgePresent(),
  portalBaseUrl: PORTAL_BASE_URL,
  appKey: APP_KEY,
  identity: () => ({ deviceId: getDeviceId(), mac: getMacId(), deviceKey: getDeviceKey() }),
  register: () =>
    registerDevice().then(
      (status) => ({ status }),
      (err: unknown) => ({ error: err instanceof Error ? err.message : String(err) }),
    ),
};
document.documentElement.dataset.ready = "1";
