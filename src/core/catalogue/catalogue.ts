import { useSyncExternalStore } from "react";
import { reloadM3u } from "../m3u/m3uLoader";
import { createCatalogueCache } from "./catalogueCache";
import { pageKvStore } from "./kvStore";
import { xtreamSource } from "./xtreamSource";

// One cache per page: every screen reads the same lists.
const pageCache = createCatalogueCache(xtreamSource, pageKvStore);

export const Catalogue = pageCache.catalogue;

/** Empties memory and snapshots, and the held M3U playlist; screens reading the version ask again. */
export function clearCatalogue(): void {
  reloadM3u();
  pageCache.clear();
}

/** Called when the TV guide closes: its waiting guide requests are dropped. */
export function cancelQueuedEpg(): void {
  pageCache.cancelQueuedEpg();
}

export function getCatalogueVersion(): number {
  return pageCache.getVersion();
}

/** Screens list this among their effect inputs to pick up refreshed lists. */
export function useCatalogueVersion(): number {
  return useSyncExternalStore(pageCache.subscribe, pageCache.getVersion, pageCache.getVersion);
}
