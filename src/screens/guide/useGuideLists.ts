// Loads the guide's channels and keeps what is shown while a reload runs: a
// background refresh of the catalogue must neither blank the grid nor, when
// it fails, replace it by the error view.
import { useEffect, useState } from "react";
import { Catalogue, CatalogueList, useCatalogueVersion } from "../../core/catalogue";
import { errorKeyFor, liveExt, type PanelErrorKey, type XtreamSession } from "../../core/xtream";
import { guideLists, type GuideLists } from "./guideModel";

export interface GuideLoad {
  /** True until the first load ends. */
  loading: boolean;
  lists: GuideLists | null;
  /** The last load's failure, or null. */
  errorKey: PanelErrorKey | null;
}

const FOLLOWED = [CatalogueList.liveCategories, CatalogueList.liveStreams];

export async function fetchGuideLists(session: XtreamSession): Promise<GuideLists> {
  const [categories, streams] = await Promise.all([Catalogue.liveCategories(session), Catalogue.liveStreams(session)]);
  return guideLists(session, categories, streams, liveExt());
}

/** The line's guide lists, loaded again when the channel lists change in the catalogue. */
export function useGuideLists(session: XtreamSession): GuideLoad {
  const version = useCatalogueVersion(FOLLOWED);
  const [load, setLoad] = useState<GuideLoad>({ loading: true, lists: null, errorKey: null });

  useEffect(() => {
    let current = true;
    fetchGuideLists(session).then(
      (lists) => {
        if (current) setLoad((prev) => (prev.lists === lists && prev.errorKey === null && !prev.loading ? prev : { loading: false, lists, errorKey: null }));
      },
      (err: unknown) => {
        if (current) setLoad((prev) => ({ loading: false, lists: prev.lists, errorKey: errorKeyFor(err) }));
      },
    );
    return () => {
      current = false;
    };
  }, [session, version]);

  return load;
}
