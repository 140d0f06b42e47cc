import { memo, useCallback, useRef, type Ref } from "react";
import { useI18n } from "../../core/i18n";
import { ChannelLogo } from "../../ui/shared/ChannelLogo";
import { EmptyState } from "../../ui/shared/EmptyState";
import type { LiveChannel } from "./channels";
import { useIsSelected, type LiveSelection } from "./liveSelection";
import { useSelectionAnchor } from "./useSelectionAnchor";
import { WindowedList, type WindowedListHandle } from "../common/WindowedList";

/** Height of one channel row, fixed so the list can be windowed. */
export const CHANNEL_ROW_PX = 62;
const MORE_LINE_PX = 48;
const LOGO_PX = 34;
const LOGO_STYLE = { marginRight: 12, fontSize: "0.55rem" };

interface ChannelRowProps {
  channel: LiveChannel;
  index: number;
  top: number;
  list: readonly LiveChannel[];
  selection: LiveSelection;
  onFocusRow: (index: number) => void;
  onOpen: (index: number) => void;
}

const ChannelRow = memo(function ChannelRow({ channel, index, top, list, selection, onFocusRow, onOpen }: ChannelRowProps) {
  const selected = useIsSelected(selection, list, index);
  const position = index + 1;
  return (
    <div
      role="option"
      aria-selected={selected}
      aria-label={`${position}. ${channel.label}`}
      tabIndex={-1}
      data-sn=""
      data-ch={channel.id}
      data-index={index}
      className="row"
      onFocus={() => onFocusRow(index)}
      onClick={() => onOpen(index)}
      style={{
        position: "absolute",
        left: 0,
        right: 0,
        top,
        height: CHANNEL_ROW_PX - 6,
        // A row's box is fixed: restyling it (selection, focus ring) touches no other row.
        contain: "strict",
        padding: "0 12px",
        borderRadius: 10,
        outline: selected ? "2px solid var(--green)" : undefined,
        outlineOffset: -2,
        fontSize: "0.8rem",
        cursor: "pointer",
      }}
    >
      <span className="muted mono" style={{ width: 64, flexShrink: 0, fontSize: "0.7rem" }}>
        {position}
      </span>
      <ChannelLogo src={channel.logo} size={LOGO_PX} style={LOGO_STYLE} />
      <span className="fill" style={{ overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
        {channel.label}
      </span>
    </div>
  );
});

export interface ChannelColumnProps {
  list: readonly LiveChannel[];
  /** Rows offered: the page of the list that may take the focus. */
  shown: number;
  selection: LiveSelection;
  /** Its width among the screen's columns. */
  width: string;
  /** Whether all ids of the list are distinct (rows are then keyed by id alone). */
  uniqueIds: boolean;
  onFocusRow: (index: number) => void;
  onOpen: (index: number) => void;
  handle?: Ref<WindowedListHandle>;
}

/** The channels of the current group, drawn only near the view; each row follows the selection on its own. */
export function ChannelColumn({ list, shown, selection, width, uniqueIds, onFocusRow, onOpen, handle }: ChannelColumnProps) {
  const { t } = useI18n();
  const count = Math.min(shown, list.length);
  const column = useRef<HTMLDivElement>(null);
  const { anchor, onScrollCapture, onFocus } = useSelectionAnchor(selection, list, count, CHANNEL_ROW_PX, column);

  const renderRow = useCallback(
    (i: number, top: number) => {
      const ch = list[i];
      // Keyed by id, so a reload that moves a channel keeps its row (and the
      // focus on it); a list with an id twice needs the position as well.
      return (
        <ChannelRow
          key={uniqueIds ? ch.id : `${ch.id}#${i}`}
          channel={ch}
          index={i}
          top={top}
          list={list}
          selection={selection}
          onFocusRow={onFocusRow}
          onOpen={onOpen}
        />
      );
    },
    [list, selection, uniqueIds, onFocusRow, onOpen],
  );

  if (list.length === 0) {
    return (
      <div className="col" style={{ width }}>
        <div className="fill center" role="listbox" aria-label={t("a11y_channels")} data-list="channels">
          <EmptyState title={t("no_channels")} hint={t("empty_group_hint")} />
        </div>
      </div>
    );
  }

  const more =
    count < list.length ? (
      <div className="muted center" data-more="" style={{ height: MORE_LINE_PX, fontSize: "0.7rem" }}>
        {t("scroll_more", { shown: count, total: list.length })}
      </div>
    ) : undefined;

  return (
    <div ref={column} className="col" style={{ width }} onScrollCapture={onScrollCapture} onFocus={onFocus}>
      <WindowedList
        handle={handle}
        name="channels"
        role="listbox"
        label={t("a11y_channels")}
        className="fill"
        count={count}
        rowHeight={CHANNEL_ROW_PX}
        anchor={anchor}
        renderRow={renderRow}
        footer={more}
        footerHeight={more ? MORE_LINE_PX : 0}
      />
    </div>
  );
}
