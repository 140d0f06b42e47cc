// The guide's filters: "all" and one button per category, on one line that
// scrolls sideways. A line of 200,000 channels has some 800 categories, and
// spatial navigation measures every drawn button on every key, the grid's
// keys included: so the buttons have one width and only those near the
// bar's view are drawn (with "all", the current filter and the focused one).
import { memo, useCallback, useLayoutEffect, useMemo, useRef, useState } from "react";
import { useI18n } from "../../core/i18n";
import { GuideFilterButton } from "./GuideFilterButton";
import { ALL, type FilterButtonModel } from "./guideModel";

export const FILTER_WIDTH_PX = 232;
const FILTER_STEP_PX = FILTER_WIDTH_PX + 8;
/** Buttons drawn beyond each edge of the view, so Left and Right find the next one there. */
const OVERSCAN = 3;
/** The bar's width before the first measure (a page without layout). */
const FALLBACK_WIDTH_PX = 1728;

export interface FilterBarProps {
  buttons: readonly FilterButtonModel[];
  filter: string;
  onChoose: (id: string) => void;
}

interface Item {
  id: string;
  label: string;
  tag?: string;
  spoken?: string;
}

/** The buttons [start, end) to draw for a bar scrolled to `left` and `width` wide. */
export function buttonsAround(left: number, width: number, count: number): { start: number; end: number } {
  const first = Math.floor(Math.max(0, left) / FILTER_STEP_PX);
  const last = Math.ceil((Math.max(0, left) + Math.max(width, FILTER_STEP_PX)) / FILTER_STEP_PX);
  return { start: Math.max(0, first - OVERSCAN), end: Math.min(count, last + OVERSCAN) };
}

export const FilterBar = memo(function FilterBar({ buttons, filter, onChoose }: FilterBarProps) {
  const { t } = useI18n();
  const bar = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ left: 0, width: FALLBACK_WIDTH_PX });
  // The focused button, drawn wherever the bar is scrolled (a pointer may
  // scroll it away); -1 for none. Read while drawing, never a reason to draw:
  // the focus ring is the style sheet's, so a move along the bar draws nothing.
  const focused = useRef(-1);
  const items = useMemo<Item[]>(() => [{ id: ALL, label: t("all") }, ...buttons], [buttons, t]);
  // One handler per button for the list's lifetime, so a button is drawn again only when its own state changes.
  const handlers = useMemo(() => new Map(items.map((item) => [item.id, () => onChoose(item.id)])), [items, onChoose]);

  const measure = useCallback(() => {
    const el = bar.current;
    if (!el) return;
    const next = { left: el.scrollLeft, width: el.clientWidth || FALLBACK_WIDTH_PX };
    setView((v) => (v.left === next.left && v.width === next.width ? v : next));
  }, []);
  useLayoutEffect(measure, [measure]);

  // The browser would centre the button it scrolls to; the bar moves the least that shows it.
  const onFocus = (e: React.FocusEvent<HTMLDivElement>) => {
    const el = bar.current;
    const index = Number((e.target as HTMLElement).getAttribute("data-filter-index"));
    if (!el || !Number.isInteger(index)) return;
    focused.current = index;
    const left = index * FILTER_STEP_PX;
    const width = el.clientWidth;
    if (left < el.scrollLeft) el.scrollLeft = left;
    else if (left + FILTER_WIDTH_PX > el.scrollLeft + width) el.scrollLeft = left + FILTER_WIDTH_PX - width;
    measure();
  };

  const { start, end } = buttonsAround(view.left, view.width, items.length);
  const current = items.findIndex((item) => item.id === filter);
  const shown = new Set<number>();
  for (let i = start; i < end; i++) shown.add(i);
  for (const i of [0, current, focused.current]) if (i >= 0 && i < items.length) shown.add(i);

  return (
    <div
      ref={bar}
      role="group"
      aria-label={t("a11y_categories")}
      data-filters=""
      onScroll={measure}
      onFocus={onFocus}
      style={{ position: "relative", overflowX: "auto", overflowY: "hidden", flexShrink: 0, height: 64 }}
    >
      <div style={{ position: "relative", width: items.length * FILTER_STEP_PX, height: "100%" }}>
        {[...shown].map((i) => {
          const item = items[i];
          return (
            <div key={item.id} style={{ position: "absolute", left: i * FILTER_STEP_PX, top: 10, width: FILTER_WIDTH_PX }}>
              <GuideFilterButton
                label={item.label}
                tag={item.tag}
                spoken={item.spoken}
                active={item.id === filter}
                onClick={handlers.get(item.id)!}
                autofocus={item.id === ALL}
                index={i}
              />
            </div>
          );
        })}
      </div>
    </div>
  );
});
