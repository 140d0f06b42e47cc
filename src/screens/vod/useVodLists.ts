// The browser's loader: the category list and the titles of the current
// category, asked again whenever the catalogue moves. A refresh keeps the
// user's place: the current category while the list still names it, the
// titles on screen (no spinner) until the new ones are there, and the
// posters already rendered, so a poster far down the grid keeps the focus.
import { useCallback, useEffect, useRef, useState } from "react";
import { getParentalState, getUnlockedCategoriesVersion } from "../../core/parental";
import { errorKeyFor, type PanelErrorKey, type XtreamCategory, type XtreamSession } from "../../core/xtream";
import { CONTINUE_ID, PAGE_SIZE, blockedCategories, grownPage, keptCategory, pageFor, titlesOfCategory, titlesQuery } from "./selectors";
import type { VodTitle, VodVariant } from "./variants";

export interface VodListsState<T extends VodTitle> {
  categories: readonly XtreamCategory[] | null;
  /** Only the first load of the categories shows as loading. */
  categoriesLoading: boolean;
  categoriesError: PanelErrorKey | "";
  /** The entry shown (a key of `entryKey`); null until the categories are there. */
  current: string | null;
  /** The titles of `titlesFor`; null while its first load runs or after it failed. */
  titles: readonly T[] | null;
  titlesFor: string | null;
  titlesLoading: boolean;
  titlesError: PanelErrorKey | "";
  /** Posters rendered: the grid shows the first this many titles to show. */
  rendered: number;
}

export interface VodLists<T extends VodTitle> extends VodListsState<T> {
  choose(id: string): void;
  /** The poster at `index` (of `total` titles to show) took the focus. */
  focused(index: number, total: number): void;
  /** Renders enough posters for the one at `index` to exist. */
  reveal(index: number, total: number): void;
}

/** What blocked categories depend on: the parental switch and the unlocked categories. */
export function parentalStamp(): string {
  return (getParentalState().enabled ? "on:" : "off:") + getUnlockedCategoriesVersion();
}

function initial<T extends VodTitle>(): VodListsState<T> {
  return {
    categories: null,
    categoriesLoading: true,
    categoriesError: "",
    current: null,
    titles: null,
    titlesFor: null,
    titlesLoading: false,
    titlesError: "",
    rendered: PAGE_SIZE,
  };
}

/**
 * `version` is the catalogue's: every change asks both lists again; lists
 * the cache answers unchanged (the same object) change nothing.
 * `continueShown` tells whether the continue entry has anything to show.
 */
export function useVodLists<T extends VodTitle>(
  variant: VodVariant<T>,
  session: XtreamSession,
  version: number,
  continueShown: boolean,
): VodLists<T> {
  const [state, setState] = useState<VodListsState<T>>(initial);
  const continueRef = useRef(continueShown);
  continueRef.current = continueShown;

  useEffect(() => {
    let live = true;
    variant.categories(session).then(
      (list) => {
        if (!live) return;
        setState((s) => {
          if (s.categories === list && s.categoriesError === "") return s;
          const blocked = blockedCategories(list, parentalStamp());
          const current = keptCategory(s.current, list, blocked, continueRef.current);
          return { ...s, categories: list, categoriesLoading: false, categoriesError: "", current };
        });
      },
      (err: unknown) => {
        if (!live) return;
        // A failed refresh leaves the list on screen as it was.
        setState((s) => ({ ...s, categoriesLoading: false, categoriesError: s.categories ? "" : errorKeyFor(err) }));
      },
    );
    return () => {
      live = false;
    };
  }, [variant, session, version]);

  const current = state.current;
  useEffect(() => {
    if (current === null || current === CONTINUE_ID) return;
    let live = true;
    // Another category's titles go at once; the same category's stay on
    // screen while it is asked again.
    setState((s) => (s.titlesFor === current ? s : { ...s, titles: null, titlesFor: current, titlesLoading: true, titlesError: "", rendered: PAGE_SIZE }));
    const { ask, pick } = titlesQuery(current);
    variant.titles(session, ask).then(
      (answer) => {
        const list = pick === undefined ? answer : titlesOfCategory(answer, pick);
        if (!live) return;
        setState((s) => {
          if (s.titlesFor !== current) return s;
          if (s.titles === list && !s.titlesLoading && s.titlesError === "") return s;
          return { ...s, titles: list, titlesLoading: false, titlesError: "" };
        });
      },
      (err: unknown) => {
        if (!live) return;
        setState((s) => {
          if (s.titlesFor !== current) return s;
          // A failed refresh of titles on screen keeps them.
          if (s.titles) return { ...s, titlesLoading: false };
          return { ...s, titlesLoading: false, titlesError: errorKeyFor(err) };
        });
      },
    );
    return () => {
      live = false;
    };
  }, [variant, session, version, current]);

  const choose = useCallback((id: string) => setState((s) => (s.current === id ? s : { ...s, current: id })), []);
  const focused = useCallback((index: number, total: number) => {
    setState((s) => {
      const rendered = grownPage(s.rendered, index, total);
      return rendered === s.rendered ? s : { ...s, rendered };
    });
  }, []);
  const reveal = useCallback((index: number, total: number) => {
    setState((s) => {
      const rendered = pageFor(s.rendered, index, total);
      return rendered === s.rendered ? s : { ...s, rendered };
    });
  }, []);

  return { ...state, choose, focused, reveal };
}
