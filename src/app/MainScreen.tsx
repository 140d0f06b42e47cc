import { useEffect, useRef, useState } from "react";
import type { DeviceState } from "../core/device/deviceController";
import type { Line } from "../core/device/lines";
import { verifyPlaylistPin } from "../core/device/portalClient";
import { isLocked, unlockPlaylist, useUnlockedVersion } from "../core/device/unlockedPlaylists";
import { useI18n } from "../core/i18n";
import { PinDialog } from "../core/parental/PinDialog";
import { toast } from "../core/stores/toasts";
import { focusFirst } from "../platform/navigation";
import { usePlayerHost } from "../player/usePlayerHost";
import { exitApp } from "../platform/platformHooks";
import { ExitDialog } from "../ui/shared/ExitDialog";
import { MoviesScreen, SeriesScreen } from "../screens/vod";
import { SearchScreen } from "../screens/search";
import { SettingsScreen } from "../screens/settings";
import { CatchUpScreen } from "../screens/catchup";
import { TvGuideScreen } from "../screens/guide";
import { LiveTvScreen } from "../screens/live/LiveTvScreen";
import { HomeScreen } from "./HomeScreen";
import { ROUTES, type Route, type SettingsSection } from "./routes";

export interface MainScreenProps {
  device: DeviceState;
}

/** After the exit dialog closes over the gate, the pad gets the focus back. */
export const GATE_REFOCUS_MS = 30;

interface PlaylistGateProps {
  device: DeviceState;
  line: Line;
  /** Re-creates the PIN dialog, so the pad starts empty. */
  attempt: number;
  retry: () => void;
  exitShown: boolean;
  setExitShown: (shown: boolean) => void;
}

function PlaylistGate({ device, line, attempt, retry, exitShown, setExitShown }: PlaylistGateProps) {
  const { t } = useI18n();
  const mounted = useRef(true);
  const checking = useRef(false);
  const shownLine = useRef(line);
  shownLine.current = line;
  // A PIN dialog made afresh would stack its focus scope above an open exit
  // dialog and take the keys meant for it; the pad it keeps is empty anyway.
  const exitOpen = useRef(exitShown);
  exitOpen.current = exitShown;

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    if (exitShown) return;
    const timer = setTimeout(focusFirst, GATE_REFOCUS_MS);
    return () => clearTimeout(timer);
  }, [exitShown]);

  const onPin = (pin: string) => {
    // One check at a time: a second PIN typed meanwhile would race the first.
    if (checking.current) return;
    checking.current = true;
    const id = line.playlist.id;
    // Failures are only shown while the same line is still being asked for.
    const stillAsked = () => mounted.current && shownLine.current.playlist.id === id;
    verifyPlaylistPin(id, pin).then(
      (ok) => {
        checking.current = false;
        if (ok) {
          unlockPlaylist(id);
          return;
        }
        if (!stillAsked()) return;
        toast(t("wrong_pin"), "error");
        if (!exitOpen.current) retry();
      },
      () => {
        checking.current = false;
        if (!stillAsked()) return;
        toast(t("err_no_connection"), "error");
        if (!exitOpen.current) retry();
      },
    );
  };

  const onCancel = () => {
    const open = device.lines.find((l) => !isLocked(l.playlist));
    if (open) device.setLine(open);
    else setExitShown(true);
  };

  const name = line.playlist.name || t("my_playlist");
  return (
    <>
      <PinDialog key={attempt} title={t("playlist_locked", { name })} onSuccess={onPin} onCancel={onCancel} />
      {exitShown ? <ExitDialog onExit={exitApp} onCancel={() => setExitShown(false)} /> : null}
    </>
  );
}

function isRoute(value: string): value is Route {
  return (ROUTES as readonly string[]).includes(value);
}

/** The main screens of a ready device, behind the PIN of a protected playlist. */
export function MainScreen({ device }: MainScreenProps) {
  useUnlockedVersion();
  const [route, setRoute] = useState<Route>("home");
  const [section, setSection] = useState<SettingsSection>("general");
  const [attempt, setAttempt] = useState(0);
  const [exitShown, setExitShown] = useState(false);
  const player = usePlayerHost();
  const line = device.line;
  if (!line) return null;

  if (isLocked(line.playlist)) {
    return (
      <PlaylistGate
        device={device}
        line={line}
        attempt={attempt}
        retry={() => setAttempt((n) => n + 1)}
        exitShown={exitShown}
        setExitShown={setExitShown}
      />
    );
  }

  const home = () => setRoute("home");
  const open = (next: Route) => setRoute(isRoute(next) ? next : "home");
  const openSettings = (next: SettingsSection) => {
    setSection(next);
    setRoute("settings");
  };

  // A player opened over the main screens (the home screen has none of its
  // own) covers whichever is shown.
  if (player.view) return player.view;

  // Each screen fills the window and returns home on Back.
  switch (route) {
    case "settings":
      return <SettingsScreen key={route} device={device} initialSection={section} onBack={home} />;
    case "live":
      return <LiveTvScreen key={route} line={line} onBack={home} onNavigate={open} />;
    case "favorites":
      return <LiveTvScreen key={route} line={line} onBack={home} startFav onNavigate={open} />;
    case "catchup":
      return <CatchUpScreen key={route} line={line} onBack={home} />;
    case "epg":
      return <TvGuideScreen key={route} line={line} onBack={home} />;
    case "search":
      return <SearchScreen key={route} line={line} onBack={home} />;
    case "movies":
      return <MoviesScreen key={route} line={line} onBack={home} />;
    case "series":
      return <SeriesScreen key={route} line={line} onBack={home} />;
    default:
      return <HomeScreen device={device} isXtream={line.kind === "xc"} open={open} openSettings={openSettings} />;
  }
}
