import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { Catalogue, cancelQueuedEpg } from "../../core/catalogue";
import { useI18n } from "../../core/i18n";
import { cleanName } from "../../core/names";
import { useParental, useUnlockedCategoriesVersion } from "../../core/parental";
import { lineKey, useHiddenGroupsVersion } from "../../core/stores/hiddenGroups";
import { useRemindersVersion } from "../../core/stores/reminders";
import { toast } from "../../core/stores/toasts";
import type { XtreamSession } from "../../core/xtream";
import { attributeSelector } from "../../platform/attributeSelector";
import { useBackHandler } from "../../platform/backHandlers";
import { keyOf } from "../../platform/keyOf";
import { focusFirst } from "../../platform/navigation";
import { isPlayerOpen } from "../../player/playerOpenState";
import { usePlayerHost } from "../../player/usePlayerHost";
import { Spinner } from "../../ui/shared/Spinner";
import { coloursInert } from "../common/useColourKeys";
import { useStableSession } from "../common/useStableSession";
import { GuideBody, type ScrollPlace } from "./GuideBody";
import { GuideEpg } from "./guideEpg";
import { FilterBar } from "./FilterBar";
import { ALL, PAGE_ROWS, channelsToShow, filterButtons, fmtTime, grownRows, windowStart, type GuideChannel } from "./guideModel";
import { programmeOf, toggleReminderAt } from "./reminderKey";
import { useGuideLists } from "./useGuideLists";

export interface GuideGridProps {
  session: XtreamSession;
  onBack: () => void;
}

/** Lets the layout settle before the first focus is placed. */
export const GUIDE_FOCUS_MS = 60;
/** The on-air mark follows the clock to the minute, without redrawing rows in between. */
const NOW_STEP_S = 60;

const nowSeconds = () => Date.now() / 1000;

/**
 * Where the focus goes back when the player closes: the same programme or
 * channel cell, found again by its attributes once the grid is drawn anew.
 */
export function returnSelector(el: Element | null): string | undefined {
  if (!el) return undefined;
  const sid = el.getAttribute("data-prog-sid");
  const start = el.getAttribute("data-prog-start");
  const key = el.getAttribute("data-prog-key");
  // The place alone could name another programme once the table changed.
  if (sid !== null && start !== null && key !== null) return attributeSelector("data-prog-key", key) + attributeSelector("data-prog-sid", sid) + attributeSelector("data-prog-start", start);
  const cell = el.getAttribute("data-guide-cell");
  if (cell !== null) return attributeSelector("data-guide-cell", cell);
  return undefined;
}

