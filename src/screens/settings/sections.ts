import type { TextKey } from "../../core/i18n";
import type { AudioLang, SubLang } from "../../core/stores/playbackPrefs";

export const SETTINGS_SECTION_IDS = ["general", "player", "language", "parental", "groups", "storage", "playlists", "contact"] as const;
export type SettingsSectionId = (typeof SETTINGS_SECTION_IDS)[number];

export interface SettingsSectionInfo {
  id: SettingsSectionId;
  icon: string;
  label: TextKey;
}

/** The tabs, in the order they are listed. */
export const SETTINGS_SECTIONS: readonly SettingsSectionInfo[] = [
  { id: "general", icon: "info", label: "settings_general" },
  { id: "player", icon: "movie", label: "settings_player" },
  { id: "language", icon: "globe", label: "label_language" },
  { id: "parental", icon: "lock", label: "parental_control" },
  { id: "groups", icon: "category", label: "settings_groups" },
  { id: "storage", icon: "eraser", label: "settings_storage" },
  { id: "playlists", icon: "playlist", label: "tile_playlists" },
  { id: "contact", icon: "contact", label: "tile_contact" },
];

export function isSettingsSection(value: unknown): value is SettingsSectionId {
  return typeof value === "string" && (SETTINGS_SECTION_IDS as readonly string[]).includes(value);
}

/** The value after `current` in `cycle`, wrapping; a value outside the cycle moves to its first. */
export function nextInCycle<T extends string>(cycle: readonly T[], current: string): T {
  const at = (cycle as readonly string[]).indexOf(current);
  return cycle[(at + 1) % cycle.length];
}

/** Where a cycle's value has a text key; the rest are shown as they are. */
export const ASPECT_LABELS: Readonly<Record<string, TextKey>> = { fit: "aspect_fit", fill: "aspect_fill", zoom: "aspect_zoom" };
export const SUB_SCALE_LABELS: Readonly<Record<string, TextKey>> = { small: "size_small", normal: "size_normal", large: "size_large" };

/** Stream formats: "auto" is a text of the table, the two extensions are technical names. */
export function streamFormatLabel(format: string, t: (key: TextKey) => string): string {
  if (format === "ts") return "MPEG-TS (.ts)";
  if (format === "m3u8") return "HLS (.m3u8)";
  return t("format_auto");
}

// Each language in itself, as the language list names the interface's own.
const TRACK_LANGUAGE_NAMES: Readonly<Record<string, string>> = {
  ron: "Română",
  eng: "English",
  spa: "Español",
  fra: "Français",
  deu: "Deutsch",
  ita: "Italiano",
  tur: "Türkçe",
  ara: "العربية",
};

/** The name shown for a preferred audio or subtitle language code. */
export function trackLangLabel(code: AudioLang | SubLang | string, t: (key: TextKey) => string): string {
  if (code === "auto") return t("format_auto");
  if (code === "off") return t("off");
  return Object.prototype.hasOwnProperty.call(TRACK_LANGUAGE_NAMES, code) ? TRACK_LANGUAGE_NAMES[code] : code;
}

/** The support address the contact section gives; a build setting like the portal's. */
export { SUPPORT_CONTACT as SUPPORT_EMAIL } from "../../core/net/constants";
