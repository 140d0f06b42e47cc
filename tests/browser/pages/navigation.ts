// Test page: one of the navigation layouts laid out for real, with the
// page-wide navigation listeners installed as the main page does.
import { keyOf, type RemoteKey } from "../../../src/platform/keyOf";
import { installNavigation } from "../../../src/platform/navigation";
import skipped from "../../../src/platform/layouts/1r-h-6f-skipped.html?raw";
import twoColumns from "../../../src/platform/layouts/2c-v-4f.html?raw";
import grid from "../../../src/platform/layouts/grid-3x3.html?raw";

const LAYOUTS: Record<string, string> = {
  "1r-h-6f-skipped": skipped,
  "2c-v-4f": twoColumns,
  "grid-3x3": grid,
};

export interface NavigationPage {
  /** Shows a layout; focuses `focusId` when given, else nothing is focused. */
  load(layout: string, focusId: string | null): void;
  activeId(): string | null;
  /** keyOf of every keydown that reached the page's own listeners. */
  keys: RemoteKey[];
}

declare global {
  interface Window {
    nav: NavigationPage;
  }
}

// The layouts give each box as data-rect="left,top,width,height"; here that
// becomes real CSS, so the browser measures what the layout describes. A box
// with neither width nor height is an element hidden from layout.
function place(el: HTMLElement): void {
  const [left, top, width, height] = (el.dataset.rect ?? "").split(",").map(Number);
  Object.assign(el.style, {
    position: "absolute",
    left: `${left}px`,
    top: `${top}px`,
    width: `${width}px`,
    height: `${height}px`,
    margin: "0",
    padding: "0",
    border: "0",
    boxSizing: "border-box",
    overflow: "hidden",
    display: width === 0 && height === 0 ? "none" : "block",
  });
}

const stage = document.getElementById("stage") as HTMLElement;

window.nav = {
  load(layout, focusId) {
    (document.activeElement as HTMLElement | null)?.blur();
    const html = LAYOUTS[layout];
    if (html === undefined) throw new Error("no layout " + layout);
    stage.innerHTML = html;
    stage.querySelectorAll<HTMLElement>("[data-rect]").forEach(place);
    if (focusId) (document.getElementById(focusId) as HTMLElement).focus();
    window.nav.keys.length = 0;
  },
  activeId: () => (document.activeElement as HTMLElement | null)?.id || null,
  keys: [],
};

installNavigation();
window.addEventListener("keydown", (e) => window.nav.keys.push(keyOf(e)));
document.documentElement.dataset.ready = "1";
