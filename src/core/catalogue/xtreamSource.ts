// The one place where the catalogue meets the Xtream client: tests hand the
// cache a fake source instead.
import { XtreamApi, answerDigest, type XtreamSession } from "../xtream";
import type { CatalogueSource } from "./catalogueCache";

export const xtreamSource = { ...XtreamApi, digestOf: answerDigest } satisfies CatalogueSource<XtreamSession>;
