// One item of an open player, from its start to the next item or the close:
// the engine (AVPlay, or the shared surface's), the element's events, the
// periodic reads, resume and the continue-watching saves. It reports through
// callbacks and never touches React state itself.
import { findContinue, removeContinue, saveContinue } from "../core/stores/continueWatching";
import { createAvPlay } from "./avplay/avplayEngine";
import type { Track } from "./avplay/track";
import { continueStep, resumeFits, resumeSeconds } from "./continueSave";
import { followExternalPlayer } from "./externalPlayer";
import { elementPosition } from "./engines/format";
import type { EngineHandle, EngineStats, PlaybackPosition } from "./engines/types";
import { PendingResume } from "./pendingResume";
import type { ResumeInfo } from "./playerTypes";
import { currentStreamUrl, playStream, restartStream, stopStream, surfaceVideo } from "./surface";
import { trackSourceFor } from "./trackSource";

/** Engines add their tracks late (hls.js renditions, text tracks): look again after this. */
export const TRACK_READ_MS = 2_500;
/** Statistics and position are copied this often while the display shows. */
export const PROGRESS_MS = 500;
/** The continue-watching place is saved this often while playing. */
const SAVE_MS = 10_000;

export interface ProgressUpdate {
  stats?: EngineStats;
  position?: PlaybackPosition;
  paused?: boolean;
}

export interface SessionEvents {
  error(message: string): void;
  spinner(shown: boolean): void;
  tracks(list: Track[]): void;
  paused(paused: boolean): void;
  showOsd(): void;
  ended(): void;
  progress(update: ProgressUpdate): void;
}

export interface SessionOptions {
  url: string;
  resume?: ResumeInfo;
  avPlay: boolean;
  /** A film, an episode or a catch-up programme, not a live channel. */
  onDemand: boolean;
  placeholder: HTMLElement;
  /** Outside AVPlay mode: whether this start shows the spinner. */
  spinner: boolean;
  /** AVPlay could not open: the surface's engine takes over and needs the surface. */
  claimSurface(): void;
  languages(): { audioLang: string; subLang: string };
  osdShown(): boolean;
  events: SessionEvents;
}

export interface PlaybackSession {
  handle(): EngineHandle | null;
  hasDuration(): boolean;
  /** Restarts the same address on the surface. */
  retry(): void;
  chooseTrack(type: string, index: number): void;
  /** Reads the tracks again: an element's track learns its language from the stream's tags, which can come after its metadata and both timed reads. */
  refreshTracks(): void;
  /** The last continue-watching save, then every timer and listener stops. */
  end(): void;
}

// HAVE_METADATA: the element already knows its duration and tracks.
const HAVE_METADATA = 1;

function quietly(step: () => void): void {
  try {
    step();
  } catch {
    // engines answer for their own failures
  }
}

