// Audio and subtitle tracks of the stream AVPlay is playing.
import { avPlayApi, parseExtraInfo, type AvPlayApi } from "./avplayApi";
import { avPlayLanguageName } from "./languages";
import { LANG_AUTO, LANG_OFF, type Track } from "./track";

const CODEC_LABELS: Readonly<Record<string, string>> = {
  "ac-3": "AC-3",
  ac3: "AC-3",
  "ec-3": "E-AC-3",
  eac3: "E-AC-3",
  mpeg: "MPEG",
  mp2: "MPEG",
  aac: "AAC",
  mp4a: "AAC",
  dts: "DTS",
};

export function codecLabel(fourCC: unknown): string {
  const raw = fourCC == null ? "" : String(fourCC);
  if (raw === "") return "";
  return CODEC_LABELS[raw.toLowerCase()] ?? raw.toUpperCase();
}

const CHANNEL_LABELS: Readonly<Record<number, string>> = { 1: "mono", 2: "stereo", 6: "5.1", 8: "7.1" };

// AVPlay gives the count as a number or as a numeric text.
export function channelLabel(channels: unknown): string {
  const n = channels == null || channels === "" ? 0 : Number(channels);
  if (!(n > 0)) return "";
  return CHANNEL_LABELS[n] ?? `${n} ch`;
}

function activeIndexByType(api: AvPlayApi): Map<string, number> {
  const active = new Map<string, number>();
  try {
    for (const info of api.getCurrentStreamInfo() ?? []) {
      active.set(String(info.type), typeof info.index === "number" ? info.index : -1);
    }
  } catch {
    active.clear();
  }
  return active;
}

function toTrack(entry: { index: number; type: string; extra_info: string }, active: Map<string, number>): Track {
  const extra = parseExtraInfo(entry.extra_info);
  const code = extra.language == null ? "" : String(extra.language).trim();
  const name = avPlayLanguageName(code) || (code !== "" && code !== "und" ? code : "");
  const detail = [codecLabel(extra.fourCC), channelLabel(extra.channels)].filter((s) => s !== "").join(" ");
  const base = name || `Pista ${entry.index + 1}`;
  return {
    index: entry.index,
    type: entry.type,
    language: code,
    label: detail ? `${base} · ${detail}` : base,
    activa: active.get(entry.type) === entry.index,
  };
}

export function listAvPlayTracks(): Track[] {
  const api = avPlayApi();
  if (!api) return [];
  try {
    const active = activeIndexByType(api);
    return (api.getTotalTrackInfo() ?? []).map((entry) => toTrack(entry, active));
  } catch {
    return [];
  }
}

export function selectAvPlayTrack(type: string, index: number): void {
  try {
    avPlayApi()?.setSelectTrack(type, index);
  } catch (err) {
    console.error("[avplay] setSelectTrack failed", err);
  }
}

function setSilent(silent: boolean): void {
  try {
    avPlayApi()?.setSilentSubtitle(silent);
  } catch {
    // subtitles keep whatever state they had
  }
}

const sameLang = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();

/** AVPlay takes the stream's codes as they are, so the preference is matched as typed. */
export function applyAvPlayLanguages(tracks: readonly Track[], audioLang: string, subLang: string): void {
  try {
    if (audioLang && audioLang !== LANG_AUTO && audioLang !== LANG_OFF) {
      const audio = tracks.find((t) => t.type === "AUDIO" && sameLang(t.language, audioLang));
      if (audio && !audio.activa) selectAvPlayTrack("AUDIO", audio.index);
    }
    if (subLang === LANG_OFF) {
      setSilent(true);
      return;
    }
    const texts = tracks.filter((t) => t.type === "TEXT");
    if (texts.length === 0) return;
    const sub = subLang === LANG_AUTO ? texts[0] : texts.find((t) => sameLang(t.language, subLang));
    if (sub) {
      setSilent(false);
      if (!sub.activa) selectAvPlayTrack("TEXT", sub.index);
    }
  } catch {
    // a preference that cannot be applied leaves the tracks as they are
  }
}
