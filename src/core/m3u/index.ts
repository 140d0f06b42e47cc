export { parseM3u, type M3uEntry } from "./parseM3u";
export { decodeBase64Utf8 } from "./decodeBase64Utf8";
export { FIND_FIELD_MAX_DEPTH, findField } from "./findField";
