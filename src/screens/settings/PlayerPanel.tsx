import { clearCatalogue } from "../../core/catalogue";
import { useI18n } from "../../core/i18n";
import { ASPECTS, AUDIO_LANGS, STREAM_FORMATS, SUB_LANGS, SUB_SCALES, setPrefs, usePrefs } from "../../core/stores/playbackPrefs";
import { toast } from "../../core/stores/toasts";
import { ASPECT_LABELS, SUB_SCALE_LABELS, nextInCycle, streamFormatLabel, trackLangLabel } from "./sections";
import { SettingsHint, SettingsRow, SettingsSection } from "./SettingsRow";

/** The player's choices; each OK moves a value along its cycle. */
export function PlayerPanel() {
  const { t } = useI18n();
  const prefs = usePrefs();

  const changeFormat = () => {
    const streamFormat = nextInCycle(STREAM_FORMATS, prefs.streamFormat);
    setPrefs({ streamFormat });
    // Live and catch-up addresses carry the format: every list is asked
    // again and its addresses built anew.
    clearCatalogue();
    toast(`${t("stream_format")}: ${streamFormatLabel(streamFormat, t)}`, "success");
  };

  const togglePreview = () => {
    const previewRapid = !prefs.previewRapid;
    setPrefs({ previewRapid });
    toast(`${t("fast_preview")}: ${t(previewRapid ? "on" : "off")}`, "success");
  };

  const keyed = (labels: Readonly<Record<string, Parameters<typeof t>[0]>>, value: string) => (Object.prototype.hasOwnProperty.call(labels, value) ? t(labels[value]) : value);

  return (
    <SettingsSection title={t("settings_player")}>
      <SettingsRow rowId="aspect" label={t("aspect_ratio")} value={keyed(ASPECT_LABELS, prefs.aspect)} onClick={() => setPrefs({ aspect: nextInCycle(ASPECTS, prefs.aspect) })} />
      <SettingsRow rowId="subScale" label={t("subtitle_size")} value={keyed(SUB_SCALE_LABELS, prefs.subScale)} onClick={() => setPrefs({ subScale: nextInCycle(SUB_SCALES, prefs.subScale) })} />
      <SettingsRow rowId="streamFormat" label={t("stream_format")} value={streamFormatLabel(prefs.streamFormat, t)} onClick={changeFormat} />
      <SettingsHint>{t("stream_format_hint")}</SettingsHint>
      <SettingsRow rowId="previewRapid" label={t("fast_preview")} value={t(prefs.previewRapid ? "on" : "off")} onClick={togglePreview} />
      <SettingsHint>{t("fast_preview_hint")}</SettingsHint>
      <div style={{ height: 18 }} />
      <SettingsRow rowId="audioLang" label={t("audio_lang")} value={trackLangLabel(prefs.audioLang, t)} onClick={() => setPrefs({ audioLang: nextInCycle(AUDIO_LANGS, prefs.audioLang) })} />
      <SettingsRow rowId="subLang" label={t("sub_lang")} value={trackLangLabel(prefs.subLang, t)} onClick={() => setPrefs({ subLang: nextInCycle(SUB_LANGS, prefs.subLang) })} />
      <SettingsHint>{t("track_lang_hint")}</SettingsHint>
    </SettingsSection>
  );
}
