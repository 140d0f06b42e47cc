// What a query finds in a line's lists. Pure: the sources are given, the
// results come out, and nothing is drawn, so the order, the caps and the
// parental filter are checked as tables.
import type { M3uEntry } from "../../core/m3u";
import { isAdultName } from "../../core/parental/isAdultName";
import { imageUrl, liveStreamUrl, movieUrl, type VodItem, type XtreamCategory, type XtreamLiveStream, type XtreamSession } from "../../core/xtream";
import { nameIndexOf } from "./nameIndex";

/** The text keys that name a list whose load failed, in the order they are said. */
export type FailedSource = "tile_live" | "tile_movies";

export type SearchSources =
  | {
      kind: "xc";
      session: XtreamSession;
      live: readonly XtreamLiveStream[];
      movies: readonly VodItem[];
      /** Live and movie category ids (as text) whose names are adult. */
      liveAdult: ReadonlySet<string>;
      movieAdult: ReadonlySet<string>;
      /** Movie category id (as text) → its name. */
      movieCategories: ReadonlyMap<string, string>;
      failed: readonly FailedSource[];
    }
  | { kind: "m3u"; entries: readonly M3uEntry[]; failed: readonly FailedSource[] };

export interface SearchResult {
  /** "l" + stream id (Xtream channel), "m" + playlist position (M3U channel), "v" + stream id (movie). */
  key: string;
  type: "live" | "movie";
  /** As the source gives it; cleaned only for display. */
  name: string;
  logo: string;
  url: string;
  /** Movies only. */
  id?: string;
  ext?: string;
  catId?: string;
  catName?: string;
}

/** Results of each kind at most; the movies come first. */
export const RESULTS_PER_KIND = 75;
/** A shorter query finds nothing: one letter would list the first 150 names of the line. */
export const MIN_QUERY_LENGTH = 2;

/** The query as matched: without surrounding white space, lower-cased. */
export function queryOf(text: string): string {
  return text.trim().toLowerCase();
}

export function isSearchable(text: string): boolean {
  return queryOf(text).length >= MIN_QUERY_LENGTH;
}

/** The ids, as text, of the categories whose names are adult. */
export function adultCategoryIds(categories: readonly XtreamCategory[]): Set<string> {
  const ids = new Set<string>();
  for (const c of categories) if (isAdultName(c.category_name)) ids.add(String(c.category_id));
  return ids;
}

export function categoryNames(categories: readonly XtreamCategory[]): Map<string, string> {
  const names = new Map<string, string>();
  for (const c of categories) names.set(String(c.category_id), c.category_name);
  return names;
}

// The word test is dear next to a substring search, so a name is judged
// only when a query finds it, and then once per list.
const UNKNOWN = 0;
const PLAIN = 1;
const ADULT = 2;
const adultMarks = new WeakMap<object, Uint8Array>();

function adultName<T>(list: readonly T[], index: number, nameOf: (item: T) => string): boolean {
  let marks = adultMarks.get(list);
  if (!marks) {
    marks = new Uint8Array(list.length);
    adultMarks.set(list, marks);
  }
  if (marks[index] === UNKNOWN) marks[index] = isAdultName(nameOf(list[index])) ? ADULT : PLAIN;
  return marks[index] === ADULT;
}

const m3uName = (e: M3uEntry) => e.name ?? "";
const streamName = (s: XtreamLiveStream) => s.name ?? "";
const movieName = (m: VodItem) => m.name ?? "";
const text = (v: unknown) => (v === undefined || v === null ? "" : String(v));

/**
 * Builds the lists' name indexes now, so that the lower-casing of a whole
 * line is paid once when its lists load and never by a query.
 */
export function indexSources(sources: SearchSources): void {
  if (sources.kind === "m3u") {
    nameIndexOf(sources.entries, m3uName);
    return;
  }
  nameIndexOf(sources.live, streamName);
  nameIndexOf(sources.movies, movieName);
}

/**
 * Every item of `list` whose name contains `query`, in list order, until
 * RESULTS_PER_KIND are taken; `skip` leaves an item out without counting it.
 */
function collect<T>(list: readonly T[], nameOf: (item: T) => string, query: string, skip: (index: number) => boolean, make: (item: T, index: number) => SearchResult): SearchResult[] {
  const out: SearchResult[] = [];
  nameIndexOf(list, nameOf).forEachMatch(query, (i) => {
    if (!skip(i)) out.push(make(list[i], i));
    return out.length < RESULTS_PER_KIND;
  });
  return out;
}

/**
 * The results for the typed `text`: up to 75 movies followed by up to 75
 * channels, each in the order of its list, matched on the name as the
 * source gives it, lower-cased, without other normalisation. While parental
 * control is on, adult entries are left out whatever was unlocked with the
 * PIN elsewhere: a search box is a way around every locked category.
 */
export function searchResults(sources: SearchSources | null, typed: string, parentalOn: boolean): SearchResult[] {
  if (!sources) return [];
  const query = queryOf(typed);
  if (query.length < MIN_QUERY_LENGTH) return [];

  if (sources.kind === "m3u") {
    const { entries } = sources;
    return collect(
      entries,
      m3uName,
      query,
      (i) => parentalOn && adultName(entries, i, m3uName),
      (e, i) => ({ key: "m" + i, type: "live", name: e.name, logo: e.logo ?? "", url: e.url }),
    );
  }

  const { session, live, movies, liveAdult, movieAdult, movieCategories } = sources;
  const movieResults = collect(
    movies,
    movieName,
    query,
    (i) => parentalOn && (movieAdult.has(text(movies[i].category_id)) || adultName(movies, i, movieName)),
    (m) => {
      const catId = text(m.category_id);
      const result: SearchResult = {
        key: "v" + m.stream_id,
        type: "movie",
        name: m.name,
        logo: imageUrl(session, m.stream_icon) ?? "",
        url: movieUrl(session, m.stream_id, m.container_extension),
        id: text(m.stream_id),
        ext: text(m.container_extension),
        catId,
      };
      const catName = movieCategories.get(catId);
      if (catName !== undefined) result.catName = catName;
      return result;
    },
  );
  const liveResults = collect(
    live,
    streamName,
    query,
    (i) => parentalOn && (liveAdult.has(text(live[i].category_id)) || adultName(live, i, streamName)),
    (s) => ({
      key: "l" + s.stream_id,
      type: "live",
      name: s.name,
      logo: imageUrl(session, s.stream_icon) ?? "",
      url: liveStreamUrl(session, s.stream_id),
    }),
  );
  return [...movieResults, ...liveResults];
}
