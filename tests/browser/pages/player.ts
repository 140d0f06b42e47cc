// Test page: the full-window player in a real browser, hosted by a screen of
// channel rows the way Live TV and the film screens host it, with the page's
// style sheet and navigation listeners and the program's content security
// policy.
import "../../../src/styles.css";
import Hls from "hls.js";
import { createElement } from "react";
import { createRoot } from "react-dom/client";
import { getContinue, saveContinue, type ContinueItem } from "../../../src/core/stores/continueWatching";
import { setPrefs, type PlaybackPrefs } from "../../../src/core/stores/playbackPrefs";
import { setLang } from "../../../src/core/i18n";
import { installNavigation } from "../../../src/platform/navigation";
import { listTracks } from "../../../src/player/avplay/videoTracks";
import type { Track } from "../../../src/player/avplay/track";
import { isPlayerOpen } from "../../../src/player/playerOpenState";
import { claimSurface, currentStreamUrl, playStream, surfaceVideo } from "../../../src/player/surface";
import { usePlayerHost, type OpenPlayerProps, type PlayerHost } from "../../../src/player/usePlayerHost";

export interface PlayerView {
  open: boolean;
  spinner: boolean;
  osd: boolean;
  error: string;
  dialog: { title: string; rows: { label: string; selected: boolean }[]; focused: string } | null;
  osdText: string;
}

export interface PlayerPage {
  errors: string[];
  /** Whether the player's spinner was ever drawn since the last call of `watchSpinner`. */
  spinnerSeen: boolean;
  watchSpinner(): void;
  indexes: number[];
  closes: number;
  /** Takes native HLS away, as in a webview without it, so hls.js plays HLS. */
  withoutNativeHls(): void;
  prefs(patch: Partial<PlaybackPrefs>): void;
  seedContinue(item: Omit<ContinueItem, "savedAt">): void;
  continueList(): ContinueItem[];
  /** Focuses the channel row `id`, then opens the player with `props`, as a screen does. */
  openFrom(id: string, props: OpenPlayerProps): void;
  /** The Live TV preview: the surface plays `url` muted in a small slot. */
  preview(url: string): void;
  view(): PlayerView;
  focusedRow(): string | null;
  video(): { src: string; currentTime: number; duration: number; paused: boolean };
  seek(seconds: number): void;
  streamUrl(): string;
  elementTracks(): Track[];
  audioEnabled(): boolean[];
  hlsAudioTrack(): number;
  cueTexts(): string[];
}

declare global {
  interface Window {
    player: PlayerPage;
  }
}

// Ids a selector has to escape: quotes, a space, a colon, a leading digit.
const ROW_IDS = ['1', 'news "live" :hd', "x\\y"];

let host: PlayerHost | null = null;
let lastHls: Hls | null = null;
const loadSource = Hls.prototype.loadSource;
Hls.prototype.loadSource = function (this: Hls, url: string) {
  lastHls = this;
  return loadSource.call(this, url);
};

function Screen() {
  host = usePlayerHost();
  if (host.view) return host.view;
  return createElement(
    "div",
    { className: "screen", "data-screen": "" },
    ROW_IDS.map((id) => createElement("div", { key: id, className: "btn", "data-ch": id, "data-sn": "", tabIndex: 0 }, id)),
  );
}

const errors: string[] = [];
const indexes: number[] = [];
window.addEventListener("error", (e) => errors.push(String(e.message)));

setLang("en");
installNavigation();
createRoot(document.getElementById("root")!).render(createElement(Screen));

const text = (el: Element | null | undefined) => (el?.textContent ?? "").trim();

// A spinner may show for a moment only; a watcher catches it however short.
new MutationObserver(() => {
  if (document.querySelector("[data-player] .spinner")) window.player.spinnerSeen = true;
}).observe(document.body, { childList: true, subtree: true });

window.player = {
  errors,
  indexes,
  spinnerSeen: false,
  watchSpinner() {
    window.player.spinnerSeen = false;
  },
  closes: 0,
  withoutNativeHls() {
    const original = HTMLMediaElement.prototype.canPlayType;
    HTMLMediaElement.prototype.canPlayType = function (type: string) {
      return /mpegurl/i.test(type) ? "" : original.call(this, type);
    };
  },
  prefs: (patch) => setPrefs(patch),
  seedContinue: (item) => saveContinue(item),
  continueList: () => [...getContinue()],
  openFrom(id, props) {
    (document.querySelector(`[data-ch="${CSS.escape(id)}"]`) as HTMLElement).focus();
    host?.open({
      ...props,
      onIndexChange: (i) => indexes.push(i),
      onClose: () => {
        window.player.closes += 1;
      },
    });
  },
  preview(url) {
    claimSurface("preview", document.getElementById("slot")!, { muted: true });
    playStream(url);
  },
  view() {
    const dialog = document.querySelector("[data-player] [role=dialog]");
    return {
      open: isPlayerOpen(),
      spinner: document.querySelector("[data-player] .spinner") !== null,
      osd: document.querySelector("[data-osd]") !== null,
      osdText: text(document.querySelector("[data-osd]")),
      error: text(document.querySelector("[data-player-error]")),
      dialog: dialog
        ? {
            title: dialog.getAttribute("aria-label") ?? "",
            rows: [...dialog.querySelectorAll("[role=option]")].map((r) => ({
              label: r.getAttribute("aria-label") ?? "",
              selected: r.getAttribute("aria-selected") === "true",
            })),
            focused: document.activeElement?.getAttribute("aria-label") ?? "",
          }
        : null,
    };
  },
  focusedRow: () => document.activeElement?.getAttribute("data-ch") ?? null,
  video() {
    const v = surfaceVideo();
    return { src: v.currentSrc || v.src, currentTime: v.currentTime, duration: v.duration, paused: v.paused };
  },
  seek(seconds) {
    surfaceVideo().currentTime = seconds;
  },
  streamUrl: currentStreamUrl,
  elementTracks: () => listTracks(surfaceVideo()),
  audioEnabled() {
    const list = (surfaceVideo() as HTMLVideoElement & { audioTracks?: ArrayLike<{ enabled: boolean }> }).audioTracks;
    return Array.from(list ?? [], (t) => t.enabled);
  },
  hlsAudioTrack: () => lastHls?.audioTrack ?? -1,
  cueTexts() {
    const showing = Array.from(surfaceVideo().textTracks).find((t) => t.mode === "showing");
    return Array.from(showing?.cues ?? [], (c) => (c as VTTCue).text);
  },
};
document.documentElement.dataset.ready = "1";
