import type { TextKey } from "../core/i18n";
import type { SettingsSectionId } from "../screens/settings/sections";

export const ROUTES = ["home", "settings", "live", "movies", "series", "favorites", "catchup", "search", "epg"] as const;
export type Route = (typeof ROUTES)[number];

/** The Settings section a home tile opens. */
export type SettingsSection = SettingsSectionId;

/** The heading each screen shows in its top bar. */
export const ROUTE_TITLES: Readonly<Record<Exclude<Route, "home">, TextKey>> = {
  settings: "tile_settings",
  live: "tile_live",
  movies: "tile_movies",
  series: "tile_series",
  favorites: "tile_favorites",
  catchup: "tile_catchup",
  search: "tile_search",
  epg: "tile_epg",
};
