// Where the track dialog's list comes from and where a choice goes: AVPlay's
// own tracks, the renditions an engine manages itself (hls.js), or the
// shared video element's track lists.
import { applyAvPlayLanguages, listAvPlayTracks, selectAvPlayTrack } from "./avplay/avplayTracks";
import type { Track } from "./avplay/track";
import { applyPreferredLanguages, applyPreferredTo, listTracks, selectTrack } from "./avplay/videoTracks";
import type { EngineHandle } from "./engines/types";

export interface TrackSource {
  list(): Track[];
  select(type: string, index: number): void;
  applyPreferred(tracks: readonly Track[], audioLang: string, subLang: string): void;
}

const AVPLAY: TrackSource = {
  list: listAvPlayTracks,
  select: selectAvPlayTrack,
  applyPreferred: applyAvPlayLanguages,
};

function handleSource(handle: EngineHandle & Required<Pick<EngineHandle, "tracks" | "selectTrack">>): TrackSource {
  const select = (type: string, index: number) => handle.selectTrack(type, index);
  return {
    list: () => handle.tracks(),
    select,
    applyPreferred: (tracks, audioLang, subLang) => applyPreferredTo(tracks, select, audioLang, subLang),
  };
}

function elementSource(video: HTMLVideoElement): TrackSource {
  return {
    list: () => listTracks(video),
    select: (type, index) => selectTrack(video, type, index),
    applyPreferred: (_tracks, audioLang, subLang) => applyPreferredLanguages(video, audioLang, subLang),
  };
}

/** The handle decides: AVPlay's tracks for an AVPlay handle, the handle's own when it has them, else the element's. */
export function trackSourceFor(handle: EngineHandle | null, video: HTMLVideoElement): TrackSource {
  if (handle?.kind === "avplay") return AVPLAY;
  if (handle && typeof handle.tracks === "function" && typeof handle.selectTrack === "function") {
    return handleSource(handle as EngineHandle & Required<Pick<EngineHandle, "tracks" | "selectTrack">>);
  }
  return elementSource(video);
}
