// The live categories of an Xtream line, for the hidden-groups section. A
// reload after the first keeps the rows on screen (a background refresh of
// the catalogue must not put a spinner where the focused row was), and an
// answer that a newer load or the panel's end overtook changes nothing.
import { useEffect, useState } from "react";
import { Catalogue, CatalogueList, useCatalogueVersion } from "../../core/catalogue";
import type { Translate } from "../../core/names";
import type { XtreamCategory, XtreamSession } from "../../core/xtream";
import { groupRows, type GroupRows } from "./groups";

export interface GroupsLoad {
  rows: GroupRows | null;
  /** Only the first load shows as loading. */
  loading: boolean;
  /** The failure's own message, shown as it is; "" when none. */
  error: string;
}

export function failureMessage(err: unknown): string {
  return err instanceof Error ? err.message : "failed";
}

/** `t` names the rows: a change of language builds them again. */
export function useGroups(session: XtreamSession, t: Translate): GroupsLoad {
  const version = useCatalogueVersion(CatalogueList.liveCategories);
  const [load, setLoad] = useState<GroupsLoad>({ rows: null, loading: true, error: "" });

  useEffect(() => {
    let wanted = true;
    (Catalogue.liveCategories(session) as Promise<readonly XtreamCategory[]>).then(
      (categories) => {
        if (!wanted) return;
        const rows = groupRows(Array.isArray(categories) ? categories : [], t);
        setLoad((prev) => (prev.rows === rows && !prev.loading && prev.error === "" ? prev : { rows, loading: false, error: "" }));
      },
      (err: unknown) => {
        if (!wanted) return;
        // Rows already shown stay: the cache keeps answering them while the panel fails.
        setLoad((prev) => (prev.rows ? { ...prev, loading: false } : { rows: null, loading: false, error: failureMessage(err) }));
      },
    );
    return () => {
      wanted = false;
    };
  }, [session, version, t]);

  return load;
}
