import { memo, useCallback, useEffect, useMemo, useState } from "react";
import { Catalogue } from "../../core/catalogue";
import type { Line } from "../../core/device/lines";
import { useI18n } from "../../core/i18n";
import { useParental, useUnlockedCategoriesVersion } from "../../core/parental";
import { lineKey } from "../../core/stores/hiddenGroups";
import { previewDelayMs, usePrefs } from "../../core/stores/playbackPrefs";
import type { PanelErrorKey, XtreamSession } from "../../core/xtream";
import { attributeSelector } from "../../platform/attributeSelector";
import { useBackHandler } from "../../platform/backHandlers";
import { focusFirst } from "../../platform/navigation";
import { usePlayerHost } from "../../player/usePlayerHost";
import { cleanName } from "../../core/names";
import { ChannelLogo } from "../../ui/shared/ChannelLogo";
import { Spinner } from "../../ui/shared/Spinner";
import { useStableSession } from "../common/useStableSession";
import { ArchiveColumn } from "./ArchiveColumn";
import { dateText, replayable, replayUrl, visibleArchive, type ArchiveChannel, type ReplayProgramme } from "./archive";
import { useArchiveChannels } from "./useArchiveChannels";
import { useReplayTable } from "./replayTables";

export interface CatchUpScreenProps {
  line: Line;
  onBack: () => void;
}

/** Lets the layout settle before the first focus is placed. */
export const CATCHUP_FOCUS_MS = 50;
const CHANNEL_ROW_PX = 52;
const PROGRAMME_ROW_PX = 64;
const LOGO_PX = 30;
const LOGO_STYLE = { marginRight: 12, fontSize: "0.45rem" };
/** Replayable programmes are worked out again as the clock passes programme starts. */
const NOW_STEP_S = 60;

interface ChannelRowProps {
  ch: ArchiveChannel;
  selected: boolean;
  autofocus: boolean;
  onSelect: (sid: number) => void;
}

