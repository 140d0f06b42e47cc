import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { useCatalogueVersion } from "../../core/catalogue";
import { useI18n } from "../../core/i18n";
import { PinDialog, isAdultName, isBlocked, unlockCategory, useParental, useUnlockedCategoriesVersion, verifyPin } from "../../core/parental";
import { useContinue, type ContinueItem } from "../../core/stores/continueWatching";
import type { XtreamCategory, XtreamSession } from "../../core/xtream";
import { usePlayerHost } from "../../player/usePlayerHost";
import { useBackHandler } from "../../platform/backHandlers";
import { focusFirst } from "../../platform/navigation";
import { EmptyState } from "../../ui/shared/EmptyState";
import { Spinner } from "../../ui/shared/Spinner";
import { CategoryColumn } from "./CategoryColumn";
import { continuePlay, type PlayRequest } from "./playback";
import { PosterGrid, type PosterCell } from "./PosterGrid";
import {
  ALL_ID,
  CONTINUE_ID,
  PAGE_AHEAD,
  blockedCategories,
  categoryEntries,
  continueFor,
  isPseudoCategory,
  titlesToShow,
  type CategoryEntry,
} from "./selectors";
import { parentalStamp, useVodLists } from "./useVodLists";
import type { VodTitle, VodVariant } from "./variants";

/** Once the columns, a dialog or the player have settled, the focus is placed. */
export const BROWSER_FOCUS_MS = 50;

/** What a details dialog is given: the title, how to close it and how to play. */
export interface DetailsContext<T extends VodTitle> {
  item: T;
  /** The browser's categories, which name a title's category in its resume info. */
  categories: readonly XtreamCategory[];
  close: () => void;
  play: (request: PlayRequest) => void;
}

export interface VodBrowserProps<T extends VodTitle> {
  variant: VodVariant<T>;
  session: XtreamSession;
  /** `lineKey` of the line: the continue list shows this line's entries. */
  lineKey: string;
  onBack: () => void;
  details: (context: DetailsContext<T>) => ReactNode;
}

const NO_CATEGORIES: readonly never[] = [];

function BackButton({ onBack, first }: { onBack: () => void; first?: boolean }) {
  const { t } = useI18n();
  return (
    <button type="button" className="btn" data-sn="" data-sn-autofocus={first ? "" : undefined} onClick={() => onBack()}>
      {"‹ " + t("back")}
    </button>
  );
}

