// Loads the line's archive channels and keeps them while a reload runs; a
// reload that fails keeps the channels already shown and reports why.
import { useEffect, useState } from "react";
import { Catalogue, CatalogueList, useCatalogueVersion } from "../../core/catalogue";
import type { Line } from "../../core/device/lines";
import { errorKeyFor, type PanelErrorKey, type XtreamSession } from "../../core/xtream";
import { archiveChannels, type ArchiveChannel } from "./archive";

export interface ArchiveLoad {
  /** True until the first load ends. */
  loading: boolean;
  channels: readonly ArchiveChannel[];
  /** Why the last load failed, or null. */
  errorKey: PanelErrorKey | null;
}

const FOLLOWED = [CatalogueList.liveCategories, CatalogueList.liveStreams];
const NONE: readonly ArchiveChannel[] = [];

export async function fetchArchiveChannels(session: XtreamSession): Promise<ArchiveChannel[]> {
  const [categories, streams] = await Promise.all([Catalogue.liveCategories(session), Catalogue.liveStreams(session)]);
  return archiveChannels(session, categories, streams);
}

/** An M3U line has no archive: it is loaded at once, with nothing, and nothing is asked. */
export function useArchiveChannels(line: Line, session: XtreamSession | null): ArchiveLoad {
  const version = useCatalogueVersion(FOLLOWED);
  const [load, setLoad] = useState<ArchiveLoad>(() => ({ loading: line.kind === "xc", channels: NONE, errorKey: null }));

  useEffect(() => {
    if (!session) {
      setLoad((prev) => (prev.loading ? { loading: false, channels: NONE, errorKey: null } : prev));
      return;
    }
    let current = true;
    fetchArchiveChannels(session).then(
      (channels) => {
        if (current) setLoad((prev) => (prev.channels === channels && prev.errorKey === null && !prev.loading ? prev : { loading: false, channels, errorKey: null }));
      },
      (err: unknown) => {
        if (current) setLoad((prev) => ({ loading: false, channels: prev.channels, errorKey: errorKeyFor(err) }));
      },
    );
    return () => {
      current = false;
    };
  }, [session, version]);

  return load;
}
