// Test page: the onboarding screen driven by the real device state, until the
// device is ready with a line; then a plain marker naming that line stands in
// for the main screens.
import { StrictMode, createElement } from "react";
import { createRoot } from "react-dom/client";
import { useDevice } from "../../../src/core/device/useDevice";
import { installNavigation } from "../../../src/platform/navigation";
import { OnboardingScreen } from "../../../src/ui/onboarding/OnboardingScreen";
import "../../../src/styles.css";

function Root() {
  const device = useDevice();
  if (device.phase === "ready" && device.line) {
    return createElement("main", { "data-line": String(device.line.playlist.id) }, device.line.playlist.name);
  }
  return createElement(OnboardingScreen, { device });
}

installNavigation();
createRoot(document.getElementById("root") as HTMLElement).render(createElement(StrictMode, null, createElement(Root)));
document.documentElement.dataset.ready = "1";
