import { useCallback, useEffect, useRef, type RefObject } from "react";
import type { Aspect } from "../core/stores/playbackPrefs";
import { setScreenSaver } from "../platform/platformHooks";
import { claimSurface, releaseSurface, setSurfaceAspect } from "./surface";

/** The player's box: above the screen it covers, below its own overlays. */
export const PLAYER_LAYER = 55;

/**
 * Holds the shared surface over the placeholder while the player is open
 * (never in AVPlay mode, whose picture lies beneath the page) and keeps the
 * screen saver away. Returns the claim, for a stream that falls back from
 * AVPlay to the surface.
 */
export function usePlayerSurface(avPlay: boolean, owner: unknown, placeholder: RefObject<HTMLElement>, aspect: Aspect): () => void {
  const aspectNow = useRef(aspect);
  aspectNow.current = aspect;

  const claim = useCallback(() => {
    if (!placeholder.current) return;
    claimSurface(owner, placeholder.current, { aspect: aspectNow.current, muted: false, layer: PLAYER_LAYER });
  }, [owner, placeholder]);

  useEffect(() => {
    if (!avPlay) claim();
    setScreenSaver(false);
    return () => {
      // Only the owner's release counts, so this is safe when nothing was claimed.
      releaseSurface(owner);
      setScreenSaver(true);
    };
  }, [avPlay, owner, claim]);

  const opened = useRef(false);
  useEffect(() => {
    // The claim already carried the aspect the player opened with.
    if (!opened.current) {
      opened.current = true;
      return;
    }
    setSurfaceAspect(aspect);
  }, [aspect]);

  return claim;
}
