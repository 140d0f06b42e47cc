import { clearCatalogue } from "../../core/catalogue";
import { useI18n } from "../../core/i18n";
import { clearContinue, countContinue, useContinue } from "../../core/stores/continueWatching";
import { toast } from "../../core/stores/toasts";
import { SettingsHint, SettingsRow, SettingsSection } from "./SettingsRow";

/** The continue lists and the cached catalogue, each cleared with one OK. */
export function StoragePanel() {
  const { t } = useI18n();
  // Redrawn whenever the continue list changes.
  useContinue();

  return (
    <>
      <SettingsSection title={t("settings_watchlists")}>
        <SettingsRow
          rowId="clearMovies"
          label={t("clear_movie_list")}
          value={String(countContinue("movie"))}
          onClick={() => {
            clearContinue("movie");
            toast(t("clear_movie_list"), "success");
          }}
        />
        <SettingsRow
          rowId="clearSeries"
          label={t("clear_series_list")}
          value={String(countContinue("episode"))}
          onClick={() => {
            clearContinue("episode");
            toast(t("clear_series_list"), "success");
          }}
        />
        <SettingsHint>{t("watchlists_hint")}</SettingsHint>
      </SettingsSection>
      <SettingsSection title={t("settings_storage")}>
        <SettingsHint>{t("clear_cache_hint")}</SettingsHint>
        <SettingsRow
          rowId="clearCache"
          label={t("clear_cache")}
          value="›"
          onClick={() => {
            clearCatalogue();
            toast(t("clear_cache_done"), "success");
          }}
        />
      </SettingsSection>
    </>
  );
}
