import { useSyncExternalStore } from "react";
import type { PortalPlaylist } from "./portalClient";

// Kept in memory only: every protected playlist asks for its PIN again after
// a restart.
const unlocked = new Set<number>();
const listeners = new Set<() => void>();
let version = 0;

export function unlockPlaylist(id: number): void {
  unlocked.add(id);
  version++;
  for (const listener of [...listeners]) listener();
}

export function isLocked(playlist: PortalPlaylist | null | undefined): boolean {
  return !!playlist && playlist.protected && !unlocked.has(playlist.id);
}

export function getUnlockedVersion(): number {
  return version;
}

export function subscribeUnlocked(listener: () => void): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

/** Views that show locked state list this among their inputs. */
export function useUnlockedVersion(): number {
  return useSyncExternalStore(subscribeUnlocked, getUnlockedVersion, getUnlockedVersion);
}
