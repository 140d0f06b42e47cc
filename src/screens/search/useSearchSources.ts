// The lists a search walks, loaded when the screen opens and again when the
// catalogue moves. A reload keeps what is shown: the old lists answer the
// query until the new ones are there, so a background refresh neither puts
// a spinner over the results nor takes the focus off a result row.
import { useEffect, useRef, useState } from "react";
import { Catalogue, CatalogueList, useCatalogueVersion } from "../../core/catalogue";
import { exemptLineHost } from "../../core/device/exemptLineHost";
import type { Line } from "../../core/device/lines";
import { currentLanguage, translate } from "../../core/i18n";
import { loadM3u } from "../../core/m3u";
import { toast } from "../../core/stores/toasts";
import type { VodItem, XtreamCategory, XtreamLiveStream } from "../../core/xtream";
import { adultCategoryIds, categoryNames, indexSources, type FailedSource, type SearchSources } from "./searchResults";

/** The lists whose change loads the sources again (a clear moves them all). */
export const SEARCH_LISTS = [CatalogueList.liveStreams, CatalogueList.vodStreams(), CatalogueList.liveCategories, CatalogueList.vodCategories];

const NONE: readonly never[] = Object.freeze([]);

function valueOr<T>(settled: PromiseSettledResult<readonly T[]>): readonly T[] {
  return settled.status === "fulfilled" && Array.isArray(settled.value) ? settled.value : NONE;
}

/**
 * One load of a line's search lists. It never fails: a list that cannot be
 * had is empty and named in `failed`. An M3U playlist refused by the guard,
 * unreachable or answered with an error page is a failed list, not an
 * empty one, so the empty view does not suggest a shorter word.
 */
export async function loadSearchSources(line: Line): Promise<SearchSources> {
  try {
    const sources = await loadLists(line);
    indexSources(sources);
    return sources;
  } catch {
    // Whatever else went wrong leaves the channels unsearched.
    return line.kind === "xc"
      ? { kind: "xc", session: line.session, live: NONE, movies: NONE, liveAdult: new Set(), movieAdult: new Set(), movieCategories: new Map(), failed: ["tile_live"] }
      : { kind: "m3u", entries: NONE, failed: ["tile_live"] };
  }
}

async function loadLists(line: Line): Promise<SearchSources> {
  if (line.kind === "xc") {
    const s = line.session;
    const [live, movies, liveCats, movieCats] = await Promise.allSettled([
      Catalogue.liveStreams(s) as Promise<readonly XtreamLiveStream[]>,
      Catalogue.vodStreams(s) as Promise<readonly VodItem[]>,
      Catalogue.liveCategories(s) as Promise<readonly XtreamCategory[]>,
      Catalogue.vodCategories(s) as Promise<readonly XtreamCategory[]>,
    ]);
    const failed: FailedSource[] = [];
    if (live.status === "rejected") failed.push("tile_live");
    if (movies.status === "rejected") failed.push("tile_movies");
    const movieCategories = valueOr(movieCats);
    return {
      kind: "xc",
      session: s,
      live: valueOr(live),
      movies: valueOr(movies),
      liveAdult: adultCategoryIds(valueOr(liveCats)),
      movieAdult: adultCategoryIds(movieCategories),
      movieCategories: categoryNames(movieCategories),
      failed,
    };
  }
  // The playlist's host must be let through before its address is fetched,
  // also when it is on the user's own network.
  exemptLineHost(line);
  try {
    return { kind: "m3u", entries: await loadM3u(line), failed: NONE };
  } catch {
    return { kind: "m3u", entries: NONE, failed: ["tile_live"] };
  }
}

/** The failed lists named in the current language, as the toast and the empty view say them. */
export function failedText(failed: readonly FailedSource[]): string {
  const lang = currentLanguage();
  return failed.map((key) => translate(lang, key)).join(", ");
}

export interface SearchLoad {
  /** The latest lists loaded; null until the first load ends. */
  sources: SearchSources | null;
  /** Only the first load shows as loading. */
  loading: boolean;
}

/** What a line's lists are read with: a new line object for the same line loads nothing again. */
export function lineIdentity(line: Line): string {
  const where = line.kind === "xc" ? [line.session.baseUrl, line.session.username, line.session.password, line.session.token ?? ""] : [line.url];
  return JSON.stringify([line.kind, String(line.playlist.id), ...where]);
}

export function useSearchSources(line: Line): SearchLoad {
  const version = useCatalogueVersion(SEARCH_LISTS);
  const [load, setLoad] = useState<SearchLoad>({ sources: null, loading: true });
  const latestLine = useRef(line);
  latestLine.current = line;
  const identity = lineIdentity(line);

  useEffect(() => {
    let wanted = true;
    loadSearchSources(latestLine.current).then(
      (sources) => {
        // A newer load or the screen's end makes this one moot.
        if (!wanted) return;
        setLoad({ sources, loading: false });
        if (sources.failed.length > 0) toast(translate(currentLanguage(), "search_partial", { what: failedText(sources.failed) }), "error");
      },
    );
    return () => {
      wanted = false;
    };
  }, [identity, version]);

  return load;
}
