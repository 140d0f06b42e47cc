// Panels drift in the types of what they send: an empty list comes as [], {},
// null or false, a list sometimes as an object keyed "0", "1"…, ids and
// flags as numbers or numeric texts, names as null or numbers. The screens get
// one shape: lists are arrays of objects, ids and names are texts, flags and
// times are numbers. The answer is freshly parsed and ours alone, so records
// are fixed in place; fields that are not read stay as the panel sent them.

type Fields = Record<string, unknown>;

export interface XtreamCategory {
  category_id: string;
  category_name: string;
  [field: string]: unknown;
}

export interface XtreamLiveStream {
  stream_id: string;
  name: string;
  stream_icon: string;
  category_id: string;
  /** 1 when the channel has an archive. */
  tv_archive: number;
  [field: string]: unknown;
}

export interface VodItem {
  stream_id: string;
  name: string;
  stream_icon: string;
  category_id: string;
  /** Empty when the panel names none; the address builders then use "mp4". */
  container_extension: string;
  rating: string;
  [field: string]: unknown;
}

export interface SeriesItem {
  series_id: string;
  name: string;
  cover: string;
  category_id: string;
  plot: string;
  [field: string]: unknown;
}

export interface EpgListing {
  /** "YYYY-MM-DD HH:MM:SS". */
  start: string;
  end: string;
  /** Base64 of UTF-8 on most panels; decode with decodeBase64Utf8. */
  title: string;
  /** Unix seconds; 0 when missing. */
  start_timestamp: number;
  stop_timestamp: number;
  has_archive: number;
  [field: string]: unknown;
}

export interface EpgAnswer {
  epg_listings: EpgListing[];
  [field: string]: unknown;
}

export interface VodInfo {
  info: Fields;
  movie_data: Fields;
  [field: string]: unknown;
}

export interface SeriesSeason {
  name: string;
  [field: string]: unknown;
}

export interface SeriesEpisode {
  title: string;
  [field: string]: unknown;
}

export interface SeriesInfo {
  info: Fields;
  seasons: SeriesSeason[];
  /** Season key → episodes; a few panels send one list with a season field per episode. */
  episodes: Record<string, SeriesEpisode[]> | SeriesEpisode[];
  [field: string]: unknown;
}

export interface XtreamAccount {
  user_info: Fields;
  server_info: Fields;
  [field: string]: unknown;
}

