import { memo, useCallback, type Ref } from "react";
import { useI18n } from "../../core/i18n";
import { ChannelLogo } from "../../ui/shared/ChannelLogo";
import { EmptyState } from "../../ui/shared/EmptyState";
import type { LiveChannel } from "./channels";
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
  selected: boolean;
  onFocusRow: (index: number) => void;
  onOpen: (index: number) => void;
}

const ChannelRow = memo(function ChannelRow({ channel, index, top, selected, onFocusRow, onOpen }: ChannelRowProps) {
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
  selected: number;
  /** Whether all ids of the list are distinct (rows are then keyed by id alone). */
  uniqueIds: boolean;
  onFocusRow: (index: number) => void;
  onOpen: (index: number) => void;
  handle?: Ref<WindowedListHandle>;
}

/** The channels of the current group, drawn only near the view. */
export function ChannelColumn({ list, shown, selected, uniqueIds, onFocusRow, onOpen, handle }: ChannelColumnProps) {
  const { t } = useI18n();
  const count = Math.min(shown, list.length);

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
          selected={i === selected}
          onFocusRow={onFocusRow}
          onOpen={onOpen}
        />
      );
    },
    [list, selected, uniqueIds, onFocusRow, onOpen],
  );

  if (list.length === 0) {
    return (
      <div className="fill center" role="listbox" aria-label={t("a11y_channels")} data-list="channels">
        <EmptyState title={t("no_channels")} hint={t("empty_group_hint")} />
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
    <WindowedList
      handle={handle}
      name="channels"
      role="listbox"
      label={t("a11y_channels")}
      className="fill"
      count={count}
      rowHeight={CHANNEL_ROW_PX}
      anchor={selected < count ? selected : -1}
      renderRow={renderRow}
      footer={more}
      footerHeight={more ? MORE_LINE_PX : 0}
    />
  );
}
