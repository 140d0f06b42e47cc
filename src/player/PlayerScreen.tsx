import { useCallback, useEffect, useRef, useState } from "react";
import { useI18n } from "../core/i18n";
import { subtitleSizeVh, usePrefs } from "../core/stores/playbackPrefs";
import { useBackHandler } from "../platform/backHandlers";
import { platformId } from "../platform/platformId";
import { avPlayAvailable } from "./avplay/avplayApi";
import type { TrackType } from "./avplay/track";
import { ChannelBadge } from "./ChannelBadge";
import { setExternalOsc } from "./externalPlayer";
import { PlayerErrorView } from "./PlayerErrorView";
import type { PlayerAction } from "./playerKeys";
import { PlayerOsd } from "./PlayerOsd";
import { PlayerSpinner } from "./PlayerSpinner";
import type { LiveContext, QueueItem, ResumeInfo } from "./playerTypes";
import { TrackPicker } from "./TrackPicker";
import { useChannelDigits } from "./useChannelDigits";
import { useOsd } from "./useOsd";
import { usePlayback } from "./usePlayback";
import { usePlayerBus } from "./usePlayerBus";
import { usePlayerKeys } from "./usePlayerKeys";
import { usePlayerQueue } from "./usePlayerQueue";
import { usePlayerSurface } from "./usePlayerSurface";

export interface PlayerScreenProps {
  /** Stream to play when there is no queue. */
  url?: string;
  title?: string;
  /** A film or an episode: resume and continue-watching saves are on. */
  resume?: ResumeInfo;
  /** Read once when the player opens. */
  queue?: readonly QueueItem[];
  queueIndex?: number;
  live?: boolean;
  liveCtx?: LiveContext;
  onIndexChange?: (index: number) => void;
  onClose: () => void;
}

/** After a pause toggle the engine is asked again, once it has acted. */
export const PAUSE_READ_MS = 150;

/** Samsung's own player for films and episodes; live channels stay on the page's engines. */
export function avPlayModeFor(live: boolean): boolean {
  return !live && platformId() === "tizen" && avPlayAvailable();
}

/**
 * The full-window player. Its layers are fixed siblings rather than children
 * of one fixed root: the shared video box (layer 55) has to lie above the
 * backdrop (50) and below the overlays (60), and a fixed root would have
 * kept all of them in its own stacking context, under the video. The
 * backdrop and the placeholder paint nothing: the black under and around
 * the picture is the page's while a player is open (playerOpenState), since
 * every layer the video covers is composed again with each of its frames.
 */
export function PlayerScreen(props: PlayerScreenProps) {
  const { t } = useI18n();
  const prefs = usePrefs();
  const live = props.live === true;
  const [avPlay] = useState(() => avPlayModeFor(live));
  const [owner] = useState(() => Symbol("player"));
  const placeholder = useRef<HTMLDivElement>(null);
  const [dialog, setDialog] = useState<TrackType | null>(null);
  const pauseTimer = useRef<ReturnType<typeof setTimeout>>();
  const onClose = useRef(props.onClose);
  onClose.current = props.onClose;
  const close = useCallback(() => onClose.current(), []);

  const queue = usePlayerQueue(props);
  const paused = useRef<() => boolean>(() => false);
  const osd = useOsd(() => paused.current());
  const claim = usePlayerSurface(avPlay, owner, placeholder, prefs.aspect);
  const playback = usePlayback({
    item: queue.item,
    live,
    avPlay,
    placeholder,
    prefs,
    claimSurface: claim,
    osdShown: osd.isShown,
    showOsd: osd.activity,
    onFinished: () => {
      if (!queue.isLast) queue.step(1);
    },
  });
  paused.current = playback.isPaused;
  const digits = useChannelDigits(queue.length, queue.goTo);

  useBackHandler(() => {
    close();
    return true;
  });

  // The dialog belongs to the item it was opened on.
  useEffect(() => setDialog(null), [queue.item.url]);
  useEffect(() => () => clearTimeout(pauseTimer.current), []);

  const errorOpen = playback.error !== "" || playback.stall === "mort" || playback.ended;
  const has = (type: string) => playback.tracks.some((x) => x.type === type);

  const perform = (action: PlayerAction) => {
    const handle = playback.handle();
    switch (action.kind) {
      case "digit":
        digits.press(action.digit);
        return;
      case "togglePause":
        if (!handle) return;
        handle.togglePause();
        clearTimeout(pauseTimer.current);
        pauseTimer.current = setTimeout(() => {
          const p = handle.paused?.();
          if (typeof p === "boolean") playback.setPaused(p);
        }, PAUSE_READ_MS);
        return;
      case "play":
        handle?.setPaused(false);
        return;
      case "pause":
        handle?.setPaused(true);
        return;
      case "seek":
        handle?.seek(action.by, false);
        return;
      case "step":
        queue.step(action.by);
        return;
      case "tracks":
        // The dialog names the tracks as they are now, not as the last timed read saw them.
        playback.refreshTracks();
        setDialog(action.type);
        return;
    }
  };

  usePlayerKeys({
    state: () => ({
      osdShown: osd.isShown(),
      hasDuration: playback.hasDuration(),
      hasQueue: queue.length > 0,
      hasAudio: has("AUDIO"),
      hasText: has("TEXT"),
      dialogOpen: dialog !== null,
      errorOpen,
    }),
    activity: osd.activity,
    perform,
  });

  usePlayerBus({ live, title: queue.item.title, liveCtx: props.liveCtx, position: playback.position, duration: playback.duration, onClose: close });

  const withDuration = playback.duration > 0;
  useEffect(() => setExternalOsc(withDuration ? "auto" : "never"), [withDuration]);
  useEffect(() => () => setExternalOsc("never"), []);

  const spinnerShown = (playback.spinner || playback.stall === "asteapta") && playback.error === "" && playback.stall !== "mort";
  const title = queue.item.title;
  return (
    <div role="region" aria-label={t("a11y_now_playing", { title })} data-player="">
      <style>{`video::cue { font-size: ${subtitleSizeVh(prefs.subScale)}vh; }`}</style>
      <div style={{ position: "fixed", inset: 0, zIndex: 50 }}>
        <div ref={placeholder} data-player-video="" style={{ position: "absolute", inset: 0 }} />
      </div>
      {spinnerShown ? <PlayerSpinner text={playback.stall === "asteapta" ? t("still_connecting") : t("loading")} /> : null}
      {osd.shown ? (
        <PlayerOsd title={title} stats={playback.stats} tracks={playback.tracks} position={playback.position} duration={playback.duration} />
      ) : null}
      {digits.typed ? <ChannelBadge digits={digits.typed} /> : null}
      {errorOpen ? (
        <PlayerErrorView error={playback.error} canRetry={!avPlay && queue.item.url !== ""} onRetry={playback.retry} onBack={close} />
      ) : null}
      {dialog ? (
        <TrackPicker
          tip={dialog}
          piste={playback.tracks.filter((x) => x.type === dialog)}
          onAlege={(index) => {
            playback.chooseTrack(dialog, index);
            setDialog(null);
          }}
          onInchide={() => setDialog(null)}
        />
      ) : null}
    </div>
  );
}
