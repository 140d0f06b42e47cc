import { startTransition, useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { Line } from "../../core/device/lines";
import { useI18n } from "../../core/i18n";
import { PinDialog, useParental, useUnlockedCategoriesVersion, unlockCategory, verifyPin } from "../../core/parental";
import { lineKey, useHiddenGroupsVersion } from "../../core/stores/hiddenGroups";
import { previewDelayMs, usePrefs } from "../../core/stores/playbackPrefs";
import { toast } from "../../core/stores/toasts";
import { useBackHandler } from "../../platform/backHandlers";
import { focusFirst } from "../../platform/navigation";
import { isPlayerOpen } from "../../player/playerOpenState";
import { usePlayerHost } from "../../player/usePlayerHost";
import { dropSurface, expandSurface } from "../../player/surface";
import { BigListLoading } from "../../ui/shared/BigListLoading";
import { EmptyState } from "../../ui/shared/EmptyState";
import type { LiveChannel, LiveLists } from "./channels";
import { ChannelColumn } from "./ChannelColumn";
import { GroupColumn } from "./GroupColumn";
import { LiveTopBar } from "./LiveTopBar";
import { adoptPositions, toggleFavourite, useFavourites } from "./liveFavourites";
import { NO_SELECTION, PAGE_ROWS, grownPage, groupStillShown, pageReaching, selectedIndex, type Selection } from "./livePlace";
import { createLiveSelection } from "./liveSelection";
import { useRestingPreview } from "./useRestingPreview";
import { PreviewColumn } from "./PreviewColumn";
import { FAV_GROUP, categoryBlocked, channelStats, channelsOfGroup, groupColumn, isPseudoGroup, pickStartGroup, type ChannelGroup } from "./selectors";
import { coloursInert, useColourKeys } from "../common/useColourKeys";
import { useLiveLists } from "./useLiveLists";

export type LiveRoute = "movies" | "series";

export interface LiveTvScreenProps {
  line: Line;
  onBack: () => void;
  /** Opened on the favourites group (the "favorites" route), and kept there. */
  startFav?: boolean;
  onNavigate: (route: LiveRoute) => void;
}

/** Lets the layout settle before the first focus is placed. */
export const LIVE_FOCUS_MS = 50;
/** After a group is chosen, or the player closed, the channel column takes the focus this much later. */
export const CHANNEL_FOCUS_MS = 60;
/** Marks the first paint of channel rows after lists arrived, for the benchmark. */
export const ROWS_PAINTED_MARK = "velora:live-rows-painted";

const CHANNEL_LIST = '[data-list="channels"]';
/** The selected channel's row: where the focus returns when the player closes. */
const RETURN_ROW = `${CHANNEL_LIST} [data-ch][aria-selected="true"]`;

/** The channel browser of a line. A new line starts afresh; a reload of the same line keeps the place. */
export function LiveTvScreen(props: LiveTvScreenProps) {
  return <LiveTvBody key={lineKey(props.line)} {...props} />;
}

/** After the next frame: the task that follows the frame's rendering. */
function markRowsPainted(): void {
  requestAnimationFrame(() => {
    setTimeout(() => {
      try {
        performance.mark(ROWS_PAINTED_MARK);
      } catch {
        // no User Timing: nothing to mark
      }
    }, 0);
  });
}

function LiveTvBody({ line, onBack, startFav = false, onNavigate }: LiveTvScreenProps) {
  const { t } = useI18n();
  const key = lineKey(line);
  const { load, retry } = useLiveLists(line);
  const prefs = usePrefs();
  const parental = useParental();
  const unlockedVersion = useUnlockedCategoriesVersion();
  const hiddenVersion = useHiddenGroupsVersion();
  const favourites = useFavourites(key);
  const lists = load.phase === "ready" ? load.lists : null;

  const [seen, setSeen] = useState<LiveLists | null>(null);
  // Null until the lists name a group: every text, the empty one included,
  // is some group's id (the streams without a category form one).
  const [group, setGroup] = useState<string | null>(startFav ? FAV_GROUP : null);
  // The selection is no state of the screen: a focus move draws only what shows it.
  const [selection] = useState(createLiveSelection);
  const [shown, setShown] = useState(PAGE_ROWS);
  const shownNow = useRef(shown);
  shownNow.current = shown;
  const host = usePlayerHost();
  const openHost = host.open;
  // The list as it was when the player opened: the player's indexes are into it.
  const queue = useRef<readonly LiveChannel[]>([]);
  const [pinFor, setPinFor] = useState<ChannelGroup | null>(null);
  // Counts the groups chosen: each asks for the focus in its channels.
  const [channelFocusAsk, setChannelFocusAsk] = useState(0);

  // New lists: the first of this line open on the start group; a reload keeps
  // the group while it is still there. Worked out while rendering, so no
  // frame shows the new lists under the old group.
  if (lists && lists !== seen) {
    setSeen(lists);
    const keep = seen !== null && group !== null && groupStillShown(lists.channels, group, key);
    if (!keep) {
      setGroup(startFav ? FAV_GROUP : pickStartGroup(lists.channels, lists.names, lists.order, key));
      setShown(PAGE_ROWS);
    }
  }

  const groupNow = useRef<string | null>(group);
  groupNow.current = group;
  // Another group starts with the first page of its rows.
  const chooseGroup = useCallback((next: string) => {
    if (next === groupNow.current) return;
    groupNow.current = next;
    setGroup(next);
    setShown(PAGE_ROWS);
  }, []);

  const groups = useMemo(
    () => (lists ? groupColumn(lists.channels, lists.names, lists.order, { lineKey: key, favourites, parentalOn: parental.enabled }, t) : []),
    // The parental state and the versions stand for what isBlocked and the hidden groups read.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [lists, key, favourites, parental, unlockedVersion, hiddenVersion, t],
  );

  // Only the favourites group depends on the favourites.
  const favouritesInList = group === FAV_GROUP ? favourites : null;
  const list = useMemo(
    () => (lists && group !== null ? channelsOfGroup(lists.channels, lists.names, group, { lineKey: key, favourites: favouritesInList ?? new Set(), parentalOn: parental.enabled }) : []),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [lists, group, key, favouritesInList, parental, unlockedVersion, hiddenVersion],
  );
  const uniqueIds = lists ? channelStats(lists.channels).uniqueIds : true;

  // Playlist positions an older version stored as favourites become channels.
  useEffect(() => {
    if (lists?.kind === "m3u") adoptPositions(key, lists.channels);
  }, [lists, key]);

  useRestingPreview(selection, list, previewDelayMs(prefs));

  // The selection follows the focus, drawing only the two rows whose
  // outline flips and the preview column. A longer page, which draws the
  // channel column, comes as a transition after the key's frame.
  const onFocusRow = useCallback(
    (index: number) => {
      const ch = list[index];
      if (!ch) return;
      selection.select({ index, id: ch.id });
      if (grownPage(shownNow.current, index, list.length) !== shownNow.current) {
        startTransition(() => setShown((n) => grownPage(n, index, list.length)));
      }
    },
    [list, selection],
  );

  // The channel the player plays, kept as it reports each zap: the close
  // may come before the screen has drawn the last report, and reads it here.
  const played = useRef<Selection>(NO_SELECTION);
  const onIndexChange = useCallback((index: number) => {
    const ch = queue.current[index];
    if (!ch) return;
    // The preview and the guide follow the zapping, and the row of the
    // channel last played is where the focus returns.
    played.current = { index, id: ch.id };
    selection.select(played.current);
  }, [selection]);

  // The list as it is when the player closes: a refresh while it played
  // may have made it longer, or moved the channel, since it opened.
  const listNow = useRef(list);
  listNow.current = list;
  const onPlayerClose = useCallback(() => {
    const back = played.current;
    const now = listNow.current;
    const index = selectedIndex(now, back);
    // Selected before the drawing that brings the columns back, so the
    // focus returns to its row; rows are offered down to it.
    selection.select(back);
    setShown((n) => pageReaching(n, index, now.length));
    // The preview goes on with the stream the player leaves, without the
    // wait of a zap: waiting would bring back the channel before it first,
    // two reconnects that a line allowing one connection punishes.
    selection.setPreview(index >= 0 ? now[index] : null);
  }, [selection]);

  const openPlayer = useCallback(
    (index: number) => {
      if (!list[index]) return;
      played.current = { index, id: list[index].id };
      selection.select(played.current);
      queue.current = list;
      // The preview's picture fills the window while the player mounts.
      expandSurface();
      // Channels are their own queue items (url and title); the whole list
      // goes, not only the rows drawn.
      openHost({ live: true, queue: list, queueIndex: index, onIndexChange, onClose: onPlayerClose }, { focusSelector: RETURN_ROW });
    },
    [list, selection, openHost, onIndexChange, onPlayerClose],
  );

  const watchSelected = useCallback(() => openPlayer(selection.indexIn(list)), [openPlayer, selection, list]);

  const onChoose = useCallback(
    (g: ChannelGroup) => {
      if (lists && !isPseudoGroup(g.id) && categoryBlocked(lists.names, g.categoryId)) {
        setPinFor(g);
        return;
      }
      setChannelFocusAsk((n) => n + 1);
      chooseGroup(g.id);
    },
    [lists, chooseGroup],
  );

  const toggleFav = useCallback(
    (ch: LiveChannel) => {
      const added = toggleFavourite(key, ch.favouriteKey);
      toast(t(added ? "fav_added" : "fav_removed"), "success");
    },
    [key, t],
  );

  useBackHandler(() => {
    onBack();
    return true;
  });

  useColourKeys(
    {
      red: () => chooseGroup(FAV_GROUP),
      green: () => {
        dropSurface();
        onNavigate("movies");
      },
      yellow: () => {
        dropSurface();
        onNavigate("series");
      },
      blue: () => {
        dropSurface();
        onBack();
      },
    },
    () => coloursInert(isPlayerOpen() || pinFor !== null),
  );

  const loading = load.phase === "loading";

  // First focus: the current group's row, once the columns are drawn. After
  // the player the host has already put the focus back on the channel row.
  const playerOpen = host.isOpen;
  useEffect(() => {
    if (loading || playerOpen || pinFor) return;
    const timer = setTimeout(focusFirst, LIVE_FOCUS_MS);
    return () => clearTimeout(timer);
  }, [loading, playerOpen, pinFor, group, lists]);

  // A chosen group: once its channels are drawn, the first of them takes the focus.
  useEffect(() => {
    if (channelFocusAsk === 0) return;
    const timer = setTimeout(() => {
      document.querySelector<HTMLElement>(`${CHANNEL_LIST} [data-sn]`)?.focus();
    }, CHANNEL_FOCUS_MS);
    return () => clearTimeout(timer);
  }, [channelFocusAsk]);

  // The benchmark's clock: the first channel rows of a load on screen.
  const paintedFor = useRef<LiveLists | null>(null);
  useEffect(() => {
    if (!lists || paintedFor.current === lists || list.length === 0) return;
    paintedFor.current = lists;
    markRowsPainted();
  }, [lists, list]);

  // The player replaces the whole drawing; the place lives on underneath.
  if (host.view) return host.view;

  const current = groups.find((g) => g.id === group);
  const heading = current ? current.label : t("tile_live");

  let body;
  if (load.phase === "error") {
    body = (
      <div className="fill center">
        <EmptyState icon="alert" tone="error" title={t("stream_error")} hint={t(load.errorKey)}>
          <div className="row gap" style={{ justifyContent: "center", marginTop: 8 }}>
            <button type="button" className="btn" data-sn="" data-sn-autofocus="" onClick={() => onBack()}>
              {t("back")}
            </button>
            <button type="button" className="btn primary" data-sn="" onClick={retry}>
              {t("retry")}
            </button>
          </div>
        </EmptyState>
      </div>
    );
  } else if (!lists || group === null) {
    body = (
      <div className="fill center">
        <BigListLoading />
      </div>
    );
  } else {
    body = (
      <div className="panes fill" style={{ marginTop: 12 }}>
        <div className="col" style={{ width: "24%" }}>
          <GroupColumn groups={groups} current={group} onChoose={onChoose} />
        </div>
        <ChannelColumn
          key={group}
          list={list}
          shown={shown}
          selection={selection}
          width="34%"
          uniqueIds={uniqueIds}
          onFocusRow={onFocusRow}
          onOpen={openPlayer}
        />
        <PreviewColumn
          line={line}
          list={list}
          selection={selection}
          favourites={favourites}
          onToggleFavourite={toggleFav}
          onWatch={watchSelected}
        />
      </div>
    );
  }

  return (
    <div className="screen" data-route={startFav ? "favorites" : "live"} data-group={group ?? ""}>
      <LiveTopBar heading={heading} onBack={onBack} />
      {body}
      {pinFor ? (
        <PinDialog
          title={t("enter_pin")}
          verify={verifyPin}
          onSuccess={() => {
            unlockCategory(pinFor.categoryId);
            chooseGroup(pinFor.id);
            setPinFor(null);
          }}
          onCancel={() => setPinFor(null)}
        />
      ) : null}
    </div>
  );
}