const ChannelRow = memo(function ChannelRow({ ch, selected, autofocus, onSelect }: ChannelRowProps) {
  const shownName = cleanName(ch.name);
  return (
    <div
      role="option"
      aria-selected={selected}
      aria-label={shownName}
      tabIndex={-1}
      data-sn=""
      data-sn-autofocus={autofocus ? "" : undefined}
      data-sid={ch.sid}
      className="row"
      onFocus={() => onSelect(ch.sid)}
      onClick={() => onSelect(ch.sid)}
      style={{
        height: CHANNEL_ROW_PX - 4,
        margin: "2px 0",
        padding: "0 12px",
        borderRadius: 10,
        cursor: "pointer",
        fontSize: "0.75rem",
        background: selected ? "var(--panel-2)" : "transparent",
        color: selected ? "var(--green)" : "var(--text)",
      }}
    >
      <ChannelLogo src={ch.logo} size={LOGO_PX} style={LOGO_STYLE} />
      <span className="fill" style={{ overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
        {shownName}
      </span>
    </div>
  );
});

interface ProgrammeRowProps {
  p: ReplayProgramme;
  /** Tells the row apart from every other of the table, also from one that starts at the same time. */
  rowKey: string;
  date: string;
  onPlay: (p: ReplayProgramme, rowKey: string) => void;
}

const ProgrammeRow = memo(function ProgrammeRow({ p, rowKey, date, onPlay }: ProgrammeRowProps) {
  return (
    <button
      type="button"
      data-sn=""
      data-replay={p.start}
      data-replay-key={rowKey}
      aria-label={`${p.title}, ${date}`}
      onClick={() => onPlay(p, rowKey)}
      style={{
        display: "block",
        width: "100%",
        height: PROGRAMME_ROW_PX - 6,
        margin: "3px 0",
        padding: "6px 14px",
        borderRadius: 10,
        border: "1px solid var(--line)",
        background: "var(--panel)",
        color: "var(--text)",
        font: "inherit",
        textAlign: "left",
        cursor: "pointer",
      }}
    >
      <div style={{ fontSize: "0.75rem", whiteSpace: "nowrap", overflow: "hidden", textOverflow: "ellipsis" }}>{"▶ " + p.title}</div>
      <div className="mono muted" style={{ fontSize: "0.55rem" }}>
        {date}
      </div>
    </button>
  );
});

function ErrorHint({ errorKey }: { errorKey: PanelErrorKey | null }) {
  const { t } = useI18n();
  if (!errorKey) return null;
  return (
    <div className="danger" role="alert" data-error-hint={errorKey} style={{ fontSize: "0.7rem", lineHeight: 1.4, maxWidth: 640, textAlign: "center" }}>
      {t(errorKey)}
    </div>
  );
}

/** The catch-up screen: a line's archive channels, and the past programmes of the selected one. */
export function CatchUpScreen(props: CatchUpScreenProps) {
  return <CatchUpBody key={lineKey(props.line)} {...props} />;
}

function CatchUpBody({ line, onBack }: CatchUpScreenProps) {
  const { t, locale } = useI18n();
  const session = useStableSession(line.kind === "xc" ? line.session : NO_SESSION);
  const xc = line.kind === "xc" ? session : null;
  const load = useArchiveChannels(line, xc);
  const parental = useParental();
  const unlockedVersion = useUnlockedCategoriesVersion();
  const prefs = usePrefs();
  const host = usePlayerHost();
  const openPlayer = host.open;

  const visible = useMemo(
    () => visibleArchive(load.channels, parental.enabled),
    // The version stands for the categories unlocked in this run, which isBlocked reads.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [load.channels, parental, unlockedVersion],
  );

  // The selection is a channel, not a row: it stays across a reload while
  // the channel is still listed, and is gone once the channel is not.
  const [selectedSid, setSelectedSid] = useState<number | null>(null);
  const selectedIndex = selectedSid === null ? -1 : visible.findIndex((ch) => ch.sid === selectedSid);
  const selected = selectedIndex >= 0 ? visible[selectedIndex] : null;
  useEffect(() => {
    if (selectedSid !== null && selectedIndex < 0 && !load.loading) setSelectedSid(null);
  }, [selectedSid, selectedIndex, load.loading]);

  // A table the cache holds from the guide or an earlier visit may predate
  // the programmes that aired since: the newest is waited for.
  const fetchTable = useCallback((sid: number) => Catalogue.epg(session, sid, { fresh: true }), [session]);
  const [table, retry, refreshShown] = useReplayTable(fetchTable, xc && selected ? selected.sid : null, previewDelayMs(prefs));

  const nowSec = Math.floor(Date.now() / 1000 / NOW_STEP_S) * NOW_STEP_S;
  const programmes = useMemo(() => (table.phase === "ready" ? replayable(table.answer, nowSec) : []), [table, nowSec]);
  const dates = useMemo(() => programmes.map((p) => dateText(p.start, locale)), [programmes, locale]);
  const rowKeys = useMemo(() => programmeKeys(programmes), [programmes]);

  const onSelect = useCallback((sid: number) => setSelectedSid(sid), []);

  // The programme last opened in the player: its row is drawn wherever the
  // list was scrolled, so that the focus finds it when the player closes,
  // however far down it was.
  const [opened, setOpened] = useState<{ sid: number; rowKey: string } | null>(null);
  const openedIndex = opened && opened.sid === selected?.sid ? rowKeys.indexOf(opened.rowKey) : -1;

  const onPlay = useCallback(
    (p: ReplayProgramme, rowKey: string) => {
      if (!xc || !selected) return;
      const url = replayUrl(xc, selected.sid, p);
      // Token lines and programmes without a start text have no archive address.
      if (url === "") return;
      setOpened({ sid: selected.sid, rowKey });
      // A replay is on-demand video without resume: it is not added to the
      // continue list. The channel is named as its row shows it.
      openPlayer({ url, title: `${cleanName(selected.name)} · ${p.title}`, live: false }, { focusSelector: attributeSelector("data-replay-key", rowKey) });
    },
    [xc, selected, openPlayer],
  );

  useBackHandler(() => {
    onBack();
    return true;
  });

  const playerOpen = host.isOpen;
  // Back from a replay, which may have lasted longer than a table stays fresh.
  useEffect(() => {
    if (!playerOpen) refreshShown();
  }, [playerOpen, refreshShown]);

  const loading = load.loading;
  useEffect(() => {
    if (loading || playerOpen) return;
    const timer = setTimeout(focusFirst, CATCHUP_FOCUS_MS);
    return () => clearTimeout(timer);
  }, [loading, playerOpen, selectedSid]);

  const renderChannel = useCallback(
    (i: number) => {
      const ch = visible[i];
      const isSelected = i === selectedIndex;
      return <ChannelRow ch={ch} selected={isSelected} autofocus={selectedIndex >= 0 ? isSelected : i === 0} onSelect={onSelect} />;
    },
    [visible, selectedIndex, onSelect],
  );
  const renderProgramme = useCallback((i: number) => <ProgrammeRow p={programmes[i]} rowKey={rowKeys[i]} date={dates[i]} onPlay={onPlay} />, [programmes, rowKeys, dates, onPlay]);
  const programmeKey = useCallback((i: number) => rowKeys[i], [rowKeys]);

  // The player replaces the drawing; the selection and the programmes live on.
  if (host.view) return host.view;

  let body;
  if (loading) {
    body = (
      <div className="fill center">
        <Spinner />
      </div>
    );
  } else if (visible.length === 0) {
    body = (
      <div className="fill center col gap" data-no-archive="">
        <div className="muted">{t("no_archive")}</div>
        <ErrorHint errorKey={load.errorKey} />
        <button type="button" className="btn" data-sn="" data-sn-autofocus="" onClick={() => onBack()}>
          {t("back")}
        </button>
      </div>
    );
  } else {
    let right;
    if (!selected) right = <div className="fill center muted">{t("pick_program")}</div>;
    else if (table.phase === "loading") {
      right = (
        <div className="fill center">
          <Spinner />
        </div>
      );
    } else if (programmes.length === 0) {
      right = (
        <div className="fill center col gap" data-no-programmes="">
          <div className="muted">{t("no_archive")}</div>
          {table.phase === "error" ? (
            <>
              <ErrorHint errorKey={table.errorKey ?? null} />
              <button type="button" className="btn" data-sn="" onClick={retry}>
                {t("retry")}
              </button>
            </>
          ) : null}
        </div>
      );
    } else {
      right = (
        <ArchiveColumn
          name="programmes"
          role="list"
          label={t("a11y_archive_programs")}
          count={programmes.length}
          rowHeight={PROGRAMME_ROW_PX}
          anchor={openedIndex}
          renderRow={renderProgramme}
          rowKey={programmeKey}
        />
      );
    }
    body = (
      <div className="panes fill" style={{ marginTop: 12 }}>
        <div className="col" style={{ width: "34%" }}>
          <div className="muted" data-count={visible.length} style={{ fontSize: "0.7rem", padding: "0 12px 8px" }}>
            {`${t("catchup_channels")} (${visible.length})`}
          </div>
          {load.errorKey ? (
            <div style={{ padding: "0 12px 8px" }}>
              <ErrorHint errorKey={load.errorKey} />
            </div>
          ) : null}
          <ArchiveColumn
            name="archive-channels"
            role="listbox"
            label={t("catchup_channels")}
            count={visible.length}
            rowHeight={CHANNEL_ROW_PX}
            anchor={selectedIndex}
            renderRow={renderChannel}
          />
        </div>
        <div className="col fill" role="group" aria-label={t("a11y_archive_programs")} data-programmes={table.phase}>
          {right}
        </div>
      </div>
    );
  }

  return (
    <div className="screen" data-route="catchup" data-selected={selected?.sid ?? ""}>
      <div className="topbar">
        <div className="row gap">
          <button type="button" className="btn" data-sn="" onClick={() => onBack()}>
            {"‹ " + t("back")}
          </button>
          <span className="title">{t("tile_catchup")}</span>
        </div>
      </div>
      {body}
    </div>
  );
}

/**
 * One key per programme that stays with it when a newer table adds rows
 * above: its start, and for a second programme at the same start its rank.
 */
function programmeKeys(programmes: readonly ReplayProgramme[]): string[] {
  const seen = new Map<number, number>();
  return programmes.map((p) => {
    const rank = seen.get(p.start) ?? 0;
    seen.set(p.start, rank + 1);
    return rank === 0 ? String(p.start) : `${p.start}.${rank}`;
  });
}

// An M3U line has no session; the hooks still run, with nothing to ask.
const NO_SESSION: XtreamSession = { baseUrl: "", username: "", password: "" };
