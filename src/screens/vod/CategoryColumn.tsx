import { memo, useEffect, useRef } from "react";
import { useI18n } from "../../core/i18n";
import { CATEGORY_ROW_PX, CategoryItem } from "./CategoryItem";
import { rowRange, scrollBandIntoView, useViewport } from "../common/scrollWindow";
import type { CategoryEntry } from "./selectors";

export interface CategoryColumnProps {
  entries: readonly CategoryEntry[];
  /** Null while none is chosen. */
  current: string | null;
  onChoose: (entry: CategoryEntry) => void;
}

/** Entries rendered beyond each edge of the view. */
const OVERSCAN = 3;
const FALLBACK_VIEW = { top: 0, width: 250, height: 900 };

/**
 * The category list box: 250 px wide, rendering only the entries in view.
 * It renders again only when its own props change, not with every move of
 * the focus in the grid beside it.
 */
export const CategoryColumn = memo(function CategoryColumn({ entries, current, onChoose }: CategoryColumnProps) {
  const { t } = useI18n();
  const scroller = useRef<HTMLDivElement>(null);
  const [view] = useViewport(scroller, FALLBACK_VIEW);
  const { start, end } = rowRange(view, CATEGORY_ROW_PX, entries.length, OVERSCAN);
  const activeIndex = entries.findIndex((e) => e.id === current);

  // The current entry is kept in view, so that it is rendered and can take the first focus.
  useEffect(() => {
    const el = scroller.current;
    if (el && activeIndex >= 0) scrollBandIntoView(el, activeIndex * CATEGORY_ROW_PX, CATEGORY_ROW_PX);
  }, [activeIndex]);

  const shown = [];
  for (let i = start; i < end; i++) {
    const e = entries[i];
    shown.push(
      <div key={e.id} style={{ position: "absolute", top: i * CATEGORY_ROW_PX, left: 0, right: 0 }}>
        <CategoryItem label={e.label} tag={e.tag} mark={e.mark} active={e.id === current} locked={e.locked} dataId={e.id} onClick={() => onChoose(e)} />
      </div>,
    );
  }
  return (
    <div ref={scroller} style={{ width: 250, flexShrink: 0, overflowY: "auto", overflowX: "hidden", paddingRight: 8 }}>
      <div role="listbox" aria-label={t("a11y_categories")} style={{ position: "relative", height: entries.length * CATEGORY_ROW_PX }}>
        {shown}
      </div>
    </div>
  );
});