export function startSession(o: SessionOptions): PlaybackSession {
  const video = surfaceVideo();
  const { events } = o;
  let alive = true;
  let handle: EngineHandle | null = null;
  let preferencesApplied = false;
  const resumeAt = o.resume ? resumeSeconds(findContinue(o.resume.kind, o.resume.id, o.resume.linie)) : 0;
  const pending = new PendingResume(resumeAt);
  // Nothing reaches the screen from an item that has been left.
  const live = <A extends unknown[]>(fn: (...args: A) => void) => (...args: A) => {
    if (alive) fn(...args);
  };
  const onError = live((message: string) => events.error(message));

  const readTracks = (applyAlways = false) => {
    const source = trackSourceFor(handle, video);
    let list = source.list();
    if (applyAlways || (!preferencesApplied && list.length > 0)) {
      preferencesApplied = true;
      const { audioLang, subLang } = o.languages();
      source.applyPreferred(list, audioLang, subLang);
      list = source.list();
    }
    events.tracks(list);
  };

  const refreshTracks = live(() => events.tracks(trackSourceFor(handle, video).list()));

  const performResume = () => {
    const at = pending.due();
    if (at <= 0 || !handle) return;
    quietly(() => handle?.seek(at, true));
    pending.issued(Date.now());
  };

  const positionNow = (): PlaybackPosition => {
    if (handle && typeof handle.position === "function") {
      try {
        return handle.position();
      } catch {
        // fall back to the element
      }
    }
    return elementPosition(video);
  };

  const save = () => {
    const resume = o.resume;
    if (!resume) return;
    const { position, duration } = positionNow();
    if (pending.blocksSave(position, Date.now())) return;
    const step = continueStep(resume, o.url, position, duration);
    if (step.kind === "remove") removeContinue(resume.kind, resume.id, resume.linie);
    else if (step.kind === "save") saveContinue(step.item);
  };

  const onMetadata = live(() => {
    if (handle?.kind !== "avplay") readTracks();
    if (pending.due() > 0) {
      // The element's seek lands at once; a failed one leaves the film at the start.
      if (resumeFits(resumeAt, video.duration)) quietly(() => (video.currentTime = resumeAt));
      pending.settle();
    }
  });
  const hideSpinner = live(() => events.spinner(false));
  const elementListeners: [string, () => void][] = [
    ["loadedmetadata", onMetadata],
    ["playing", hideSpinner],
    ["timeupdate", hideSpinner],
    [
      "pause",
      live(() => {
        events.paused(true);
        events.showOsd();
      }),
    ],
    ["play", live(() => events.paused(false))],
    ["ended", live(() => events.ended())],
  ];
  for (const [name, fn] of elementListeners) video.addEventListener(name, fn);

  const stopFollowing = followExternalPlayer({
    loaded: live(() => {
      events.spinner(false);
      performResume();
    }),
    ended: live(() => {
      events.spinner(false);
      events.ended();
    }),
    error: live((message: string) => {
      events.error(message);
      events.spinner(false);
    }),
  });

  const alreadyLoaded = !o.avPlay && currentStreamUrl() === o.url && video.readyState >= HAVE_METADATA;
  if (o.avPlay) {
    stopStream();
    events.spinner(true);
    handle = createAvPlay(o.placeholder, o.url, {
      onError,
      onEnded: live(() => events.ended()),
      onReady: live(() => {
        events.spinner(false);
        readTracks(true);
        performResume();
      }),
    });
    if (!handle) {
      o.claimSurface();
      handle = playStream(o.url, onError, { onDemand: o.onDemand });
    }
  } else {
    events.spinner(o.spinner);
    handle = playStream(o.url, onError, { onDemand: o.onDemand });
  }
  // A stream handed over from a preview has had its metadata already.
  if (alreadyLoaded) onMetadata();

  const trackTimer = handle?.kind === "avplay" ? undefined : setTimeout(live(() => readTracks()), TRACK_READ_MS);
  const progressTimer = setInterval(
    live(() => {
      if (!o.osdShown() || !handle) return;
      const h = handle;
      const update: ProgressUpdate = {};
      quietly(() => {
        const stats = h.stats();
        if (stats) update.stats = stats;
      });
      if (typeof h.position === "function") {
        quietly(() => {
          const position = h.position();
          if (position) update.position = position;
        });
      }
      if (typeof h.paused === "function") {
        quietly(() => {
          const paused = h.paused?.();
          if (typeof paused === "boolean") update.paused = paused;
        });
      }
      events.progress(update);
    }),
    PROGRESS_MS,
  );
  const saveTimer = setInterval(live(save), SAVE_MS);

  return {
    handle: () => handle,
    hasDuration: () => {
      if (handle && typeof handle.position === "function") {
        try {
          return handle.position().duration > 0;
        } catch {
          return false;
        }
      }
      return elementPosition(video).duration > 0;
    },
    retry: live(() => {
      events.spinner(true);
      handle = restartStream(onError) ?? playStream(o.url, onError, { onDemand: o.onDemand });
    }),
    chooseTrack: live((type: string, index: number) => {
      trackSourceFor(handle, video).select(type, index);
      refreshTracks();
    }),
    refreshTracks,
    end: () => {
      if (!alive) return;
      save();
      alive = false;
      clearTimeout(trackTimer);
      clearInterval(progressTimer);
      clearInterval(saveTimer);
      for (const [name, fn] of elementListeners) video.removeEventListener(name, fn);
      stopFollowing();
      // The surface's stream stays: the next item reuses or swaps it, and closing releases it.
      if (handle?.kind === "avplay") quietly(() => handle?.destroy());
    },
  };
}
