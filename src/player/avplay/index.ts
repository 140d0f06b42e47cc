export { avPlayAvailable } from "./avplayApi";
export { createAvPlay, type AvPlayCallbacks } from "./avplayEngine";
export { applyAvPlayLanguages, listAvPlayTracks, selectAvPlayTrack } from "./avplayTracks";
export { applyPreferredLanguages, listTracks, selectTrack } from "./videoTracks";
export { normaliseLang, trackLabel } from "./languages";
export type { Track, TrackType } from "./track";
