// Audio renditions and subtitle tracks of a master playlist, as hls.js
// exposes them: the element only sees the rendition hls.js feeds it, so the
// choice has to go through the library.
import { normaliseLang, trackLabel } from "../avplay/languages";
import type { Track } from "../avplay/track";

interface Rendition {
  name?: string;
  lang?: string;
}

/** The part of an hls.js instance the track dialog needs. */
export interface HlsTrackAccess {
  readonly audioTracks: readonly Rendition[];
  audioTrack: number;
  readonly subtitleTracks: readonly Rendition[];
  subtitleTrack: number;
  subtitleDisplay: boolean;
}

/** Positions in hls.js's own lists are the indexes it takes back. */
export function listHlsTracks(hls: HlsTrackAccess): Track[] {
  try {
    const out: Track[] = [];
    const audio = hls.audioTracks ?? [];
    // One rendition offers no choice, as on the element.
    if (audio.length >= 2) {
      audio.forEach((t, i) =>
        out.push({ index: i, type: "AUDIO", language: normaliseLang(t.lang), label: trackLabel(t.name, t.lang, i), activa: hls.audioTrack === i }),
      );
    }
    const shown = hls.subtitleDisplay !== false;
    (hls.subtitleTracks ?? []).forEach((t, i) =>
      out.push({ index: i, type: "TEXT", language: normaliseLang(t.lang), label: trackLabel(t.name, t.lang, i), activa: shown && hls.subtitleTrack === i }),
    );
    return out;
  } catch {
    return [];
  }
}

export function selectHlsTrack(hls: HlsTrackAccess, type: string, index: number): void {
  try {
    if (type === "AUDIO") {
      if (index >= 0 && index < (hls.audioTracks?.length ?? 0)) hls.audioTrack = index;
      return;
    }
    if (index < 0) {
      hls.subtitleTrack = -1;
      return;
    }
    if (index >= (hls.subtitleTracks?.length ?? 0)) return;
    // A track chosen by hand is meant to be seen.
    hls.subtitleDisplay = true;
    hls.subtitleTrack = index;
  } catch {
    // the stream keeps the renditions it had
  }
}