function isObject(value: unknown): value is Fields {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function asText(value: unknown): string {
  if (typeof value === "string") return value;
  if (typeof value === "number") return Number.isFinite(value) ? String(value) : "";
  if (typeof value === "boolean") return String(value);
  return "";
}

export function asNumber(value: unknown): number {
  if (typeof value === "number") return Number.isFinite(value) ? value : 0;
  if (typeof value === "string" && value.trim() !== "") {
    const n = Number(value.trim());
    return Number.isFinite(n) ? n : 0;
  }
  if (typeof value === "boolean") return value ? 1 : 0;
  return 0;
}

const INDEX_KEY = /^\d+$/;

/** The records of a list answer, whatever the panel used to say "list". */
export function asRecords(value: unknown): Fields[] {
  let items: unknown[] = [];
  if (Array.isArray(value)) items = value;
  else if (isObject(value)) {
    const keys = Object.keys(value);
    // Only an object keyed by position is a list; any other object is not.
    if (keys.length > 0 && keys.every((k) => INDEX_KEY.test(k))) items = keys.map((k) => value[k]);
  }
  return items.filter(isObject);
}

function texts(record: Fields, names: readonly string[]): void {
  for (const name of names) {
    const value = record[name];
    // Most fields already arrive as text; leaving them untouched saves a store.
    if (typeof value !== "string") record[name] = asText(value);
  }
}

function numbers(record: Fields, names: readonly string[]): void {
  for (const name of names) record[name] = asNumber(record[name]);
}

// Field lists are built once: a panel's list runs to hundreds of thousands
// of records.
const CATEGORY_TEXTS = ["category_id", "category_name"] as const;
const LIVE_TEXTS = ["stream_id", "name", "stream_icon", "category_id"] as const;
const LIVE_NUMBERS = ["tv_archive"] as const;
const VOD_TEXTS = ["stream_id", "name", "stream_icon", "category_id", "container_extension", "rating"] as const;
const SERIES_TEXTS = ["series_id", "name", "cover", "category_id", "plot"] as const;

export function normaliseCategories(value: unknown): XtreamCategory[] {
  const list = asRecords(value);
  for (const r of list) texts(r, CATEGORY_TEXTS);
  return list as XtreamCategory[];
}

export function normaliseLiveStreams(value: unknown): XtreamLiveStream[] {
  const list = asRecords(value);
  for (const r of list) {
    texts(r, LIVE_TEXTS);
    numbers(r, LIVE_NUMBERS);
  }
  return list as XtreamLiveStream[];
}

export function normaliseVodStreams(value: unknown): VodItem[] {
  const list = asRecords(value);
  for (const r of list) texts(r, VOD_TEXTS);
  return list as VodItem[];
}

export function normaliseSeries(value: unknown): SeriesItem[] {
  const list = asRecords(value);
  for (const r of list) texts(r, SERIES_TEXTS);
  return list as SeriesItem[];
}

const DATE_TIME = /^\d{4}-\d{2}-\d{2}\s+\d{2}:\d{2}(:\d{2})?$/;

function normaliseListing(r: Fields): EpgListing {
  texts(r, ["start", "end", "title"]);
  numbers(r, ["start_timestamp", "stop_timestamp", "has_archive"]);
  // Some panels put a timestamp in "end" and the date text in "stop".
  const stop = asText(r.stop).trim();
  if (!DATE_TIME.test(String(r.end).trim()) && DATE_TIME.test(stop)) r.end = stop;
  return r as EpgListing;
}

export function normaliseEpg(value: unknown): EpgAnswer {
  const answer: Fields = isObject(value) ? value : {};
  answer.epg_listings = asRecords(Array.isArray(value) ? value : answer.epg_listings).map(normaliseListing);
  return answer as EpgAnswer;
}

function objectField(record: Fields, name: string): Fields {
  const value = record[name];
  const fixed = isObject(value) ? value : {};
  record[name] = fixed;
  return fixed;
}

export function normaliseVodInfo(value: unknown): VodInfo {
  const answer: Fields = isObject(value) ? value : {};
  texts(objectField(answer, "info"), ["name"]);
  texts(objectField(answer, "movie_data"), ["name"]);
  return answer as VodInfo;
}

function normaliseEpisodes(value: unknown): SeriesEpisode[] {
  const list = asRecords(value);
  for (const r of list) texts(r, ["title"]);
  return list as SeriesEpisode[];
}

export function normaliseSeriesInfo(value: unknown): SeriesInfo {
  const answer: Fields = isObject(value) ? value : {};
  texts(objectField(answer, "info"), ["name"]);
  const seasons = asRecords(answer.seasons);
  for (const s of seasons) texts(s, ["name"]);
  answer.seasons = seasons;
  const episodes = answer.episodes;
  if (Array.isArray(episodes) && episodes.some(Array.isArray)) {
    // Seasons keyed 0, 1, 2… arrive from PHP as a list of lists; the position
    // is the season key.
    const bySeason: Record<string, SeriesEpisode[]> = {};
    episodes.forEach((season, i) => {
      if (Array.isArray(season)) bySeason[String(i)] = normaliseEpisodes(season);
    });
    answer.episodes = bySeason;
  } else if (Array.isArray(episodes)) {
    answer.episodes = normaliseEpisodes(episodes);
  } else if (isObject(episodes)) {
    const bySeason: Record<string, SeriesEpisode[]> = {};
    for (const key of Object.keys(episodes)) {
      const season = episodes[key];
      if (Array.isArray(season) || isObject(season)) bySeason[key] = normaliseEpisodes(season);
    }
    answer.episodes = bySeason;
  } else {
    answer.episodes = {};
  }
  return answer as SeriesInfo;
}

export function normaliseAccount(value: unknown): XtreamAccount {
  const answer: Fields = isObject(value) ? value : {};
  objectField(answer, "user_info");
  objectField(answer, "server_info");
  return answer as XtreamAccount;
}
