import { attributeSelector } from "../../platform/attributeSelector";
import { focusFirst } from "../../platform/navigation";

/** A dialog is gone this long before the focus goes back: its scope has been popped by then. */
export const REFOCUS_MS = 60;

export function rowSelector(rowId: string): string {
  return attributeSelector("data-settings-row", rowId);
}

/**
 * Gives the focus back to the row that opened a dialog, found by its id (the
 * row may have been drawn anew meanwhile); without it, to the first place
 * the screen offers. Returns the cancel function of the wait.
 */
export function refocusRow(rowId: string, delayMs = REFOCUS_MS): () => void {
  const timer = setTimeout(() => {
    const row = document.querySelector<HTMLElement>(rowSelector(rowId));
    if (row) {
      row.focus();
      if (typeof row.scrollIntoView === "function") row.scrollIntoView({ block: "nearest", inline: "nearest" });
    } else {
      focusFirst();
    }
  }, delayMs);
  return () => clearTimeout(timer);
}
