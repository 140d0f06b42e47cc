export {
  getExemptHost,
  isPrivateHost,
  isPrivateIpv4,
  isPrivateIpv6,
  isSafeMediaUrl,
  parseLegacyIpv4,
  rememberAllowedHost,
  setExemptHost,
} from "./hostGuard";
export {
  GUARDED_FETCH_TIMEOUT_MS,
  LIST_TIMEOUT_MS,
  TimeLimitError,
  guardedFetch,
  guardedFetchText,
  type WholeAnswer,
  type WholeAnswerOptions,
} from "./guardedFetch";
