// What the browsers hand the player: one film, one continue entry, or a
// season as a queue. The player's title is the name the tile shows; the
// continue entry keeps the panel's own, as every stored name does.
import { cleanName } from "../../core/names";
import { isStreamId, type ContinueItem } from "../../core/stores/continueWatching";
import { episodeUrl, imageUrl, movieUrl, type SeriesItem, type VodItem, type XtreamCategory, type XtreamSession } from "../../core/xtream";
import type { QueueItem, ResumeInfo } from "../../player/playerTypes";
import type { Episode } from "./episodes";
import { categoryInfo } from "./selectors";

/** What the player is opened with. */
export type PlayRequest =
  | { kind: "one"; url: string; title: string; resume?: ResumeInfo }
  | { kind: "queue"; queue: QueueItem[]; queueIndex: number; title: string };

/** A film without a stream id plays without resume, as an id-less episode does. */
export function moviePlay(session: XtreamSession, item: VodItem, categories: readonly XtreamCategory[], lineKey: string): PlayRequest {
  const url = movieUrl(session, item.stream_id, item.container_extension);
  if (!isStreamId(item.stream_id)) return { kind: "one", url, title: cleanName(item.name) };
  const resume: ResumeInfo = {
    kind: "movie",
    id: item.stream_id,
    name: item.name,
    poster: imageUrl(session, item.stream_icon) ?? "",
    ext: item.container_extension,
    ...categoryInfo(categories, item.category_id),
    linie: lineKey,
  };
  return { kind: "one", url, title: cleanName(item.name), resume };
}

/** An entry of the continue list plays alone, from where it was left. */
export function continuePlay(entry: ContinueItem, lineKey: string): PlayRequest {
  const resume: ResumeInfo = { kind: entry.kind, id: entry.id, name: entry.name, poster: entry.poster, ext: entry.ext, linie: entry.linie ?? lineKey };
  if (entry.kind === "episode" && entry.seriesId !== undefined) resume.seriesId = entry.seriesId;
  if (entry.catId !== undefined) resume.catId = entry.catId;
  if (entry.catName !== undefined) resume.catName = entry.catName;
  return { kind: "one", url: entry.url, title: cleanName(entry.name), resume };
}

/**
 * A season as the player's queue, starting at `index`. An episode without a
 * title is named by the series and its position; one without an id plays
 * without a continue entry, since every such episode would share id 0.
 */
export function seasonQueue(
  session: XtreamSession,
  series: SeriesItem,
  episodes: readonly Episode[],
  index: number,
  categories: readonly XtreamCategory[],
  lineKey: string,
  episodeLabel: (n: number) => string,
): PlayRequest {
  const poster = imageUrl(session, series.cover) ?? "";
  const info = categoryInfo(categories, series.category_id);
  const queue = episodes.map((e, k): QueueItem => {
    const title = e.title || `${cleanName(series.name)} · ${episodeLabel(k + 1)}`;
    const item: QueueItem = { url: episodeUrl(session, e.id, e.ext), title };
    if (isStreamId(e.id)) item.resume = { kind: "episode", id: e.id, name: title, poster, ext: e.ext, seriesId: series.series_id, ...info, linie: lineKey };
    return item;
  });
  return { kind: "queue", queue, queueIndex: index, title: queue[index]?.title ?? cleanName(series.name) };
}
