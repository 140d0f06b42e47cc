import { memo, useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { DeviceState } from "../../core/device/deviceController";
import { currentLanguage, translate, useI18n } from "../../core/i18n";
import { PinDialog, useParental, verifyPin } from "../../core/parental";
import { hiddenGroups, lineKey, showAllGroups, toggleHiddenGroup, useHiddenGroupsVersion } from "../../core/stores/hiddenGroups";
import { toast } from "../../core/stores/toasts";
import type { XtreamSession } from "../../core/xtream";
import { Spinner } from "../../ui/shared/Spinner";
import { WindowedList } from "../common/WindowedList";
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
const LIST_HEIGHT_PX = 600;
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
  index: number;
  hidden: boolean;
  top: number;
  hiddenText: string;
  visibleText: string;
  onRow: (entry: GroupEntry) => void;
}

const GroupRow = memo(function GroupRow({ entry, index, hidden, top, hiddenText, visibleText, onRow }: GroupRowProps) {
  const label = (hidden && entry.adult ? "🔒 " : "") + entry.name;
  const value = hidden ? hiddenText : visibleText;
  return (
    <div
      role="button"
      tabIndex={-1}
      data-sn=""
      data-settings-row={groupRowId(entry.id)}
      data-index={index}
      aria-label={`${label}: ${value}`}
      className="row"
      onClick={() => onRow(entry)}
      style={{
        position: "absolute",
        top,
        left: 0,
        right: 0,
        height: GROUP_ROW_PX - 8,
        // A row's box is fixed: restyling it (the focus ring) touches no other row.
        contain: "strict",
        gap: 12,
        padding: "0 18px",
        borderRadius: 12,
        border: "1px solid var(--line)",
        background: "var(--panel)",
        fontSize: "0.85rem",
        cursor: "pointer",
      }}
    >
      {entry.tag ? <span className="cat-tag">{entry.tag}</span> : null}
      <span className="fill" style={{ overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
        {label}
      </span>
      <span style={{ fontWeight: 700, color: hidden ? "var(--danger)" : "var(--green)" }}>{value}</span>
    </div>
  );
});

function XtreamGroups({ session, lineKeyText }: { session: XtreamSession; lineKeyText: string }) {
  const { t } = useI18n();
  const stable = useStableSession(session);
  const { rows, loading, error } = useGroups(stable, t);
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

  const entries = rows?.entries ?? [];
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

  const hiddenText = t("groups_hidden");
  const visibleText = t("groups_visible");
  const renderRow = useCallback(
    (i: number, top: number) => {
      const e = entries[i];
      return <GroupRow key={i} entry={e} index={i} hidden={hiddenSet.has(e.id)} top={top} hiddenText={hiddenText} visibleText={visibleText} onRow={onRow} />;
    },
    [entries, hiddenSet, hiddenText, visibleText, onRow],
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
        <div className="col" style={{ height: LIST_HEIGHT_PX, maxHeight: "62vh" }}>
          <WindowedList
            name="settings-groups"
            className="fill"
            count={entries.length}
            rowHeight={GROUP_ROW_PX}
            anchor={-1}
            renderRow={renderRow}
          />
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
