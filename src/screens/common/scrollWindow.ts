// Long lists render only the rows near the view: a category column of a
// thousand entries and a grid of thousands of posters would otherwise give
// spatial navigation thousands of boxes to measure on every key, and load
// every poster image. Rows have a fixed height, so the rows in view follow
// from the scroll offset alone.
import { useCallback, useEffect, useState, type RefObject } from "react";

export interface Viewport {
  top: number;
  width: number;
  height: number;
}

/** The rows to render: [start, end) of `count`, with `overscan` rows beyond each edge of the view. */
export function rowRange(view: Viewport, rowHeight: number, count: number, overscan: number): { start: number; end: number } {
  if (count <= 0 || rowHeight <= 0) return { start: 0, end: 0 };
  const first = Math.floor(Math.max(0, view.top) / rowHeight);
  const last = Math.ceil((Math.max(0, view.top) + Math.max(view.height, rowHeight)) / rowHeight);
  return { start: Math.max(0, first - overscan), end: Math.min(count, last + overscan) };
}

/** Columns of at least `min` px, `gap` px apart, that fit in `width`. */
export function columnsFor(width: number, min: number, gap: number): number {
  return Math.max(1, Math.floor((width + gap) / (min + gap)));
}

/**
 * The scroll offset and size of a scrolling element, followed through its
 * scroll events and size changes. Before the first measure (a page without
 * layout) the view counts as `fallback`.
 */
export function useViewport(ref: RefObject<HTMLElement>, fallback: Viewport): [Viewport, () => void] {
  const [view, setView] = useState<Viewport>(fallback);
  const read = useCallback(() => {
    const el = ref.current;
    if (!el) return;
    const next = { top: el.scrollTop, width: el.clientWidth || fallback.width, height: el.clientHeight || fallback.height };
    setView((v) => (v.top === next.top && v.width === next.width && v.height === next.height ? v : next));
    // The fallback only stands in before the first measure.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ref]);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    read();
    el.addEventListener("scroll", read, { passive: true });
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(read) : null;
    observer?.observe(el);
    return () => {
      el.removeEventListener("scroll", read);
      observer?.disconnect();
    };
  }, [ref, read]);
  return [view, read];
}

/** Scrolls `el` so that the band [top, top + height) is in view, moving as little as needed. */
export function scrollBandIntoView(el: HTMLElement, top: number, height: number): void {
  if (top < el.scrollTop) el.scrollTop = top;
  else if (top + height > el.scrollTop + el.clientHeight) el.scrollTop = top + height - el.clientHeight;
}
