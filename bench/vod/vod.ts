// Benchmark page: the Movies browser on a line given in the query, with the
// probes bench/vod.ts reads: when the whole list was ready and when "all"
// first showed posters, key-to-frame times of the arrow keys, renders of the
// browser and runs of the titles' filter.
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
  /** Key-to-frame times of the arrow keys so far, in ms. */
  keyTimes: number[];
  focusedIndex(): number;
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
  keyTimes: [],
  focusedIndex() {
    const cell = document.activeElement?.closest("[data-index]");
    return cell ? Number(cell.getAttribute("data-index")) : -1;
  },
};
window.vodBench = bench;

// The key's time as the event carries it (queueing included), to the first
// animation frame callback after the focus moved.
let keyAt = 0;
window.addEventListener(
  "keydown",
  (e) => {
    if (e.key.startsWith("Arrow")) keyAt = e.timeStamp;
  },
  true,
);
window.addEventListener("focusin", () => {
  if (keyAt === 0) return;
  const at = keyAt;
  keyAt = 0;
  requestAnimationFrame(() => bench.keyTimes.push(performance.now() - at));
});

installNavigation();
createRoot(document.getElementById("root") as HTMLElement).render(
  createElement(
    StrictMode,
    null,
    createElement("div", { className: "screen", "data-route": "movies" }, createElement(MoviesBrowser, { session, onBack: () => undefined })),
  ),
);
document.documentElement.dataset.ready = "1";
