import { memo, useCallback, useEffect, useRef } from "react";
import { useI18n } from "../../core/i18n";
import type { ChannelGroup } from "./selectors";
import { WindowedList, type WindowedListHandle } from "../common/WindowedList";

/** Height of one group row, fixed so the list can be windowed. */
export const GROUP_ROW_PX = 58;

interface GroupRowProps {
  group: ChannelGroup;
  index: number;
  top: number;
  current: boolean;
  countLabel: string;
  lockedLabel: string;
  onChoose: (group: ChannelGroup) => void;
}

const GroupRow = memo(function GroupRow({ group, index, top, current, countLabel, lockedLabel, onChoose }: GroupRowProps) {
  const label = `${group.label}, ${countLabel}${group.locked ? ", " + lockedLabel : ""}`;
  return (
    <div
      role="option"
      aria-selected={current}
      aria-label={label}
      tabIndex={-1}
      data-sn=""
      data-sn-autofocus={current ? "" : undefined}
      data-group={group.id}
      data-index={index}
      className="row"
      onClick={() => onChoose(group)}
      style={{
        position: "absolute",
        left: 0,
        right: 0,
        top,
        height: GROUP_ROW_PX - 6,
        // A row's box is fixed: restyling it (selection, focus ring) touches no other row.
        contain: "strict",
        padding: "0 14px",
        borderRadius: 10,
        borderLeft: current ? "4px solid var(--green)" : "4px solid transparent",
        background: current ? "var(--panel-2)" : undefined,
        color: current ? "var(--green)" : undefined,
        fontWeight: current ? 700 : 400,
        fontSize: "0.8rem",
        cursor: "pointer",
      }}
    >
      {group.tag ? <span className="cat-tag">{group.tag}</span> : null}
      <span className="fill" style={{ overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
        {group.locked ? "🔒 " : ""}
        {group.label}
      </span>
      <span className="muted mono" style={{ marginLeft: 8, fontSize: "0.7rem" }}>
        {group.count}
      </span>
    </div>
  );
});

export interface GroupColumnProps {
  groups: readonly ChannelGroup[];
  current: string;
  onChoose: (group: ChannelGroup) => void;
}

/** The group column: every group with its count, the current one marked. */
export const GroupColumn = memo(function GroupColumn({ groups, current, onChoose }: GroupColumnProps) {
  const { t } = useI18n();
  const list = useRef<WindowedListHandle>(null);
  const currentIndex = groups.findIndex((g) => g.id === current);
  const lockedLabel = t("a11y_locked");

  // The current group's row is where the focus first lands: keep it in view.
  useEffect(() => {
    list.current?.reveal(currentIndex);
  }, [currentIndex]);

  const renderRow = useCallback(
    (i: number, top: number) => {
      const g = groups[i];
      return (
        <GroupRow
          key={g.id}
          group={g}
          index={i}
          top={top}
          current={g.id === current}
          countLabel={t("a11y_n_channels", { n: g.count })}
          lockedLabel={lockedLabel}
          onChoose={onChoose}
        />
      );
    },
    [groups, current, t, lockedLabel, onChoose],
  );

  return (
    <WindowedList
      handle={list}
      name="groups"
      role="listbox"
      label={t("a11y_categories")}
      className="fill"
      count={groups.length}
      rowHeight={GROUP_ROW_PX}
      anchor={currentIndex}
      renderRow={renderRow}
    />
  );
});
