import { useEffect } from "react";
import { useDevice } from "../core/device/useDevice";
import { appNative } from "../core/net/bridge";
import { ReminderAnnouncer } from "../screens/guide/ReminderAnnouncer";
import { OnboardingScreen } from "../ui/onboarding/OnboardingScreen";
import { MainScreen } from "./MainScreen";
import { ToastView } from "./ToastView";

// Only the desktop host can change the window; in a plain browser F11 keeps
// its own meaning.
function useFullscreenKey(): void {
  useEffect(() => {
    const bridge = appNative();
    if (!bridge || typeof bridge.toggleFullscreen !== "function") return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "F11") return;
      e.preventDefault();
      try {
        Promise.resolve(bridge.toggleFullscreen()).catch(() => undefined);
      } catch {
        // a refused toggle leaves the window as it is
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);
}

/** The whole page: onboarding until the device is ready with a line, then the main screens. */
export function AppRoot() {
  const device = useDevice();
  useFullscreenKey();
  return (
    <>
      {device.phase === "ready" && device.line ? <MainScreen device={device} /> : <OnboardingScreen device={device} />}
      <ToastView />
      <ReminderAnnouncer />
    </>
  );
}