/** The category column and the poster grid of one kind of title. */
export function VodBrowser<T extends VodTitle>({ variant, session, lineKey, onBack, details }: VodBrowserProps<T>) {
  const { t } = useI18n();
  const version = useCatalogueVersion(variant.lists);
  const parental = useParental();
  const unlockedVersion = useUnlockedCategoriesVersion();
  const stored = useContinue();
  const continueList = useMemo(
    () => continueFor(stored, variant.continueKind, lineKey, { enabled: parental.enabled, isBlocked, isAdultName }),
    // The unlocked categories change what isBlocked answers.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [stored, variant, lineKey, parental, unlockedVersion],
  );
  const continueShown = continueList.length > 0;
  const lists = useVodLists(variant, session, version, continueShown);
  const categories = lists.categories ?? NO_CATEGORIES;
  // One set per list and parental state: the titles' filter runs once for each.
  const blocked = blockedCategories(categories, parentalStamp());
  const entries = useMemo(
    () => categoryEntries(categories, parental.enabled, t, continueShown),
    [categories, parental.enabled, t, continueShown],
  );
  const shown = lists.titles ? titlesToShow(lists.titles, blocked) : null;

  const [open, setOpen] = useState<T | null>(null);
  const player = usePlayerHost();
  const playing = player.isOpen;
  const [pinFor, setPinFor] = useState<CategoryEntry | null>(null);
  // The poster to give the focus back to once a dialog or the player closes.
  const focusId = useRef<string | null>(null);
  const [focusIndex, setFocusIndex] = useState<number | null>(null);

  useBackHandler(() => {
    onBack();
    return true;
  });

  // The continue entry goes when its list empties; its grid goes with it.
  const { current, choose } = lists;
  useEffect(() => {
    if (current === CONTINUE_ID && !continueShown) choose(ALL_ID);
  }, [current, continueShown, choose]);

  const settled = !lists.categoriesLoading && !lists.titlesLoading && open === null && !playing && pinFor === null;
  const shownRef = useRef(shown);
  shownRef.current = shown;
  useEffect(() => {
    if (!settled) return;
    const timer = setTimeout(() => {
      const id = focusId.current;
      focusId.current = null;
      const list = shownRef.current;
      const index = id === null || !list ? -1 : list.findIndex((x) => variant.idOf(x) === id);
      if (index < 0 || !list) {
        focusFirst();
        return;
      }
      lists.reveal(index, list.length);
      setFocusIndex(index);
    }, BROWSER_FOCUS_MS);
    return () => clearTimeout(timer);
    // Only these changes move the focus; a refreshed list does not.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [settled]);

  const chooseEntry = useCallback(
    (e: CategoryEntry) => {
      if (!isPseudoCategory(e.id) && blocked.has(e.categoryId)) setPinFor(e);
      else choose(e.id);
    },
    [blocked, choose],
  );

  const describeTitle = useCallback(
    (item: T): PosterCell => ({ title: item.name, img: variant.posterOf(session, item), dataId: variant.idOf(item) }),
    [variant, session],
  );
  const openTitle = useCallback(
    (item: T) => {
      focusId.current = variant.idOf(item);
      setOpen(item);
    },
    [variant],
  );
  const total = shown?.length ?? 0;
  const { focused } = lists;
  const rendered = lists.rendered;
  // Only a poster near the end of the rendered ones, with titles left to
  // render, changes anything; every other focus asks for nothing, since even
  // an update that changes nothing may draw the browser again.
  const onFocusIndex = useCallback((i: number) => rendered < total && i >= rendered - PAGE_AHEAD && focused(i, total), [focused, total, rendered]);
  const describeEntry = useCallback((e: ContinueItem): PosterCell => ({ title: e.name, img: e.poster || undefined }), []);
  const { open: openPlayer } = player;
  const play = useCallback(
    (request: PlayRequest) =>
      openPlayer(request.kind === "one" ? { url: request.url, title: request.title, resume: request.resume } : { queue: request.queue, queueIndex: request.queueIndex, title: request.title }),
    [openPlayer],
  );
  const playEntry = useCallback((e: ContinueItem) => play(continuePlay(e, lineKey)), [play, lineKey]);
  const noId = useCallback(() => undefined, []);
  const focusDone = useCallback(() => setFocusIndex(null), []);

  // The player replaces the browser's drawing; the browser's state lives on.
  if (player.view) return player.view;

  const topbar = (
    <div className="topbar">
      <div className="row gap">
        <BackButton onBack={onBack} />
        <span className="title">{t(variant.heading)}</span>
      </div>
    </div>
  );

  if (lists.categoriesLoading) {
    return (
      <>
        {topbar}
        <div className="fill center">
          <Spinner />
        </div>
      </>
    );
  }
  if (lists.categoriesError !== "") {
    return (
      <>
        {topbar}
        <div className="fill center col gap" role="alert">
          <div className="danger">{t(lists.categoriesError)}</div>
          <BackButton onBack={onBack} first />
        </div>
      </>
    );
  }

  let grid: ReactNode;
  if (current === CONTINUE_ID) {
    grid = <PosterGrid items={continueList} count={continueList.length} label={t("continue_watching")} describe={describeEntry} idOf={noId} onOpen={playEntry} />;
  } else if (lists.titlesError !== "") {
    grid = (
      <div className="fill center">
        <EmptyState icon="alert" tone="error" title={t(lists.titlesError)}>
          <BackButton onBack={onBack} />
        </EmptyState>
      </div>
    );
  } else if (!shown) {
    grid = (
      <div className="fill center">
        <Spinner />
      </div>
    );
  } else if (shown.length === 0) {
    grid = (
      <div className="fill center">
        <EmptyState icon={variant.emptyIcon} title={t(variant.emptyTitle)} hint={t("empty_group_hint")} />
      </div>
    );
  } else {
    grid = (
      <PosterGrid
        items={shown}
        count={lists.rendered}
        label={t("a11y_titles")}
        describe={describeTitle}
        idOf={variant.idOf}
        onOpen={openTitle}
        onFocusIndex={onFocusIndex}
        focusIndex={focusIndex}
        onFocusDone={focusDone}
      />
    );
  }

  return (
    <>
      {topbar}
      <div className="row fill" style={{ alignItems: "stretch", gap: 16, marginTop: 12 }}>
        <CategoryColumn entries={entries} current={current} onChoose={chooseEntry} />
        <div className="col fill" data-category={current ?? ""}>
          {grid}
        </div>
      </div>
      {open
        ? details({
            item: open,
            categories,
            close: () => setOpen(null),
            play: (request) => {
              setOpen(null);
              play(request);
            },
          })
        : null}
      {pinFor ? (
        <PinDialog
          title={t("enter_pin")}
          verify={verifyPin}
          onSuccess={() => {
            unlockCategory(pinFor.categoryId);
            choose(pinFor.id);
            setPinFor(null);
          }}
          onCancel={() => setPinFor(null)}
        />
      ) : null}
    </>
  );
}
