import { memo, useEffect, type ReactElement } from "react";
import { useI18n } from "../../core/i18n";
import { cleanName } from "../../core/names";
import { hasReminder } from "../../core/stores/reminders";
import { ChannelLogo } from "../../ui/shared/ChannelLogo";
import { BLOCK_INSET_PX, CHANNEL_COL_PX, LANE_PX, ROW_PX, isOnAir, placeProgramme, type GuideChannel, type GuideProgramme } from "./guideModel";

const LOGO_PX = 30;
const LOGO_STYLE = { marginRight: 8, fontSize: "0.45rem" };
/** The programme now on air. */
export const ON_AIR_BACKGROUND = "rgba(52,211,153,0.22)";
// The channel cell stays above the blocks scrolling under it, the focused
// block included (the focus ring lifts it to 2).
const CELL_LAYER = 3;
/**
 * How far the grid is scrolled sideways, set on the rows' container: the
 * cells follow it to stay at the left. One variable instead of a sticky cell
 * per row, since every sticky element is a layer of its own that each frame
 * has to composite.
 */
export const GUIDE_X_VAR = "--guide-x";

/**
 * What tells a block apart from every other: its row and its place in the
 * row's table. The channel and the start do not, since panels list a channel
 * twice and two programmes may start together.
 */
export function progKey(row: number, position: number): string {
  return `${row}:${position}`;
}

export interface GuideRowProps {
  ch: GuideChannel;
  /** 0-based position in the channels shown. */
  index: number;
  /** Where the row sits in the grid's rows, in px. */
  top: number;
  /** The channel's programmes; absent while not loaded. */
  progs: readonly GuideProgramme[] | undefined;
  timelineStart: number;
  nowSec: number;
  /** Asked on every drawing of the row. */
  ensureEpg: (sid: number, index: number) => void;
  /** The row left the drawing. */
  releaseEpg?: (sid: number, index: number) => void;
  /** The reminders' version: a change redraws the marks. */
  versiuneMemento: number;
  onPlay: (ch: GuideChannel) => void;
  onNearEnd: (index: number) => void;
  fmtTime: (sec: number) => string;
}

function GuideRowInner({ ch, index, top, progs, timelineStart, nowSec, ensureEpg, releaseEpg, onPlay, onNearEnd, fmtTime }: GuideRowProps) {
  const { t } = useI18n();
  // Every drawing asks; the guide's table keeps it to one request per channel.
  useEffect(() => ensureEpg(ch.sid, index));
  useEffect(() => (releaseEpg ? () => releaseEpg(ch.sid, index) : undefined), [ch.sid, index, releaseEpg]);

  const position = index + 1;
  // Shown and spoken cleaned, as every list shows a channel; reminders keep the panel's name.
  const shownName = cleanName(ch.name);
  const blocks: ReactElement[] = [];
  if (progs) {
    for (let i = 0; i < progs.length; i++) {
      const p = progs[i];
      const at = placeProgramme(p, timelineStart);
      if (!at) continue;
      const title = p.title || "—";
      const onAir = isOnAir(p, nowSec);
      const from = fmtTime(p.start);
      const to = fmtTime(p.stop);
      blocks.push(
        <button
          key={i}
          type="button"
          data-sn=""
          data-prog-sid={ch.sid}
          data-prog-key={progKey(index, i)}
          data-prog-start={p.start}
          data-prog-stop={p.stop}
          data-prog-titlu={title}
          data-prog-canal={ch.name}
          aria-label={`${shownName}: ${t("a11y_program", { title, from, to })}`}
          onClick={() => onPlay(ch)}
          onFocus={() => onNearEnd(index)}
          className="guide-block"
          style={{
            position: "absolute",
            left: at.left,
            width: at.width,
            top: BLOCK_INSET_PX,
            height: ROW_PX - 2 * BLOCK_INSET_PX,
            padding: "4px 8px",
            border: "1px solid var(--line)",
            borderRadius: 8,
            background: onAir ? ON_AIR_BACKGROUND : "var(--panel)",
            color: "var(--text)",
            font: "inherit",
            textAlign: "left",
            overflow: "hidden",
            cursor: "pointer",
          }}
        >
          {/* The block clips its title: a clip of the title's own would be one more
              paint chunk per block, which every frame of a key press lays out again. */}
          <div style={{ fontSize: "0.62rem", fontWeight: onAir ? 700 : 400, whiteSpace: "nowrap" }}>
            {hasReminder(ch.sid, p.start) ? "⏰ " : ""}
            {title}
          </div>
          <div className="mono muted" style={{ fontSize: "0.5rem", whiteSpace: "nowrap" }}>
            {from} - {to}
          </div>
        </button>,
      );
    }
  }

  return (
    <div data-row={index} style={{ position: "absolute", left: 0, top, width: CHANNEL_COL_PX + LANE_PX, height: ROW_PX, borderBottom: "1px solid var(--line)" }}>
      <button
        type="button"
        data-sn=""
        data-guide-cell={index}
        aria-label={`${position}. ${shownName}`}
        onClick={() => onPlay(ch)}
        onFocus={() => onNearEnd(index)}
        className="row"
        style={{
          position: "absolute",
          left: `var(${GUIDE_X_VAR}, 0px)`,
          top: 0,
          zIndex: CELL_LAYER,
          width: CHANNEL_COL_PX,
          height: ROW_PX - 1,
          padding: "0 8px",
          border: "none",
          borderRight: "1px solid var(--line)",
          background: "var(--bg)",
          color: "var(--text)",
          font: "inherit",
          fontSize: "0.6rem",
          textAlign: "left",
          cursor: "pointer",
        }}
      >
        <span className="muted mono" style={{ width: 34, flexShrink: 0, fontSize: "0.5rem" }}>
          {position}
        </span>
        <ChannelLogo src={ch.logo} size={LOGO_PX} style={LOGO_STYLE} />
        <span className="fill" style={{ overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }}>
          {shownName}
        </span>
      </button>
      <div style={{ position: "absolute", left: CHANNEL_COL_PX, top: 0, width: LANE_PX, height: ROW_PX }}>
        {progs === undefined ? (
          <span className="muted" style={{ position: "absolute", left: 12, top: 16, opacity: 0.5 }}>
            …
          </span>
        ) : (
          blocks
        )}
      </div>
    </div>
  );
}

/** One channel of the guide: its cell and its programmes in the window. */
export const GuideRow = memo(GuideRowInner);
