// The time grid: a ruler on top and a channel column at the left that stay
// put while the lanes scroll both ways. Only the rows near the view are
// drawn, since spatial navigation measures every drawn block on each key and
// each row holds a dozen or more; the scroll box keeps the height of all
// rows offered, so the scroll bar and the row positions stay true.
import { memo, useCallback, useEffect, useLayoutEffect, useRef, useState, useSyncExternalStore, type MutableRefObject, type ReactElement } from "react";
import { useI18n } from "../../core/i18n";
import { rowRange } from "../common/scrollWindow";
import type { GuideEpg } from "./guideEpg";
import { CHANNEL_COL_PX, LANE_PX, ROW_PX, RULER_PX, rulerMarks, type GuideChannel } from "./guideModel";
import { GUIDE_X_VAR, GuideRow } from "./GuideRow";

/** Rows drawn beyond each edge of the view, so the row a key moves to exists. */
export const OVERSCAN_ROWS = 3;
/** The drawing is redone only when fewer rows than this are left beyond an edge. */
const SPARE_ROWS = 1;
/** The view's height before the first measure (a page without layout). */
const FALLBACK_VIEW_PX = 840;

export interface ScrollPlace {
  top: number;
  left: number;
}

export interface RowRange {
  start: number;
  end: number;
}

/** Rows whose band lies in a view of `height` px scrolled to `top`, with `overscan` more on each side. */
export function rowsFor(top: number, height: number, count: number, overscan: number): RowRange {
  return rowRange({ top, width: 0, height }, ROW_PX, count, overscan);
}

/** Whether the drawn rows still cover the view with rows to spare: most key presses then draw nothing new. */
export function stillCovers(drawn: RowRange, view: RowRange, count: number): boolean {
  return drawn.start <= Math.max(0, view.start - SPARE_ROWS) && drawn.end >= Math.min(count, view.end + SPARE_ROWS) && drawn.end <= count;
}

/** The scroll offset that shows [start, start + size) in a view of `view` px at `at`, moving the least. */
export function nearest(start: number, size: number, at: number, view: number): number {
  if (start < at || size >= view) return start;
  if (start + size > at + view) return start + size - view;
  return at;
}

interface RowSlotProps {
  ch: GuideChannel;
  index: number;
  epg: GuideEpg;
  timelineStart: number;
  nowSec: number;
  versiuneMemento: number;
  onPlay: (ch: GuideChannel) => void;
  onNearEnd: (index: number) => void;
  fmtTime: (sec: number) => string;
}

// Each row follows its own channel's table: an answer redraws that row alone.
const RowSlot = memo(function RowSlot({ ch, index, epg, ...rest }: RowSlotProps) {
  const subscribe = useCallback((listener: () => void) => epg.subscribe(ch.sid, listener), [epg, ch.sid]);
  const read = useCallback(() => epg.get(ch.sid), [epg, ch.sid]);
  const progs = useSyncExternalStore(subscribe, read, read);
  const ensureEpg = useCallback((sid: number, at: number) => epg.ensure(sid, at), [epg]);
  const releaseEpg = useCallback((sid: number, at: number) => epg.release(sid, at), [epg]);
  return <GuideRow ch={ch} index={index} top={index * ROW_PX} progs={progs} ensureEpg={ensureEpg} releaseEpg={releaseEpg} {...rest} />;
});

export interface GuideBodyProps {
  channels: readonly GuideChannel[];
  /** Rows offered: the first `count` channels. */
  count: number;
  epg: GuideEpg;
  timelineStart: number;
  nowSec: number;
  versiuneMemento: number;
  onPlay: (ch: GuideChannel) => void;
  onNearEnd: (index: number) => void;
  fmtTime: (sec: number) => string;
  /** Where the grid was scrolled to; kept by the owner across the player. */
  place: MutableRefObject<ScrollPlace>;
}

