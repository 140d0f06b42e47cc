import { StrictMode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { APP_VERSION, BUILD_STAMP } from "../core/net/constants";
import { installNavigation } from "../platform/navigation";
import { registerTvKeys } from "../platform/platformHooks";
import { ControlsBar } from "../player/ControlsBar";
import { AppRoot } from "./AppRoot";
import { ErrorBoundary } from "./ErrorBoundary";

declare global {
  interface Window {
    __BUILD__?: string;
  }
}

/**
 * The host opens the controls bar as a second window on the same page with
 * "controls=1" in the query. Only the text right after "?" or "&" is tested,
 * so "controls=10" counts as well.
 */
export function isControlsPage(search: string): boolean {
  return /[?&]controls=1/.test(search);
}

export function buildText(): string {
  return APP_VERSION + " · " + BUILD_STAMP;
}

/** Runs once when the bundle loads; the order matters (keys before the first screen). */
export function startApp(search: string = window.location.search, rootElement: HTMLElement | null = document.getElementById("root")): Root {
  const controls = isControlsPage(search);
  // The controls bar is a plain mouse window: no remote keys, no spatial navigation.
  if (!controls) {
    registerTvKeys();
    installNavigation();
  }
  window.__BUILD__ = buildText();
  console.log("[velora] build", APP_VERSION, BUILD_STAMP);
  if (!rootElement) throw new Error("page has no #root element");
  const root = createRoot(rootElement);
  root.render(
    <StrictMode>
      {controls ? (
        <ControlsBar />
      ) : (
        <ErrorBoundary>
          <AppRoot />
        </ErrorBoundary>
      )}
    </StrictMode>,
  );
  return root;
}
