// A column of fixed-height rows that draws only the rows near its view, so a
// line with thousands of archive channels, or a channel with a week of
// programmes, gives spatial navigation a screenful to measure.
import { useRef, type ReactNode } from "react";
import { rowRange, useViewport } from "../common/scrollWindow";

/** Rows drawn beyond each edge of the view. */
const OVERSCAN = 3;
const FALLBACK_VIEW = { top: 0, width: 600, height: 800 };

export interface ArchiveColumnProps {
  count: number;
  rowHeight: number;
  /** Drawn wherever the view is (the selected row, which takes the first focus); -1 for none. */
  anchor: number;
  renderRow: (index: number) => ReactNode;
  /** What a row stays when the list changes (rows added above keep their elements, and the focus); the index when absent. */
  rowKey?: (index: number) => string | number;
  role: string;
  label: string;
  name: string;
}

export function ArchiveColumn({ count, rowHeight, anchor, renderRow, rowKey, role, label, name }: ArchiveColumnProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const [view] = useViewport(scroller, FALLBACK_VIEW);
  const { start, end } = rowRange(view, rowHeight, count, OVERSCAN);
  const rows: ReactNode[] = [];
  const place = (i: number) =>
    rows.push(
      <div key={rowKey ? rowKey(i) : i} style={{ position: "absolute", top: i * rowHeight, left: 0, right: 0, height: rowHeight }}>
        {renderRow(i)}
      </div>,
    );
  for (let i = start; i < end; i++) place(i);
  if (anchor >= 0 && anchor < count && (anchor < start || anchor >= end)) place(anchor);
  return (
    <div ref={scroller} className="fill" data-list={name} style={{ overflowY: "auto", overflowX: "hidden" }}>
      <div role={role} aria-label={label} style={{ position: "relative", height: count * rowHeight }}>
        {rows}
      </div>
    </div>
  );
}