/** The TV guide of an Xtream line: filters, the time grid, reminders and live play. */
export function GuideGrid({ session, onBack }: GuideGridProps) {
  const { t } = useI18n();
  const stable = useStableSession(session);
  const key = lineKey({ kind: "xc", session: stable });
  const load = useGuideLists(stable);
  const lists = load.lists;
  const parental = useParental();
  const unlockedVersion = useUnlockedCategoriesVersion();
  const hiddenVersion = useHiddenGroupsVersion();
  const versiuneMemento = useRemindersVersion();
  const host = usePlayerHost();
  const openPlayer = host.open;

  const [filter, setFilter] = useState(ALL);
  const [shown, setShown] = useState(PAGE_ROWS);
  // Fixed for the grid's lifetime: a grid left open drifts from the clock.
  const [timelineStart] = useState(() => windowStart(nowSeconds()));
  const place = useRef<ScrollPlace>({ top: 0, left: 0 });

  const sessionNow = useRef(stable);
  sessionNow.current = stable;
  const [epg] = useState(() => new GuideEpg((sid) => Catalogue.epg(sessionNow.current, sid)));
  useEffect(() => {
    epg.open();
    return () => {
      epg.close();
      // Requests still waiting in the catalogue's limiter are given up.
      cancelQueuedEpg();
    };
  }, [epg]);

  const buttons = useMemo(
    () => (lists ? filterButtons(lists.categories, key, t) : []),
    // The parental state and the versions stand for what isBlocked and the hidden groups read.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [lists, key, parental, unlockedVersion, hiddenVersion, t],
  );
  const channels = useMemo(
    () => (lists ? channelsToShow(lists, filter, key) : []),
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [lists, filter, key, parental, unlockedVersion, hiddenVersion],
  );
  const count = Math.min(shown, channels.length);
  const total = useRef(channels.length);
  total.current = channels.length;

  const filterNow = useRef(filter);
  filterNow.current = filter;
  const chooseFilter = useCallback((next: string) => {
    if (next === filterNow.current) return;
    filterNow.current = next;
    // Another filter starts with the first page, at the top left.
    place.current = { top: 0, left: 0 };
    setFilter(next);
    setShown(PAGE_ROWS);
  }, []);

  const shownNow = useRef(shown);
  shownNow.current = shown;
  // Most focus moves leave the number unchanged: those ask for nothing, since
  // even an update that changes nothing may draw the grid again.
  const onNearEnd = useCallback((index: number) => {
    if (grownRows(shownNow.current, index, total.current) === shownNow.current) return;
    setShown((n) => grownRows(n, index, total.current));
  }, []);

  const onPlay = useCallback(
    (ch: GuideChannel) => {
      // Named as its cell shows it; reminders keep the panel's name.
      openPlayer({ live: true, url: ch.url, title: cleanName(ch.name) }, { focusSelector: returnSelector(document.activeElement) });
    },
    [openPlayer],
  );

  useBackHandler(() => {
    onBack();
    return true;
  });

  // Green sets or removes the focused programme's reminder. The player (where
  // green picks the audio track) and dialogs keep it while they are open.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (keyOf(e) !== "green" || coloursInert(isPlayerOpen())) return;
      const programme = programmeOf(document.activeElement);
      if (!programme) return;
      e.preventDefault();
      const notice = toggleReminderAt(programme, nowSeconds());
      toast(t(notice.key, notice.params), notice.kind);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [t]);

  const playerOpen = host.isOpen;
  const loading = load.loading;
  useEffect(() => {
    if (loading || playerOpen) return;
    const timer = setTimeout(focusFirst, GUIDE_FOCUS_MS);
    return () => clearTimeout(timer);
  }, [loading, playerOpen, filter]);

  // The player replaces the grid's drawing; the grid's state lives on.
  if (host.view) return host.view;

  const nowSec = Math.floor(nowSeconds() / NOW_STEP_S) * NOW_STEP_S;
  let body;
  if (loading) {
    body = (
      <div className="fill center">
        <Spinner />
      </div>
    );
  } else if (!lists) {
    body = (
      <div className="fill center col gap" role="alert">
        <div className="danger" data-error="">
          {t(load.errorKey ?? "err_no_connection")}
        </div>
        <button type="button" className="btn" data-sn="" data-sn-autofocus="" onClick={() => onBack()}>
          {"‹ " + t("back")}
        </button>
      </div>
    );
  } else {
    body = (
      <>
        <FilterBar buttons={buttons} filter={filter} onChoose={chooseFilter} />
        <GuideBody
          key={filter}
          channels={channels}
          count={count}
          epg={epg}
          timelineStart={timelineStart}
          nowSec={nowSec}
          versiuneMemento={versiuneMemento}
          onPlay={onPlay}
          onNearEnd={onNearEnd}
          fmtTime={fmtTime}
          place={place}
        />
      </>
    );
  }

  return (
    <div className="screen" data-route="epg" data-filter={filter}>
      <div className="topbar">
        <div className="row gap">
          <button type="button" className="btn" data-sn="" onClick={() => onBack()}>
            {"‹ " + t("back")}
          </button>
          <span className="title">{t("tile_epg")}</span>
        </div>
        <span className="row gap-s muted" style={{ fontSize: "0.7rem" }}>
          <span style={{ color: "#34d399" }}>●</span>
          <span>{t("reminder_hint")}</span>
        </span>
      </div>
      {body}
    </div>
  );
}
