export * from "./catalogue";
export {
  CatalogueList,
  CLOCK_SKEW_MS,
  EPG_CONCURRENCY,
  EPG_MEMORY_CAP,
  FRESH_MS,
  SNAPSHOT_MAX_AGE_MS,
  SNAPSHOT_MAX_ITEMS,
  SNAPSHOT_PREFIX,
  isFresh,
  type CatalogueListKey,
  type CatalogueSnapshot,
  type CatalogueSource,
  type ReadOptions,
  type SessionKey,
} from "./catalogueCache";
export { EpgCancelledError } from "./epgLimiter";
export { kvDelete, kvDeletePrefix, kvGet, kvKeys, kvPut, type KvStore } from "./kvStore";
