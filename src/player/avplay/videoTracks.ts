// Audio and subtitle tracks of the page's own video element.
import { normaliseLang, trackLabel } from "./languages";
import { LANG_AUTO, LANG_OFF, type Track } from "./track";

// Only the fields read here; WebKit has audioTracks, other engines may not.
interface AudioTrackLike {
  label?: string;
  language?: string;
  enabled: boolean;
}
interface TextTrackLike {
  kind?: string;
  label?: string;
  language?: string;
  mode: string;
}
interface TrackListLike<T> {
  readonly length: number;
  readonly [index: number]: T;
}
type VideoWithTracks = HTMLVideoElement & {
  audioTracks?: TrackListLike<AudioTrackLike> | null;
  textTracks?: TrackListLike<TextTrackLike> | null;
};

function items<T>(list: TrackListLike<T> | null | undefined): T[] {
  if (!list) return [];
  const out: T[] = [];
  for (let i = 0; i < list.length; i++) out.push(list[i]);
  return out;
}

const audioOf = (video: HTMLVideoElement) => items((video as VideoWithTracks).audioTracks);
const textOf = (video: HTMLVideoElement) => items((video as VideoWithTracks).textTracks);
// Metadata tracks carry cues for scripts, never for the viewer.
const isSubtitle = (t: TextTrackLike) => t.kind !== "metadata";

export function listTracks(video: HTMLVideoElement): Track[] {
  try {
    const audio = audioOf(video);
    const texts = textOf(video).filter(isSubtitle);
    const out: Track[] = [];
    // A single audio track offers no choice.
    if (audio.length >= 2) {
      audio.forEach((t, i) =>
        out.push({ index: i, type: "AUDIO", language: normaliseLang(t.language), label: trackLabel(t.label, t.language, i), activa: t.enabled === true }),
      );
    }
    texts.forEach((t, i) =>
      out.push({ index: i, type: "TEXT", language: normaliseLang(t.language), label: trackLabel(t.label, t.language, i), activa: t.mode === "showing" }),
    );
    return out;
  } catch {
    return [];
  }
}

/** For "TEXT", an index of -1 turns every subtitle off. */
export function selectTrack(video: HTMLVideoElement, type: string, index: number): void {
  try {
    if (type === "AUDIO") {
      audioOf(video).forEach((t, i) => {
        t.enabled = i === index;
      });
      return;
    }
    const chosen = textOf(video).filter(isSubtitle)[index];
    for (const t of textOf(video)) t.mode = t === chosen ? "showing" : "disabled";
  } catch {
    // the element keeps its tracks as they were
  }
}

/**
 * The element's preference rule over any track list and its selection:
 * both sides are normalised, so "eng" matches en, en-US and eng alike;
 * subtitles "auto" leave the current choice alone. Engines that manage
 * their own renditions (hls.js) apply the same rule through their handle.
 */
export function applyPreferredTo(
  tracks: readonly Track[],
  select: (type: string, index: number) => void,
  audioLang: string,
  subLang: string,
): void {
  try {
    if (audioLang && audioLang !== LANG_AUTO && audioLang !== LANG_OFF) {
      const wanted = normaliseLang(audioLang);
      const audio = tracks.find((t) => t.type === "AUDIO" && t.language === wanted);
      if (audio && !audio.activa) select("AUDIO", audio.index);
    }
    if (!tracks.some((t) => t.type === "TEXT")) return;
    if (subLang === LANG_OFF) {
      select("TEXT", -1);
      return;
    }
    if (subLang === LANG_AUTO) return;
    const wanted = normaliseLang(subLang);
    const sub = tracks.find((t) => t.type === "TEXT" && t.language === wanted);
    if (sub && !sub.activa) select("TEXT", sub.index);
  } catch {
    // a preference that cannot be applied leaves the tracks as they are
  }
}

export function applyPreferredLanguages(video: HTMLVideoElement, audioLang: string, subLang: string): void {
  applyPreferredTo(listTracks(video), (type, index) => selectTrack(video, type, index), audioLang, subLang);
}
