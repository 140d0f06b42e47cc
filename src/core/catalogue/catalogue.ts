import { useMemo, useSyncExternalStore } from "react";
import { reloadM3u } from "../m3u/m3uLoader";
import { createCatalogueCache, type CatalogueListKey } from "./catalogueCache";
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

type Lists = CatalogueListKey | readonly CatalogueListKey[];

const asKeys = (lists: Lists): readonly CatalogueListKey[] => (typeof lists === "string" ? [lists] : lists);

/**
 * Without lists: moves on every change of any list and on every clear. With
 * lists (names from `CatalogueList`): moves only when one of them changes,
 * or the catalogue is cleared.
 */
export function getCatalogueVersion(lists?: Lists): number {
  return lists === undefined ? pageCache.getVersion() : pageCache.getListVersion(asKeys(lists));
}

/**
 * Calls `listener` when one of the named lists changes (a background refresh
 * brought other data) and when the catalogue is cleared; returns the
 * unsubscribe function.
 */
export function subscribeCatalogue(lists: Lists, listener: () => void): () => void {
  return pageCache.subscribeLists(asKeys(lists), listener);
}

/**
 * Screens list this among their effect inputs to pick up refreshed lists.
 * Given the lists a screen shows, it moves only for those: a screen of live
 * channels is not reloaded by a guide refresh. Without lists it follows
 * every list, as before.
 */
export function useCatalogueVersion(lists?: Lists): number {
  // A new array each render must not resubscribe: the lists are compared by content.
  const id = lists === undefined ? null : JSON.stringify(asKeys(lists));
  const [subscribe, getSnapshot] = useMemo((): [(listener: () => void) => () => void, () => number] => {
    if (id === null) return [pageCache.subscribe, pageCache.getVersion];
    const keys = JSON.parse(id) as CatalogueListKey[];
    return [(listener) => pageCache.subscribeLists(keys, listener), () => pageCache.getListVersion(keys)];
  }, [id]);
  return useSyncExternalStore(subscribe, getSnapshot, getSnapshot);
}
