// The seasons and episodes of a series' details, and the queue a season
// plays as. Panels send the episodes as one list with a season field per
// episode or as an object keyed by season; ids, titles and seasons come as
// numbers, texts or not at all.
import { findField } from "../../core/m3u";
import { asText, type SeriesInfo } from "../../core/xtream";

/** One episode as the series details show and play it. */
export interface Episode {
  /** 0 when the panel gave none: such an episode has no continue entry of its own. */
  id: number;
  /** Possibly empty: the card and the player then name it by its position. */
  title: string;
  ext: string;
  season: string;
  plot: string;
  duration: string;
}

export interface Season {
  key: string;
  episodes: Episode[];
}

type Fields = Record<string, unknown>;

const isFields = (v: unknown): v is Fields => typeof v === "object" && v !== null && !Array.isArray(v);

/**
 * A list entry that carries nothing is not an episode. Fields that are
 * empty count as absent: the panel's reader fills an empty title in as "".
 */
function isEmptyEntry(v: unknown): boolean {
  if (!isFields(v)) return true;
  for (const key of Object.keys(v)) {
    const value = v[key];
    if (value !== null && value !== undefined && value !== "") return false;
  }
  return true;
}

function idNumber(v: unknown): number | undefined {
  if (typeof v === "number") return Number.isFinite(v) ? v : undefined;
  if (typeof v !== "string" || v.trim() === "") return undefined;
  const n = Number(v.trim());
  return Number.isFinite(n) ? n : undefined;
}

const PLOT_KEYS = ["plot", "description"] as const;
const INFO_DURATION_KEYS = ["duration", "episode_run_time", "runtime"] as const;

/** An episode from a panel entry; `fallbackSeason` names the season when the entry does not. */
export function buildEpisode(x: Fields, fallbackSeason: string): Episode {
  const info = isFields(x.info) ? x.info : undefined;
  const ownSeason = asText(x.season).trim();
  const ext = asText(x.container_extension).trim();
  return {
    id: idNumber(x.id) ?? idNumber(x.episode_id) ?? 0,
    title: asText(x.title),
    ext: ext === "" ? "mp4" : ext,
    season: ownSeason !== "" ? ownSeason : fallbackSeason.trim() !== "" ? fallbackSeason.trim() : "1",
    plot: findField(x, PLOT_KEYS) || (info ? findField(info, PLOT_KEYS) : ""),
    duration: findField(x, ["duration"]) || (info ? findField(info, INFO_DURATION_KEYS) : ""),
  };
}

// The plain form of an array index, which a JavaScript object lists first,
// by value, whatever order the keys came in.
const MAX_INDEX = 4_294_967_294;
function indexKey(key: string): number | undefined {
  if (!/^(?:0|[1-9]\d{0,9})$/.test(key)) return undefined;
  const n = Number(key);
  return n <= MAX_INDEX ? n : undefined;
}

/** The whole number a season key begins with (white space and a sign allowed); 0 without digits. */
export function seasonNumber(key: string): number {
  const m = /^\s*([+-]?\d+)/.exec(key);
  if (!m) return 0;
  const n = parseInt(m[1], 10);
  return Number.isFinite(n) ? n : 0;
}

/**
 * Seasons by the number their key begins with; keys of one number keep the
 * order of a season map: plain whole numbers first by value, the others as
 * they first appeared.
 */
export function orderSeasons(seasons: readonly Season[]): Season[] {
  return seasons
    .map((season, appearance) => ({ season, appearance, number: seasonNumber(season.key), index: indexKey(season.key) }))
    .sort((a, b) => {
      if (a.number !== b.number) return a.number - b.number;
      if (a.index !== undefined && b.index !== undefined) return a.index - b.index;
      if (a.index !== undefined) return -1;
      if (b.index !== undefined) return 1;
      return a.appearance - b.appearance;
    })
    .map((s) => s.season);
}

/** The seasons of a details answer, in showing order; none for a missing or odd `episodes`. */
export function seasonsOf(info: Pick<SeriesInfo, "episodes"> | Fields | null | undefined): Season[] {
  const episodes = isFields(info) ? (info as Fields).episodes : undefined;
  const byKey = new Map<string, Episode[]>();
  const seasonOf = (key: string) => {
    let list = byKey.get(key);
    if (!list) byKey.set(key, (list = []));
    return list;
  };
  if (Array.isArray(episodes)) {
    for (const x of episodes) {
      if (isEmptyEntry(x)) continue;
      const episode = buildEpisode(x as Fields, asText((x as Fields).season).trim() || "1");
      seasonOf(episode.season).push(episode);
    }
  } else if (isFields(episodes)) {
    for (const key of Object.keys(episodes)) {
      const list = episodes[key];
      if (!Array.isArray(list)) continue;
      // The list's key names the season, whatever the episodes say.
      const season = seasonOf(key);
      for (const x of list) if (!isEmptyEntry(x)) season.push(buildEpisode(x as Fields, key));
    }
  }
  return orderSeasons([...byKey].map(([key, list]) => ({ key, episodes: list })));
}
