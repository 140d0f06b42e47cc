// End-to-end builds only (VITE_E2E_HOOKS=1): the engines and the shared
// surface on the page's window, so a driver outside the page can start and
// inspect streams in the real webview. Release builds fold the check to
// false and carry none of it.
import mpegts from "mpegts.js";
import { chooseEngine, createEngine, engineCapabilities, planEngine } from "../platform/urlFlux";
import { platformId } from "../platform/platformId";
import { mpegtsConfig } from "./engines/mpegtsEngine";
import { claimSurface, currentStreamUrl, dropSurface, playStream, releaseSurface, stopStream, surfaceVideo } from "./surface";
import { isPlayerOpen } from "./playerOpenState";
import { openPlayerOnNewestHost } from "./usePlayerHost";

export function installTestHooks(): void {
  if (import.meta.env.VITE_E2E_HOOKS !== "1") return;
  (window as unknown as { __veloraTest: unknown }).__veloraTest = {
    claimSurface,
    releaseSurface,
    dropSurface,
    playStream,
    stopStream,
    surfaceVideo,
    currentStreamUrl,
    chooseEngine,
    createEngine,
    engineCapabilities,
    planEngine,
    platformId,
    // The full-window player over the screen on show; false when no screen hosts one.
    openPlayer: openPlayerOnNewestHost,
    isPlayerOpen,
    // The library and the settings the engine uses, for bare-player comparisons.
    mpegts,
    mpegtsConfig,
  };
}

installTestHooks();
