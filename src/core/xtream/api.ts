import {
  normaliseAccount,
  normaliseCategories,
  normaliseEpg,
  normaliseLiveStreams,
  normaliseSeries,
  normaliseSeriesInfo,
  normaliseVodInfo,
  normaliseVodStreams,
  type EpgAnswer,
  type SeriesInfo,
  type SeriesItem,
  type VodInfo,
  type VodItem,
  type XtreamAccount,
  type XtreamCategory,
  type XtreamLiveStream,
} from "./normalise";
import { carryDigest } from "./answerDigest";
import { xtreamRequest } from "./request";
import type { XtreamSession } from "./session";

type Id = string | number;

// Ids come from the panel's own lists and go back as they are.
const category = (id?: Id) => (id === undefined || id === null || id === "" ? "" : "&category_id=" + id);

// The reshaped answer keeps the fingerprint of the body it came from.
function reshape<T>(normalise: (raw: unknown) => T, raw: unknown): T {
  return carryDigest(raw, normalise(raw));
}

/** One function per player_api.php action; answers come in one shape (see normalise). */
export const XtreamApi = {
  async account(session: XtreamSession): Promise<XtreamAccount> {
    return reshape(normaliseAccount, await xtreamRequest(session, ""));
  },
  async liveCategories(session: XtreamSession): Promise<XtreamCategory[]> {
    return reshape(normaliseCategories, await xtreamRequest(session, "get_live_categories"));
  },
  async liveStreams(session: XtreamSession, categoryId?: Id): Promise<XtreamLiveStream[]> {
    return reshape(normaliseLiveStreams, await xtreamRequest(session, "get_live_streams", category(categoryId)));
  },
  async vodCategories(session: XtreamSession): Promise<XtreamCategory[]> {
    return reshape(normaliseCategories, await xtreamRequest(session, "get_vod_categories"));
  },
  async vodStreams(session: XtreamSession, categoryId?: Id): Promise<VodItem[]> {
    return reshape(normaliseVodStreams, await xtreamRequest(session, "get_vod_streams", category(categoryId)));
  },
  async vodInfo(session: XtreamSession, vodId: Id): Promise<VodInfo> {
    return reshape(normaliseVodInfo, await xtreamRequest(session, "get_vod_info", "&vod_id=" + vodId));
  },
  async seriesCategories(session: XtreamSession): Promise<XtreamCategory[]> {
    return reshape(normaliseCategories, await xtreamRequest(session, "get_series_categories"));
  },
  async series(session: XtreamSession, categoryId?: Id): Promise<SeriesItem[]> {
    return reshape(normaliseSeries, await xtreamRequest(session, "get_series", category(categoryId)));
  },
  async seriesInfo(session: XtreamSession, seriesId: Id): Promise<SeriesInfo> {
    return reshape(normaliseSeriesInfo, await xtreamRequest(session, "get_series_info", "&series_id=" + seriesId));
  },
  async shortEpg(session: XtreamSession, streamId: Id, limit = 10): Promise<EpgAnswer> {
    return reshape(normaliseEpg, await xtreamRequest(session, "get_short_epg", "&stream_id=" + streamId + "&limit=" + limit));
  },
  async simpleDataTable(session: XtreamSession, streamId: Id): Promise<EpgAnswer> {
    return reshape(normaliseEpg, await xtreamRequest(session, "get_simple_data_table", "&stream_id=" + streamId));
  },
};
