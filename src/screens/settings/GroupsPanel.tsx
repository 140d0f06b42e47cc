import { memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { DeviceState } from "../../core/device/deviceController";
import { currentLanguage, translate, useI18n } from "../../core/i18n";
import { PinDialog, useParental, verifyPin } from "../../core/parental";
import { hiddenGroups, lineKey, showAllGroups, toggleHiddenGroup, useHiddenGroupsVersion } from "../../core/stores/hiddenGroups";
import { toast } from "../../core/stores/toasts";
import type { XtreamSession } from "../../core/xtream";
import { Spinner } from "../../ui/shared/Spinner";
import { rowRange, useViewport } from "../common/scrollWindow";
import { useStableSession } from "../common/useStableSession";
import { refocusRow } from "./focusRow";
import { anyProtected, groupRowAction, showAllAction, type GroupEntry, type PinRequest } from "./groups";
import { SettingsHint, SettingsRow, SettingsSection } from "./SettingsRow";
import { ShowAllDialog } from "./ShowAllDialog";
import { useGroups } from "./useGroups";

export interface GroupsPanelProps {
  device: DeviceState;
}

/** One group row and the gap under it; fixed, so only the rows in view are drawn. */
export const GROUP_ROW_PX = 58;
/** Rows drawn beyond each edge of the view, so an arrow key finds its neighbour drawn. */
const OVERSCAN = 4;
const LIST_HEIGHT_PX = 600;
const FALLBACK_VIEW = { top: 0, width: 900, height: LIST_HEIGHT_PX };
const SHOW_ALL_ROW = "showAll";

export const groupRowId = (id: string) => "group:" + id;

/** Hide and show the live groups of the current line; Xtream lines only. */
export function GroupsPanel({ device }: GroupsPanelProps) {
  const { t } = useI18n();
  const line = device.line;
  if (!line || line.kind !== "xc") {
    return (
      <SettingsSection title={t("settings_groups")}>
        <div className="muted" style={{ padding: "0 18px" }}>
          {t("groups_xc_only")}
        </div>
      </SettingsSection>
    );
  }
  return <XtreamGroups key={lineKey(line)} session={line.session} lineKeyText={lineKey(line)} />;
}

interface GroupRowProps {
  entry: GroupEntry;
  hidden: boolean;
  top: number;
  hiddenText: string;
  visibleText: string;
  onRow: (entry: GroupEntry) => void;
}

const GroupRow = memo(function GroupRow({ entry, hidden, top, hiddenText, visibleText, onRow }: GroupRowProps) {
  const label = (hidden && entry.adult ? "🔒 " : "") + entry.name;
  const value = hidden ? hiddenText : visibleText;
  return (
    <button
      type="button"
      className="btn"
      data-sn=""
      data-settings-row={groupRowId(entry.id)}
      aria-label={`${label}: ${value}`}
      onClick={() => onRow(entry)}
      style={{
        position: "absolute",
        top,
        left: 0,
        right: 0,
        height: GROUP_ROW_PX - 8,
        display: "flex",
        alignItems: "center",
        gap: 12,
        padding: "0 18px",
        borderRadius: 12,
        fontSize: "0.85rem",
        textAlign: "left",
      }}
    >
      {entry.tag ? <span className="cat-tag">{entry.tag}</span> : null}
      <span className="fill" style={{ overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
        {label}
      </span>
      <span style={{ fontWeight: 700, color: hidden ? "var(--danger)" : "var(--green)" }}>{value}</span>
    </button>
  );
});

function XtreamGroups({ session, lineKeyText }: { session: XtreamSession; lineKeyText: string }) {
  const { t } = useI18n();
  const stable = useStableSession(session);
  const { rows, loading, error } = useGroups(stable);
  // Redrawn when the hidden groups or the parental state change.
  useParental();
  useHiddenGroupsVersion();
  const hidden = hiddenGroups(lineKeyText);
  const hiddenSet = useMemo(() => new Set(hidden), [hidden]);
  const [pin, setPin] = useState<PinRequest>(null);
  const [confirm, setConfirm] = useState(false);
  // The row that opened the dialog gets the focus back when it closes.
  const opener = useRef(SHOW_ALL_ROW);
  const cancelRefocus = useRef<() => void>(() => undefined);
  useEffect(() => () => cancelRefocus.current(), []);

  const scroller = useRef<HTMLDivElement>(null);
  const [view] = useViewport(scroller, FALLBACK_VIEW);
  const entries = rows?.entries ?? [];
  const { start, end } = rowRange(view, GROUP_ROW_PX, entries.length, OVERSCAN);

  const closeDialog = useCallback(() => {
    setPin(null);
    setConfirm(false);
    cancelRefocus.current();
    cancelRefocus.current = refocusRow(opener.current);
  }, []);

  const showAll = useCallback(() => {
    showAllGroups(lineKeyText);
    toast(translate(currentLanguage(), "groups_show_all"), "success");
  }, [lineKeyText]);

  const onRow = useCallback(
    (entry: GroupEntry) => {
      opener.current = groupRowId(entry.id);
      if (groupRowAction(entry, hiddenGroups(lineKeyText).includes(entry.id)) === "pin") setPin({ fel: "una", id: entry.id });
      else toggleHiddenGroup(lineKeyText, entry.id);
    },
    [lineKeyText],
  );

  const onShowAll = () => {
    if (!rows) return;
    opener.current = SHOW_ALL_ROW;
    if (showAllAction(hidden, rows.byId) === "pin") setPin({ fel: "tot" });
    else setConfirm(true);
  };

  const onPinRight = () => {
    const request = pin;
    closeDialog();
    if (request?.fel === "tot") {
      showAll();
    } else if (request?.fel === "una") {
      toggleHiddenGroup(lineKeyText, request.id);
      toast(translate(currentLanguage(), "groups_visible"), "success");
    }
  };

  let body;
  if (loading) {
    body = (
      <div className="center" style={{ padding: 24 }}>
        <Spinner />
      </div>
    );
  } else if (error !== "" || !rows) {
    body = (
      <div role="alert" className="danger" style={{ padding: "0 18px" }}>
        {error}
      </div>
    );
  } else {
    const hiddenText = t("groups_hidden");
    const visibleText = t("groups_visible");
    const drawn = [];
    for (let i = start; i < end; i++) {
      const e = entries[i];
      drawn.push(<GroupRow key={i} entry={e} hidden={hiddenSet.has(e.id)} top={i * GROUP_ROW_PX} hiddenText={hiddenText} visibleText={visibleText} onRow={onRow} />);
    }
    body = (
      <>
        {hidden.length > 0 ? (
          <SettingsRow
            rowId={SHOW_ALL_ROW}
            label={t("groups_show_all")}
            value={(anyProtected(hidden, rows.byId) ? "🔒 " : "") + hidden.length}
            onClick={onShowAll}
          />
        ) : null}
        <div ref={scroller} data-groups-list="" style={{ position: "relative", height: LIST_HEIGHT_PX, maxHeight: "62vh", overflowY: "auto", overflowX: "hidden" }}>
          <div style={{ position: "relative", height: entries.length * GROUP_ROW_PX }}>{drawn}</div>
        </div>
      </>
    );
  }

  return (
    <SettingsSection title={t("settings_groups")}>
      <SettingsHint>{t("groups_hint")}</SettingsHint>
      {body}
      {pin ? <PinDialog title={t("groups_unhide_pin")} verify={verifyPin} onSuccess={onPinRight} onCancel={closeDialog} /> : null}
      {confirm ? (
        <ShowAllDialog
          n={hidden.length}
          onDa={() => {
            closeDialog();
            showAll();
          }}
          onNu={closeDialog}
        />
      ) : null}
    </SettingsSection>
  );
}
