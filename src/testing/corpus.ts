import { resolve } from "node:path";

// The shared samples of real playlists and panel answers sit beside the
// repository (../shared/corpus, tests run from the repository's root);
// VELORA_CORPUS_DIR points elsewhere.
export const CORPUS_DIR = process.env.VELORA_CORPUS_DIR ?? resolve(process.cwd(), "../shared/corpus");
