import { isRecord, loadJson, saveJson } from "./localJson";
import { createStore, useStore } from "./store";

export const PREFS_KEY = "playback_prefs";

export const ASPECTS = ["fit", "fill", "zoom"] as const;
export const SUB_SCALES = ["small", "normal", "large"] as const;
export const STREAM_FORMATS = ["auto", "ts", "m3u8"] as const;
// ISO 639-2 codes, in the order Settings offers them.
export const AUDIO_LANGS = ["auto", "ron", "eng", "spa", "fra", "deu", "ita", "tur", "ara"] as const;
export const SUB_LANGS = ["off", "auto", "ron", "eng", "spa", "fra", "deu", "ita", "tur", "ara"] as const;

export type Aspect = (typeof ASPECTS)[number];
export type SubScale = (typeof SUB_SCALES)[number];
export type StreamFormat = (typeof STREAM_FORMATS)[number];
export type AudioLang = (typeof AUDIO_LANGS)[number];
export type SubLang = (typeof SUB_LANGS)[number];

export interface PlaybackPrefs {
  aspect: Aspect;
  subScale: SubScale;
  /** Extension of live and catch-up stream addresses. */
  streamFormat: StreamFormat;
  audioLang: AudioLang;
  subLang: SubLang;
  /** Faster channel preview. */
  previewRapid: boolean;
}

export const DEFAULT_PREFS: Readonly<PlaybackPrefs> = Object.freeze({
  aspect: "fit",
  subScale: "normal",
  streamFormat: "auto",
  audioLang: "auto",
  subLang: "off",
  previewRapid: false,
});

function oneOf<T extends string>(allowed: readonly T[], v: unknown, fallback: T): T {
  return allowed.includes(v as T) ? (v as T) : fallback;
}

/** Each field is checked on its own: one bad field does not cost the others. */
export function readPrefs(raw: unknown): PlaybackPrefs {
  const r = isRecord(raw) ? raw : {};
  return {
    aspect: oneOf(ASPECTS, r.aspect, DEFAULT_PREFS.aspect),
    subScale: oneOf(SUB_SCALES, r.subScale, DEFAULT_PREFS.subScale),
    streamFormat: oneOf(STREAM_FORMATS, r.streamFormat, DEFAULT_PREFS.streamFormat),
    audioLang: oneOf(AUDIO_LANGS, r.audioLang, DEFAULT_PREFS.audioLang),
    subLang: oneOf(SUB_LANGS, r.subLang, DEFAULT_PREFS.subLang),
    previewRapid: typeof r.previewRapid === "boolean" ? r.previewRapid : DEFAULT_PREFS.previewRapid,
  };
}

const prefsStore = createStore<PlaybackPrefs>(readPrefs(loadJson(PREFS_KEY)));

export function getPrefs(): PlaybackPrefs {
  return prefsStore.getState();
}

/** Merges the fields into a new object, stores it and notifies. */
export function setPrefs(patch: Partial<PlaybackPrefs>): void {
  const next = { ...prefsStore.getState(), ...patch };
  saveJson(PREFS_KEY, next);
  prefsStore.setState(next);
}

export const subscribePrefs = prefsStore.subscribe;

export function usePrefs(): PlaybackPrefs {
  return useStore(prefsStore);
}

// Live TV waits this long on a focused channel before previewing it.
export const PREVIEW_DELAY_MS = 700;
export const PREVIEW_DELAY_RAPID_MS = 350;

export function previewDelayMs(prefs: Pick<PlaybackPrefs, "previewRapid">): number {
  return prefs.previewRapid ? PREVIEW_DELAY_RAPID_MS : PREVIEW_DELAY_MS;
}

export type ObjectFit = "fill" | "cover" | "contain";

export function objectFitFor(aspect: string): ObjectFit {
  if (aspect === "fill") return "fill";
  if (aspect === "zoom") return "cover";
  return "contain";
}

// SD broadcast frames use non-square pixels; shown "as is" they look squeezed,
// so they are stretched to the screen whatever the preference says.
const SD_HEIGHTS: readonly number[] = [576, 480];
const SD_WIDTHS: readonly number[] = [720, 704, 544, 528, 480, 352];

export function isAnamorphicSd(width: number, height: number): boolean {
  return width !== 0 && height !== 0 && SD_HEIGHTS.includes(height) && SD_WIDTHS.includes(width);
}

export function fitFor(aspect: string, width: number, height: number): ObjectFit {
  return isAnamorphicSd(width, height) ? "fill" : objectFitFor(aspect);
}

/** Subtitle cue font size in viewport-height units. */
export function subtitleSizeVh(subScale: string): number {
  if (subScale === "small") return 2.6;
  if (subScale === "large") return 5.2;
  return 3.6;
}
