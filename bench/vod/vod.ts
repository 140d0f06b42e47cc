// Benchmark page: the Movies browser on a line given in the query, with the
// probes bench/vod.ts reads: when the whole list was ready and when "all"
// first showed posters, renders of the browser and runs of the titles'
// filter. A baseline's copy of this page is built against the baseline's
// own screens.
import { StrictMode, createElement } from "react";
import { createRoot } from "react-dom/client";
import { Catalogue } from "../../src/core/catalogue";
import { parseXtreamUrl } from "../../src/core/xtream";
import { installNavigation } from "../../src/platform/navigation";
import { MoviesBrowser } from "../../src/screens/vod";
import { selectorRuns } from "../../src/screens/vod/selectors";
import "../../src/styles.css";

export interface VodBench {
  /** Renders that asked for the titles, and runs of the filter among them. */
  selector(): { lookups: number; filters: number };
  /** Starts the whole list's request (shared with the browser's own) and notes when it is ready. */
  watchAll(): void;
  /** ms from the list being ready to the first frame with posters under "all"; null until then. */
  allPaintedMs(): number | null;
  focusedIndex(): number;
  /** Focuses poster i, when it is drawn; whether it took the focus. */
  focusPoster(i: number): boolean;
}

declare global {
  interface Window {
    vodBench: VodBench;
  }
}

const session = parseXtreamUrl(new URLSearchParams(location.search).get("url") ?? "");
if (!session) throw new Error("the page needs ?url= of an Xtream line");

let readyAt = 0;
let paintedAt = 0;
const bench: VodBench = {
  selector: () => ({ lookups: selectorRuns.titleLookups, filters: selectorRuns.titleFilters }),
  watchAll() {
    void Catalogue.vodStreams(session).then(() => {
      readyAt = performance.now();
      const look = () => {
        if (document.querySelector('[data-category="all"] [data-poster]')) requestAnimationFrame(() => (paintedAt = performance.now()));
        else requestAnimationFrame(look);
      };
      look();
    });
  },
  allPaintedMs: () => (paintedAt > 0 ? paintedAt - readyAt : null),
  focusedIndex() {
    const cell = document.activeElement?.closest("[data-index]");
    return cell ? Number(cell.getAttribute("data-index")) : -1;
  },
  focusPoster(i) {
    const poster = document.querySelector<HTMLElement>(`[data-index="${i}"] [data-sn]`);
    poster?.focus();
    return !!poster && document.activeElement === poster;
  },
};
window.vodBench = bench;

installNavigation();
createRoot(document.getElementById("root") as HTMLElement).render(
  createElement(
    StrictMode,
    null,
    createElement("div", { className: "screen", "data-route": "movies" }, createElement(MoviesBrowser, { session, onBack: () => undefined })),
  ),
);
document.documentElement.dataset.ready = "1";
