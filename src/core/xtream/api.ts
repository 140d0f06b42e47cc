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
import { xtreamRequest } from "./request";
import type { XtreamSession } from "./session";

type Id = string | number;

// Ids come from the panel's own lists and go back as they are.
const category = (id?: Id) => (id === undefined || id === null || id === "" ? "" : "&category_id=" + id);

/** One function per player_api.php action; answers come in one shape (see normalise). */
export const XtreamApi = {
  async account(session: XtreamSession): Promise<XtreamAccount> {
    return normaliseAccount(await xtreamRequest(session, ""));
  },
  async liveCategories(session: XtreamSession): Promise<XtreamCategory[]> {
    return normaliseCategories(await xtreamRequest(session, "get_live_categories"));
  },
  async liveStreams(session: XtreamSession, categoryId?: Id): Promise<XtreamLiveStream[]> {
    return normaliseLiveStreams(await xtreamRequest(session, "get_live_streams", category(categoryId)));
  },
  async vodCategories(session: XtreamSession): Promise<XtreamCategory[]> {
    return normaliseCategories(await xtreamRequest(session, "get_vod_categories"));
  },
  async vodStreams(session: XtreamSession, categoryId?: Id): Promise<VodItem[]> {
    return normaliseVodStreams(await xtreamRequest(session, "get_vod_streams", category(categoryId)));
  },
  async vodInfo(session: XtreamSession, vodId: Id): Promise<VodInfo> {
    return normaliseVodInfo(await xtreamRequest(session, "get_vod_info", "&vod_id=" + vodId));
  },
  async seriesCategories(session: XtreamSession): Promise<XtreamCategory[]> {
    return normaliseCategories(await xtreamRequest(session, "get_series_categories"));
  },
  async series(session: XtreamSession, categoryId?: Id): Promise<SeriesItem[]> {
    return normaliseSeries(await xtreamRequest(session, "get_series", category(categoryId)));
  },
  async seriesInfo(session: XtreamSession, seriesId: Id): Promise<SeriesInfo> {
    return normaliseSeriesInfo(await xtreamRequest(session, "get_series_info", "&series_id=" + seriesId));
  },
  async shortEpg(session: XtreamSession, streamId: Id, limit = 10): Promise<EpgAnswer> {
    return normaliseEpg(await xtreamRequest(session, "get_short_epg", "&stream_id=" + streamId + "&limit=" + limit));
  },
  async simpleDataTable(session: XtreamSession, streamId: Id): Promise<EpgAnswer> {
    return normaliseEpg(await xtreamRequest(session, "get_simple_data_table", "&stream_id=" + streamId));
  },
};
