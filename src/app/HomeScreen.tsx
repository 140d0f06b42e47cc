import { useEffect, useState } from "react";
import { clearCatalogue } from "../core/catalogue/catalogue";
import type { DeviceState } from "../core/device/deviceController";
import { useI18n } from "../core/i18n";
import { APP_VERSION } from "../core/net/constants";
import { toast } from "../core/stores/toasts";
import { pushBackHandler } from "../platform/backHandlers";
import { focusFirst } from "../platform/navigation";
import { exitApp } from "../platform/platformHooks";
import { ExitDialog } from "../ui/shared/ExitDialog";
import { Icon } from "../ui/shared/Icon";
import { HomeSmallTile, HomeTile } from "./HomeTile";
import type { Route, SettingsSection } from "./routes";
import { UpdatePromptSlot } from "./UpdatePromptSlot";
import { useClock } from "./useClock";

/** Lets the tiles be laid out before the first focus is placed. */
export const HOME_FOCUS_MS = 60;

export interface HomeScreenProps {
  device: DeviceState;
  isXtream: boolean;
  open: (route: Route) => void;
  openSettings: (section: SettingsSection) => void;
}

export function HomeScreen({ device, isXtream, open, openSettings }: HomeScreenProps) {
  const { t, locale } = useI18n();
  const { clock, date } = useClock(locale);
  const [exitShown, setExitShown] = useState(false);

  useEffect(
    () =>
      pushBackHandler(() => {
        setExitShown((shown) => !shown);
        return true;
      }),
    [],
  );

  // At mount, and again when the exit dialog closes and takes its focus with it.
  useEffect(() => {
    if (exitShown) return;
    const timer = setTimeout(focusFirst, HOME_FOCUS_MS);
    return () => clearTimeout(timer);
  }, [exitShown]);

  const reload = () => {
    clearCatalogue();
    // Said only once the registration has answered: the device state shows
    // its loading view meanwhile, so this screen is gone by then, but the
    // toasts outlive it. A failure is said as the device state's error view
    // says it; a reload that a newer one overtook says nothing.
    void device.reload().then((outcome) => {
      if (outcome === "done") toast(t("reload_done"), "success");
      else if (outcome === "failed") toast(t("cannot_reach_server"), "error");
    });
  };

  return (
    <div className="screen" data-route="home">
      <div className="row">
        <div className="brand" style={{ border: "1px solid var(--line)", borderRadius: 12, padding: "8px 16px", fontSize: "1.1rem" }}>
          VELORA<span className="dot"> PLAYER</span>
        </div>
        <div className="fill" />
        <div className="col center">
          <div style={{ fontSize: "1.7rem", fontWeight: 700 }} data-clock="">
            {clock}
          </div>
          <div className="muted" style={{ fontSize: "0.72rem" }} data-date="">
            {date}
          </div>
        </div>
        <div className="fill" />
        <div
          role="button"
          className="tile center"
          data-sn=""
          tabIndex={0}
          aria-label={t("a11y_exit_app")}
          style={{ padding: 12 }}
          onClick={() => setExitShown(true)}
        >
          <Icon name="power" size={26} />
        </div>
      </div>

      <nav aria-label={t("a11y_main_menu")} className="row fill" style={{ alignItems: "stretch", marginTop: 12 }}>
        <div className="col" style={{ flex: 3, minWidth: 0 }}>
          <div className="row fill" style={{ alignItems: "stretch" }}>
            <HomeTile label={t("tile_live")} icon="live" autofocus onClick={() => open("live")} />
            <HomeTile label={t("tile_movies")} icon="movie" disabled={!isXtream} onClick={() => open("movies")} />
            <HomeTile label={t("tile_series")} icon="series" disabled={!isXtream} onClick={() => open("series")} />
          </div>
          <div className="row fill" style={{ alignItems: "stretch" }}>
            <HomeTile label={t("tile_catchup")} icon="catchup" disabled={!isXtream} onClick={() => open("catchup")} />
            <HomeTile label={t("tile_playlists")} icon="playlist" onClick={() => openSettings("playlists")} />
            <HomeTile label={t("tile_favorites")} icon="fav" onClick={() => open("favorites")} />
          </div>
        </div>
        <div className="col" style={{ flex: 1.1, minWidth: 0 }}>
          {/* The guide needs an Xtream line; on an M3U line the tile stays but does nothing. */}
          <HomeSmallTile label={t("tile_epg")} icon="epg" onClick={() => (isXtream ? open("epg") : undefined)} />
          <HomeSmallTile label={t("tile_account")} icon="account" onClick={() => openSettings("general")} />
          <HomeSmallTile label={t("tile_settings")} icon="settings" onClick={() => openSettings("player")} />
          <HomeSmallTile label={t("tile_search")} icon="search" onClick={() => open("search")} />
          <HomeSmallTile label={t("tile_reload")} icon="refresh" onClick={reload} />
          <HomeSmallTile label={t("tile_contact")} icon="contact" onClick={() => openSettings("contact")} />
        </div>
      </nav>

      <div className="row" style={{ marginTop: 12 }}>
        <div className="muted" style={{ fontSize: "0.72rem" }} data-playlist-name="">
          {t("label_playlist")}: {device.line?.playlist.name || t("my_playlist")}
        </div>
        <div className="fill" />
        <div className="muted" style={{ fontSize: "0.68rem", opacity: 0.6 }}>
          Velora Player v{APP_VERSION}
        </div>
      </div>

      {exitShown ? <ExitDialog onExit={exitApp} onCancel={() => setExitShown(false)} /> : null}
      <UpdatePromptSlot manualTrigger={0} onToast={(text) => toast(text, "success")} />
    </div>
  );
}
