// The row a windowed channel list keeps drawn whatever its scroll position:
// the selected one, so that a scroll taking it out of view keeps the focus
// on it and the player's return finds it. A selected row in view is drawn
// anyway, so the column then names none, and the usual arrow key (a focus
// move within the view) draws nothing here: only the two rows whose
// outline flips.
import { useCallback, useEffect, useRef, useState, type FocusEvent, type RefObject } from "react";
import { viewRows } from "../common/WindowedList";
import type { LiveChannel } from "./channels";
import { useSelectedIndexWhile, type LiveSelection } from "./liveSelection";

export interface SelectionAnchor {
  /** The row to keep drawn; -1 while the selected row is in view. */
  anchor: number;
  /** For the column around the list: a scroll inside it moves the view. */
  onScrollCapture: () => void;
  onFocus: (e: FocusEvent<HTMLElement>) => void;
}

/**
 * `column` holds the list's scroll box, rows `rowHeight` high; `count` rows
 * of `list` are offered.
 */
export function useSelectionAnchor(
  selection: LiveSelection,
  list: readonly LiveChannel[],
  count: number,
  rowHeight: number,
  column: RefObject<HTMLElement>,
): SelectionAnchor {
  // The list in which the selected row was last seen in view. Until it is
  // seen, and after a reload (which may move the row), the row is kept.
  const [inViewFor, setInViewFor] = useState<readonly LiveChannel[] | null>(null);
  const seen = useRef(inViewFor);
  const index = useSelectedIndexWhile(selection, list, inViewFor !== list);

  const see = useCallback((inView: readonly LiveChannel[] | null) => {
    if (seen.current === inView) return;
    seen.current = inView;
    setInViewFor(inView);
  }, []);

  // The scroll (captured here) and the resize are the same events the list
  // redraws its rows on: the pin comes in that same drawing, so no drawing
  // of the list goes without the row.
  const onViewChange = useCallback(() => {
    const box = column.current?.querySelector<HTMLElement>("[data-list]");
    if (!box) return;
    const at = selection.indexIn(list);
    const view = viewRows(box.scrollTop, box.clientHeight, rowHeight, count);
    see(at >= view.start && at < view.end ? list : null);
  }, [column, selection, list, count, rowHeight, see]);

  useEffect(() => {
    window.addEventListener("resize", onViewChange);
    return () => window.removeEventListener("resize", onViewChange);
  }, [onViewChange]);

  // The list scrolls a row that takes the focus into view: the selected row,
  // once focused, needs no keeping.
  const onFocus = useCallback(
    (e: FocusEvent<HTMLElement>) => {
      const at = e.target.getAttribute("data-index");
      if (at !== null && Number(at) === selection.indexIn(list)) see(list);
    },
    [selection, list, see],
  );

  return { anchor: index < count ? index : -1, onScrollCapture: onViewChange, onFocus };
}
