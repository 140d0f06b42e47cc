// Test page: the Movies or Series screen on one line, as the router shows
// it. The query names the screen ("screen=movies" or "series") and the line:
// "xc" with the panel's address, user and password, or "m3u" with a list
// address. Back on the screen is counted instead of leaving it.
import { StrictMode, createElement } from "react";
import { createRoot } from "react-dom/client";
import type { Line } from "../../../src/core/device/lines";
import { parseXtreamUrl } from "../../../src/core/xtream";
import { installNavigation } from "../../../src/platform/navigation";
import { MoviesScreen, SeriesScreen } from "../../../src/screens/vod";
import "../../../src/styles.css";

export interface VodPage {
  backs: number;
  exits: number;
}

declare global {
  interface Window {
    vod: VodPage;
  }
}

const query = new URLSearchParams(location.search);
const playlist = { id: 1, name: "Acasă", url: query.get("url") ?? "", type: query.get("line") === "m3u" ? ("m3u" as const) : ("xc" as const), protected: false };
const session = playlist.type === "xc" ? parseXtreamUrl(playlist.url) : null;
const line: Line = session ? { kind: "xc", session, playlist } : { kind: "m3u", url: playlist.url, playlist };

window.vod = { backs: 0, exits: 0 };
// The host's exit command, which an unhandled Exit key would reach.
Object.assign(window, { appNative: { exit: () => ((window.vod.exits += 1), Promise.resolve()) } });

const Screen = query.get("screen") === "series" ? SeriesScreen : MoviesScreen;
installNavigation();
createRoot(document.getElementById("root") as HTMLElement).render(
  createElement(StrictMode, null, createElement(Screen, { line, onBack: () => void (window.vod.backs += 1) })),
);
document.documentElement.dataset.ready = "1";