function GuideBodyInner({ channels, count, epg, timelineStart, nowSec, versiuneMemento, onPlay, onNearEnd, fmtTime, place }: GuideBodyProps) {
  const { t } = useI18n();
  const box = useRef<HTMLDivElement>(null);
  const rowsBox = useRef<HTMLDivElement>(null);
  const [drawn, setDrawn] = useState<RowRange>(() => rowsFor(place.current.top, FALLBACK_VIEW_PX - RULER_PX, count, OVERSCAN_ROWS));
  // The rows last asked for: a scroll they still cover asks for nothing,
  // since even an update that changes nothing may draw the grid again.
  const asked = useRef(drawn);
  // The row holding the focus, drawn wherever the view is (a pointer may
  // scroll it away); -1 for none. Read while drawing, never a reason to draw.
  const anchor = useRef(-1);
  // The box's size, read when it changes rather than on every key.
  const size = useRef({ width: 0, height: FALLBACK_VIEW_PX });

  /** Follows the scroll position `top`, `left` of the box: the cells' offset, the rows drawn, the order of table requests. */
  const follow = useCallback(
    (top: number, left: number) => {
      if (left !== place.current.left || !rowsBox.current?.style.getPropertyValue(GUIDE_X_VAR)) rowsBox.current?.style.setProperty(GUIDE_X_VAR, `${left}px`);
      place.current = { top, left };
      const height = size.current.height - RULER_PX;
      const view = rowsFor(top, height, count, 0);
      epg.setCentre(Math.floor((view.start + view.end) / 2));
      if (stillCovers(asked.current, view, count)) return;
      // Drawn at once: the next key looks for its row among the drawn ones.
      asked.current = rowsFor(top, height, count, OVERSCAN_ROWS);
      setDrawn(asked.current);
    },
    [count, epg, place],
  );

  const measure = useCallback(() => {
    const el = box.current;
    if (!el) return;
    size.current = { width: el.clientWidth, height: el.clientHeight || FALLBACK_VIEW_PX };
    follow(el.scrollTop, el.scrollLeft);
  }, [follow]);

  const onScroll = useCallback(() => {
    const el = box.current;
    if (el) follow(el.scrollTop, el.scrollLeft);
  }, [follow]);

  // Back from the player: the grid is where it was left.
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    el.scrollTop = place.current.top;
    el.scrollLeft = place.current.left;
    // Only on mount: later scrolls are the user's own.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useLayoutEffect(measure, [measure]);

  useEffect(() => {
    const el = box.current;
    if (!el || typeof ResizeObserver !== "function") return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [measure]);

  // The browser would centre a block it scrolls to; the grid moves the least
  // that shows it whole, below the ruler and beside the channel column.
  // Done before the browser's own scroll, which then finds nothing to do.
  const onFocus = (e: React.FocusEvent<HTMLDivElement>) => {
    const el = box.current;
    const target = e.target as HTMLElement;
    const row = target.closest<HTMLElement>("[data-row]");
    if (!el || !row) return;
    const index = Number(row.getAttribute("data-row"));
    if (!Number.isInteger(index)) return;
    anchor.current = index;
    // Worked out from the grid's own geometry: reading the layout here would
    // make the browser lay the page out again in the middle of the key.
    const { top: atTop, left: atLeft } = place.current;
    const top = nearest(index * ROW_PX, ROW_PX, atTop, size.current.height - RULER_PX);
    let left = atLeft;
    if (target.hasAttribute("data-prog-start")) {
      left = nearest(parseFloat(target.style.left) || 0, parseFloat(target.style.width) || 0, atLeft, size.current.width - CHANNEL_COL_PX);
    }
    if (top !== atTop) el.scrollTop = top;
    if (left !== atLeft) el.scrollLeft = left;
    if (top !== atTop || left !== atLeft) follow(top, left);
  };

  const start = Math.min(drawn.start, count);
  const end = Math.min(drawn.end, count);
  const rows: ReactElement[] = [];
  const draw = (i: number) =>
    rows.push(
      <RowSlot
        key={i}
        ch={channels[i]}
        index={i}
        epg={epg}
        timelineStart={timelineStart}
        nowSec={nowSec}
        versiuneMemento={versiuneMemento}
        onPlay={onPlay}
        onNearEnd={onNearEnd}
        fmtTime={fmtTime}
      />,
    );
  for (let i = start; i < end; i++) draw(i);
  // The focused row stays, wherever the view went, and so do its neighbours.
  const held = anchor.current < count ? anchor.current : -1;
  for (let i = Math.max(0, held - 1); held >= 0 && i <= Math.min(count - 1, held + 1); i++) if (i < start || i >= end) draw(i);

  return (
    <div
      ref={box}
      role="group"
      aria-label={t("a11y_guide")}
      data-guide=""
      data-rows={count}
      className="fill"
      onScroll={onScroll}
      onFocus={onFocus}
      style={{ position: "relative", overflow: "auto", scrollPaddingTop: RULER_PX, scrollPaddingLeft: CHANNEL_COL_PX }}
    >
      <div style={{ position: "sticky", top: 0, zIndex: 5, display: "flex", width: CHANNEL_COL_PX + LANE_PX, height: RULER_PX, background: "var(--bg)" }}>
        <div style={{ position: "sticky", left: 0, zIndex: 6, width: CHANNEL_COL_PX, flexShrink: 0, background: "var(--bg)" }} />
        <div style={{ position: "relative", width: LANE_PX, flexShrink: 0, borderBottom: "1px solid var(--line)" }}>
          {rulerMarks(timelineStart).map((m) => (
            <span key={m.left} className="mono muted" data-ruler={m.at} style={{ position: "absolute", left: m.left + 4, top: 4, fontSize: "0.5rem" }}>
              {fmtTime(m.at)}
            </span>
          ))}
        </div>
      </div>
      {count === 0 ? (
        <div className="muted" data-empty="" style={{ position: "sticky", left: 0, padding: 24 }}>
          {t("no_channels")}
        </div>
      ) : (
        <div ref={rowsBox} style={{ position: "relative", width: CHANNEL_COL_PX + LANE_PX, height: count * ROW_PX }}>
          {rows}
        </div>
      )}
    </div>
  );
}

export const GuideBody = memo(GuideBodyInner);
