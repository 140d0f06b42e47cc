import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { currentLanguage, translate } from "../core/i18n";
import { removeContinue } from "../core/stores/continueWatching";
import type { PlaybackPrefs } from "../core/stores/playbackPrefs";
import type { Track } from "./avplay/track";
import { emptyStats } from "./engines/format";
import type { EngineHandle, EngineStats } from "./engines/types";
import { startSession, type PlaybackSession, type ProgressUpdate } from "./playbackSession";
import type { QueueItem } from "./playerTypes";
import { currentStreamUrl, onStallState, type StallState } from "./surface";

export interface PlaybackOptions {
  item: QueueItem;
  live: boolean;
  avPlay: boolean;
  placeholder: RefObject<HTMLElement>;
  prefs: PlaybackPrefs;
  claimSurface(): void;
  osdShown(): boolean;
  showOsd(): void;
  /** A film or episode played to its end: the caller steps the queue. */
  onFinished(): void;
}

export interface Playback {
  error: string;
  spinner: boolean;
  stall: StallState;
  /** A live stream that ended: shown like a stalled one, with Retry. */
  ended: boolean;
  paused: boolean;
  stats: EngineStats;
  position: number;
  duration: number;
  tracks: Track[];
  hasDuration(): boolean;
  handle(): EngineHandle | null;
  isPaused(): boolean;
  setPaused(paused: boolean): void;
  retry(): void;
  chooseTrack(type: string, index: number): void;
  refreshTracks(): void;
}

const sameStats = (a: EngineStats, b: EngineStats) => a.resolution === b.resolution && a.bitrate === b.bitrate && a.net === b.net;

/** What the open player knows about the item it plays, restarted whenever the address changes. */
export function usePlayback(o: PlaybackOptions): Playback {
  // The spinner rule for the first item is decided once, at the first
  // render, so that a stream handed over from a preview never shows it, not
  // even for one frame, and a second run of the same start cannot see its
  // own stream and decide otherwise.
  const [first] = useState(() => ({ url: o.item.url, spinner: o.avPlay || (o.item.url !== "" && currentStreamUrl() !== o.item.url) }));
  const [error, setError] = useState("");
  const [spinner, setSpinner] = useState(first.spinner);
  const [stall, setStall] = useState<StallState>("merge");
  const [ended, setEnded] = useState(false);
  const [paused, setPausedState] = useState(false);
  const [stats, setStats] = useState<EngineStats>(emptyStats);
  const [position, setPosition] = useState(0);
  const [duration, setDuration] = useState(0);
  const [tracks, setTracks] = useState<Track[]>([]);
  const session = useRef<PlaybackSession | null>(null);
  const pausedNow = useRef(false);
  const latest = useRef(o);
  latest.current = o;
  const movedOn = useRef(false);

  const setPaused = useCallback((p: boolean) => {
    pausedNow.current = p;
    setPausedState(p);
  }, []);

  useEffect(() => onStallState(setStall), []);

  const url = o.item.url;
  useEffect(() => {
    const now = latest.current;
    setError("");
    setEnded(false);
    setPosition(0);
    setDuration(0);
    setTracks([]);
    now.showOsd();
    if (!url) {
      setError(translate(currentLanguage(), "playback_error"));
      setSpinner(false);
      return;
    }
    if (url !== first.url) movedOn.current = true;
    const progress = (u: ProgressUpdate) => {
      if (u.stats) {
        const next = u.stats;
        setStats((prev) => (sameStats(prev, next) ? prev : next));
      }
      if (u.position) {
        setPosition(u.position.position);
        setDuration(u.position.duration);
      }
      if (u.paused !== undefined) setPaused(u.paused);
    };
    const s = startSession({
      url,
      resume: now.item.resume,
      avPlay: now.avPlay,
      onDemand: !now.live,
      placeholder: now.placeholder.current ?? document.body,
      spinner: !movedOn.current && first.spinner,
      claimSurface: () => latest.current.claimSurface(),
      languages: () => ({ audioLang: latest.current.prefs.audioLang, subLang: latest.current.prefs.subLang }),
      osdShown: () => latest.current.osdShown(),
      events: {
        error: setError,
        spinner: setSpinner,
        tracks: setTracks,
        paused: setPaused,
        showOsd: () => latest.current.showOsd(),
        progress,
        ended: () => {
          const at = latest.current;
          const resume = at.item.resume;
          if (resume) removeContinue(resume.kind, resume.id, resume.linie);
          // A live channel that stops is a fault to show, not a cue to zap on.
          if (at.live) {
            setEnded(true);
            setSpinner(false);
          } else {
            at.onFinished();
          }
        },
      },
    });
    session.current = s;
    return () => {
      s.end();
      if (session.current === s) session.current = null;
    };
  }, [url, first, setPaused]);

  return {
    error,
    spinner,
    stall,
    ended,
    paused,
    stats,
    position,
    duration,
    tracks,
    hasDuration: useCallback(() => session.current?.hasDuration() ?? false, []),
    handle: useCallback(() => session.current?.handle() ?? null, []),
    isPaused: useCallback(() => pausedNow.current, []),
    setPaused,
    retry: useCallback(() => {
      setError("");
      setEnded(false);
      setStall("merge");
      session.current?.retry();
    }, []),
    chooseTrack: useCallback((type: string, index: number) => session.current?.chooseTrack(type, index), []),
    refreshTracks: useCallback(() => session.current?.refreshTracks(), []),
  };
}
