export { MoviesBrowser, MoviesScreen, SeriesBrowser, SeriesScreen, type VodScreenProps } from "./VodScreens";
export { MovieDetails } from "./MovieDetails";
export { SeriesDetails } from "./SeriesDetails";
export { CategoryItem } from "./CategoryItem";
export { PosterTile } from "./PosterTile";
