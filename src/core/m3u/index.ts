export { parseM3u, type M3uEntry } from "./parseM3u";
export { decodeBase64Utf8 } from "./decodeBase64Utf8";
export { FIND_FIELD_MAX_DEPTH, findField } from "./findField";
export { loadM3u, reloadM3u, type M3uLineRef, type M3uList, type M3uLoadOptions } from "./m3uLoader";
