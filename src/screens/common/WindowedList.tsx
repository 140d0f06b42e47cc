// A list that draws only the rows near its view. Spatial navigation measures
// every marked element on each key press, so a column of 200,000 channels
// must not put 200,000 rows in the page: rows have one fixed height, the
// scroll box has the height of them all, and only the rows around the
// scroll position (plus the anchor row and its neighbours, so the focused
// row and the row a key moves to always exist) are drawn.
import { memo, useCallback, useEffect, useImperativeHandle, useLayoutEffect, useRef, useState, type ReactNode, type Ref } from "react";
import { ROW_LIST_ATTRIBUTE } from "../../platform/navigation";

/**
 * Rows drawn beyond each edge of the view, so a scroll step or a key finds
 * them there. Few: navigation measures every drawn row on each key.
 */
export const OVERSCAN_ROWS = 4;
/** Rows kept around the anchor, whatever the scroll position. */
export const ANCHOR_REACH = 1;

export interface WindowedListHandle {
  /** Scrolls the least that shows row `index` whole. */
  reveal(index: number): void;
}

export interface WindowedListProps {
  count: number;
  rowHeight: number;
  /** The row that must stay drawn (the focused or selected one); -1 for none. */
  anchor: number;
  renderRow: (index: number, top: number) => ReactNode;
  /** Drawn under the last row, inside the scroll box. */
  footer?: ReactNode;
  footerHeight?: number;
  handle?: Ref<WindowedListHandle>;
  role?: string;
  label?: string;
  className?: string;
  /** Named in a data attribute, for tests and the benchmark. */
  name?: string;
}

export interface RowRange {
  start: number;
  end: number;
}

/** The rows in view at a scroll position. */
export function viewRows(scrollTop: number, viewHeight: number, rowHeight: number, count: number): RowRange {
  const top = Math.max(0, scrollTop);
  const start = Math.min(count, Math.floor(top / rowHeight));
  const end = Math.min(count, Math.ceil((top + Math.max(viewHeight, rowHeight)) / rowHeight));
  return { start, end };
}

/** The rows to draw for a view: those in it and OVERSCAN_ROWS on each side. */
export function rowsAround(view: RowRange, count: number): RowRange {
  return { start: Math.max(0, view.start - OVERSCAN_ROWS), end: Math.min(count, view.end + OVERSCAN_ROWS) };
}

/** Rows that must be left beyond each edge of the view before more are drawn. */
const SPARE_ROWS = OVERSCAN_ROWS / 2;

/**
 * Whether the drawn rows still cover the view with a few to spare; a scroll
 * inside them draws nothing new, so most key presses render no rows.
 */
export function covers(drawn: RowRange, view: RowRange, count: number): boolean {
  return drawn.start <= Math.max(0, view.start - SPARE_ROWS) && drawn.end >= Math.min(count, view.end + SPARE_ROWS);
}

/** The scroll position that shows row `index` whole with the least movement. */
export function nearestScroll(index: number, rowHeight: number, scrollTop: number, viewHeight: number): number {
  const top = index * rowHeight;
  if (top < scrollTop) return top;
  const bottom = top + rowHeight;
  if (bottom > scrollTop + viewHeight) return Math.max(0, bottom - viewHeight);
  return scrollTop;
}

function WindowedListInner({ count, rowHeight, anchor, renderRow, footer, footerHeight = 0, handle, role, label, className, name }: WindowedListProps) {
  const box = useRef<HTMLDivElement>(null);
  const [drawn, setDrawn] = useState<RowRange>(() => ({ start: 0, end: Math.min(count, 2 * OVERSCAN_ROWS) }));
  const asked = useRef(drawn);

  const measureView = useCallback(() => {
    const el = box.current;
    if (!el) return;
    const view = viewRows(el.scrollTop, el.clientHeight, rowHeight, count);
    // Judged against the range last asked for, not in a state updater: an
    // update that keeps the state still renders the list once when it comes
    // right after one that changed it (the scroll event after a reveal).
    const last = asked.current;
    if (last.end <= count && covers(last, view, count)) return;
    asked.current = rowsAround(view, count);
    setDrawn(asked.current);
  }, [rowHeight, count]);

  const reveal = useCallback(
    (index: number) => {
      const el = box.current;
      if (!el || index < 0) return;
      const next = nearestScroll(index, rowHeight, el.scrollTop, el.clientHeight);
      if (next !== el.scrollTop) el.scrollTop = next;
      measureView();
    },
    [rowHeight, measureView],
  );

  useImperativeHandle(handle, () => ({ reveal }), [reveal]);

  // The first range needs the box's height; a changed count may leave the
  // drawn range past the end.
  useLayoutEffect(measureView, [measureView]);

  useEffect(() => {
    window.addEventListener("resize", measureView);
    return () => window.removeEventListener("resize", measureView);
  }, [measureView]);

  // Focus moved onto a row by a key or the pointer: the list scrolls it into
  // view at the nearest edge, so stepping down moves the rows one at a time
  // (a pointer's focus() scrolls its own way: Chromium centres the row).
  // Navigation leaves the scrolling of these rows to the list.
  const onFocus = (e: React.FocusEvent<HTMLDivElement>) => {
    const index = Number((e.target as HTMLElement).getAttribute("data-index"));
    if (Number.isInteger(index)) reveal(index);
  };

  const rows: ReactNode[] = [];
  const start = Math.min(drawn.start, count);
  const end = Math.min(drawn.end, count);
  for (let i = start; i < end; i++) rows.push(renderRow(i, i * rowHeight));
  // The anchor and its neighbours, when the scroll position left them out.
  for (let i = Math.max(0, anchor - ANCHOR_REACH); i <= Math.min(count - 1, anchor + ANCHOR_REACH); i++) {
    if (anchor >= 0 && (i < start || i >= end)) rows.push(renderRow(i, i * rowHeight));
  }

  return (
    <div
      ref={box}
      className={className}
      role={role}
      aria-label={label}
      data-list={name}
      // Lets navigation step between rows by index instead of measuring the page.
      {...{ [ROW_LIST_ATTRIBUTE]: rowHeight }}
      onScroll={measureView}
      onFocus={onFocus}
      // Its size comes from the column, never from the rows: a change inside
      // (a row drawn, a row focused) lays out nothing outside it.
      style={{ position: "relative", overflowY: "auto", overflowX: "hidden", contain: "strict" }}
    >
      <div style={{ position: "relative", height: count * rowHeight + footerHeight }}>
        {rows}
        {footer ? <div style={{ position: "absolute", left: 0, right: 0, top: count * rowHeight, height: footerHeight }}>{footer}</div> : null}
      </div>
    </div>
  );
}

export const WindowedList = memo(WindowedListInner);
