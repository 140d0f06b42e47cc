// The Movies and Series browsers are one design; this table holds what
// differs between them.
import { Catalogue, CatalogueList, type CatalogueListKey } from "../../core/catalogue";
import type { TextKey } from "../../core/i18n";
import type { ContinueKind } from "../../core/stores/continueWatching";
import { imageUrl, type SeriesItem, type VodItem, type XtreamCategory, type XtreamSession } from "../../core/xtream";

export type VodKind = "movies" | "series";

/** A title of either list, as the browser's grid reads it. */
export type VodTitle = VodItem | SeriesItem;

export interface VodVariant<T extends VodTitle = VodTitle> {
  kind: VodKind;
  heading: TextKey;
  needXc: TextKey;
  emptyIcon: string;
  emptyTitle: TextKey;
  continueKind: ContinueKind;
  /** The catalogue lists the browser shows: only their changes reload it (a guide refresh does not). */
  lists: readonly CatalogueListKey[];
  categories(session: XtreamSession): Promise<XtreamCategory[]>;
  /** No category: every title of the line. */
  titles(session: XtreamSession, categoryId?: string): Promise<T[]>;
  /** The id a poster is found by when the focus comes back. */
  idOf(title: T): string;
  posterOf(session: XtreamSession, title: T): string | undefined;
}

export const MOVIES: VodVariant<VodItem> = {
  kind: "movies",
  heading: "tile_movies",
  needXc: "movies_need_xc",
  emptyIcon: "movie",
  emptyTitle: "no_movies",
  continueKind: "movie",
  lists: [CatalogueList.vodCategories, CatalogueList.anyVodStreams],
  categories: (s) => Catalogue.vodCategories(s),
  titles: (s, id) => Catalogue.vodStreams(s, id),
  idOf: (t) => String(t.stream_id),
  posterOf: (s, t) => imageUrl(s, t.stream_icon),
};

export const SERIES: VodVariant<SeriesItem> = {
  kind: "series",
  heading: "tile_series",
  needXc: "series_need_xc",
  emptyIcon: "series",
  emptyTitle: "no_series",
  continueKind: "episode",
  lists: [CatalogueList.seriesCategories, CatalogueList.anySeries],
  categories: (s) => Catalogue.seriesCategories(s),
  titles: (s, id) => Catalogue.series(s, id),
  idOf: (t) => String(t.series_id),
  posterOf: (s, t) => imageUrl(s, t.cover),
};
