import { memo, useLayoutEffect, useRef } from "react";
import { useI18n } from "../../core/i18n";
import { CAPTION_PX, PosterTile } from "./PosterTile";
import { columnsFor, rowRange, scrollBandIntoView, useViewport } from "../common/scrollWindow";

/** Posters are at least this wide; as many columns as fit. */
export const POSTER_MIN_PX = 150;
export const POSTER_GAP_PX = 14;
/** Rows rendered beyond each edge of the view, so the arrow keys always find the next row. */
export const GRID_OVERSCAN_ROWS = 2;
const GRID_PAD_X = 4;
// The tile's padding, caption margin and caption, around its 2:3 frame.
const TILE_EXTRA_PX = 8 + 6 + CAPTION_PX;

export interface PosterCell {
  title: string;
  img?: string;
  dataId?: string;
}

export interface PosterGridProps<T> {
  items: readonly T[];
  /** How many of `items` the grid holds; the rest wait for the focus to come near. */
  count: number;
  label: string;
  describe: (item: T) => PosterCell;
  /** The id a cell keeps across refreshes; `describe(item).dataId` when it has one. */
  idOf: (item: T) => string | undefined;
  onOpen: (item: T, index: number) => void;
  onFocusIndex?: (index: number) => void;
  /**
   * A poster to give the focus to (after a dialog or the player closed): its
   * row is scrolled into view first when it is not rendered. `onFocusDone`
   * is called once it has the focus.
   */
  focusIndex?: number | null;
  onFocusDone?: () => void;
}

const keyMemo = new WeakMap<readonly unknown[], ReadonlyMap<string, number>>();

// Where each id first occurs: a panel may list a title twice, and React
// keys must differ. Once per list.
function firstIndexes<T>(items: readonly T[], idOf: (item: T) => string | undefined): ReadonlyMap<string, number> {
  let held = keyMemo.get(items);
  if (!held) {
    const map = new Map<string, number>();
    items.forEach((item, i) => {
      const id = idOf(item);
      if (id !== undefined && !map.has(id)) map.set(id, i);
    });
    keyMemo.set(items, (held = map));
  }
  return held;
}

function cellKey(keys: ReadonlyMap<string, number>, id: string | undefined, index: number): string {
  return id !== undefined && keys.get(id) === index ? "id:" + id : "at:" + index;
}

/** Until the first measure (a page without layout) the grid counts on a window of this size. */
const FALLBACK_VIEW = { top: 0, width: 1280, height: 800 };

interface CellProps<T> {
  item: T;
  index: number;
  describe: (item: T) => PosterCell;
  onOpen: (item: T, index: number) => void;
  onFocusIndex?: (index: number) => void;
}

const Cell = memo(function Cell<T>({ item, index, describe, onOpen, onFocusIndex }: CellProps<T>) {
  const { title, img, dataId } = describe(item);
  return <PosterTile title={title} img={img} dataId={dataId} onClick={() => onOpen(item, index)} onFocus={onFocusIndex ? () => onFocusIndex(index) : undefined} />;
}) as <T>(props: CellProps<T>) => JSX.Element;

/**
 * A scrolling grid of posters that renders only the rows near the view. The
 * grid's full height is kept, so the scroll bar and scrolling by index work
 * as if every row were there.
 */
export function PosterGrid<T>({ items, count, label, describe, idOf, onOpen, onFocusIndex, focusIndex, onFocusDone }: PosterGridProps<T>) {
  const { t } = useI18n();
  const scroller = useRef<HTMLDivElement>(null);
  const [view, remeasure] = useViewport(scroller, FALLBACK_VIEW);
  const total = Math.min(count, items.length);
  const width = Math.max(POSTER_MIN_PX, view.width - 2 * GRID_PAD_X);
  const columns = columnsFor(width, POSTER_MIN_PX, POSTER_GAP_PX);
  const cellWidth = (width - (columns - 1) * POSTER_GAP_PX) / columns;
  const rowHeight = Math.round((cellWidth - 8) * 1.5 + TILE_EXTRA_PX + POSTER_GAP_PX);
  const rows = Math.ceil(total / columns);
  const { start, end } = rowRange(view, rowHeight, rows, GRID_OVERSCAN_ROWS);

  // Runs after every render until the poster has the focus: the first pass
  // may only scroll its row into view, the next finds it rendered.
  useLayoutEffect(() => {
    if (focusIndex === null || focusIndex === undefined || focusIndex < 0 || focusIndex >= total) return;
    const el = scroller.current;
    if (!el) return;
    const cell = el.querySelector<HTMLElement>(`[data-index="${focusIndex}"] [data-sn]`);
    if (cell) {
      cell.focus();
      cell.scrollIntoView({ block: "nearest", inline: "nearest" });
      onFocusDone?.();
      return;
    }
    scrollBandIntoView(el, Math.floor(focusIndex / columns) * rowHeight, rowHeight);
    remeasure();
  });

  // Cells are siblings keyed by their title, not children of rows: a title
  // that a refreshed list moves to another row keeps its element, and the
  // focus with it.
  const keys = firstIndexes(items, idOf);
  const cells = [];
  for (let i = start * columns; i < Math.min(total, end * columns); i++) {
    const item = items[i];
    const row = Math.floor(i / columns);
    const col = i % columns;
    cells.push(
      <div
        key={cellKey(keys, idOf(item), i)}
        role="listitem"
        data-index={i}
        // A cell's size is known: its layout and painting stay inside it.
        style={{ position: "absolute", top: row * rowHeight, left: col * (cellWidth + POSTER_GAP_PX), width: cellWidth, height: rowHeight - POSTER_GAP_PX, contain: "layout style" }}
      >
        <Cell item={item} index={i} describe={describe} onOpen={onOpen} onFocusIndex={onFocusIndex} />
      </div>,
    );
  }

  return (
    <div ref={scroller} className="fill" data-grid="" style={{ overflowY: "auto", overflowX: "hidden", padding: `8px ${GRID_PAD_X}px` }}>
      <div role="list" aria-label={label} style={{ position: "relative", height: rows * rowHeight, contain: "layout style" }}>
        {cells}
      </div>
      {total < items.length ? (
        <div className="muted" data-scroll-more="" style={{ padding: "12px 4px", fontSize: "0.85rem" }}>
          {t("scroll_more", { shown: total, total: items.length })}
        </div>
      ) : null}
    </div>
  );
}
