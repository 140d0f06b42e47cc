// Loads a line's channel lists for the Live TV screen and keeps what is shown
// while a reload runs: a background refresh of the catalogue (which happens
// at almost every start, for the guide as much as for the lists) must not
// put the screen back to its loading view or its first group.
import { useCallback, useEffect, useState } from "react";
import { Catalogue, CatalogueList, useCatalogueVersion } from "../../core/catalogue";
import type { Line } from "../../core/device/lines";
import { loadM3u } from "../../core/m3u";
import { errorKeyFor, liveExt, type PanelErrorKey } from "../../core/xtream";
import { m3uLists, xtreamLists, type LiveLists } from "./channels";

export type LiveLoad =
  | { phase: "loading" }
  | { phase: "ready"; lists: LiveLists }
  | { phase: "error"; errorKey: PanelErrorKey };

/** The catalogue lists the screen is built from: a guide refresh is none of them. */
const LIVE_LISTS = [CatalogueList.liveCategories, CatalogueList.liveStreams];

/** Marks the moment the catalogue (or the M3U loader) answered, for the benchmark's clock. */
export const LISTS_READY_MARK = "velora:live-lists-ready";

function markReady(): void {
  try {
    performance.mark(LISTS_READY_MARK);
  } catch {
    // A page without the User Timing API measures nothing.
  }
}

/** One load of a line's lists. The same source answer always gives the same lists object. */
export async function fetchLiveLists(line: Line): Promise<LiveLists> {
  if (line.kind === "xc") {
    const [categories, streams] = await Promise.all([Catalogue.liveCategories(line.session), Catalogue.liveStreams(line.session)]);
    markReady();
    return xtreamLists(line.session, categories, streams, liveExt());
  }
  const entries = await loadM3u(line);
  markReady();
  return m3uLists(entries);
}

/**
 * The lists of `line`, loaded when it changes, when a refresh brought other
 * live lists or the catalogue was cleared (which also drops a held M3U
 * playlist), and on `retry`. Earlier lists stay shown while a reload runs;
 * a reload that brings the same source answer changes nothing at all.
 */
export function useLiveLists(line: Line): { load: LiveLoad; retry: () => void } {
  const version = useCatalogueVersion(LIVE_LISTS);
  const [attempt, setAttempt] = useState(0);
  const [load, setLoad] = useState<LiveLoad>({ phase: "loading" });

  useEffect(() => {
    let current = true;
    // After a failure the loading view shows again; otherwise the lists stay.
    setLoad((prev) => (prev.phase === "error" ? { phase: "loading" } : prev));
    fetchLiveLists(line).then(
      (lists) => {
        if (!current) return;
        setLoad((prev) => (prev.phase === "ready" && prev.lists === lists ? prev : { phase: "ready", lists }));
      },
      (err: unknown) => {
        if (current) setLoad({ phase: "error", errorKey: errorKeyFor(err) });
      },
    );
    return () => {
      current = false;
    };
  }, [line, version, attempt]);

  const retry = useCallback(() => setAttempt((n) => n + 1), []);
  return { load, retry };
}
