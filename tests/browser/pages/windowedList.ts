// Test page: a windowed list of a thousand rows beside a column of buttons,
// under the app's style sheet and navigation. With "?nested=1" the list sits
// alone, low in a scrolling panel under a button, as a settings section
// holds one.
// The page records the boxes measured, and can lay a layer over the list.
import { createElement as h, type ReactNode } from "react";
import { createRoot } from "react-dom/client";
import { installNavigation } from "../../../src/platform/navigation";
import { WindowedList } from "../../../src/screens/common/WindowedList";
import "../../../src/styles.css";

const ROW_PX = 56;
const COUNT = 1000;

export interface WindowedListPage {
  /** Ids of the boxes measured since the last reset, in order. */
  measured: string[];
  reset(): void;
  /** Lays a layer over the list, with a button of its own just under the focused row's centre. */
  cover(): void;
  uncover(): void;
}

declare global {
  interface Window {
    wl: WindowedListPage;
  }
}

const nested = new URLSearchParams(location.search).get("nested") === "1";

window.wl = {
  measured: [],
  reset() {
    window.wl.measured = [];
  },
  cover() {
    const layer = document.createElement("div");
    layer.id = "layer";
    Object.assign(layer.style, { position: "fixed", inset: "0", zIndex: "50", background: "rgba(0,0,0,0.5)" });
    const row = (document.activeElement as HTMLElement).getBoundingClientRect();
    const x = row.left + row.width / 2;
    const y = row.top + row.height / 2 + 20;
    layer.innerHTML = `<button id="layer-button" data-sn="" style="position:absolute;left:${x - 10}px;top:${y - 5}px;width:20px;height:10px">x</button>`;
    document.body.append(layer);
  },
  uncover() {
    document.getElementById("layer")?.remove();
  },
};
const boundingBox = Element.prototype.getBoundingClientRect;
Element.prototype.getBoundingClientRect = function (this: Element) {
  window.wl.measured.push(this.id || this.getAttribute("data-list") || this.nodeName);
  return boundingBox.call(this);
};

const renderRow = (i: number, top: number): ReactNode =>
  h(
    "div",
    {
      key: i,
      id: `row${i}`,
      role: "option",
      tabIndex: -1,
      "data-sn": "",
      "data-index": i,
      className: "row",
      style: { position: "absolute", left: 0, right: 0, top, height: ROW_PX - 6, contain: "strict", padding: "0 12px" },
    },
    `Row ${i}`,
  );

const column = h(
  "div",
  { className: "col", style: { width: 200, gap: 6 } },
  ...Array.from({ length: 6 }, (_, i) => h("button", { key: i, id: `side${i}`, type: "button", className: "btn", "data-sn": "" }, `Side ${i}`)),
);
const list = h(WindowedList, { name: "rows", className: "fill", count: COUNT, rowHeight: ROW_PX, anchor: -1, renderRow });
const body = nested
  ? h(
      "div",
      { id: "panel", className: "col fill", style: { overflowY: "auto", height: 400 } },
      h("button", { id: "above", type: "button", className: "btn", "data-sn": "", style: { marginBottom: 380 } }, "Above"),
      h("div", { className: "col", style: { height: 300, flexShrink: 0 } }, list),
    )
  : h("div", { className: "col fill", style: { height: 560 } }, list);

createRoot(document.getElementById("root") as HTMLElement).render(
  h("div", { className: "row", style: { alignItems: "flex-start", gap: 20, padding: 40 } }, nested ? null : column, body),
);
installNavigation();
document.documentElement.dataset.ready = "1";
