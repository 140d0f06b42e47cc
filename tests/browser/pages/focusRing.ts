// Test page: three menu tiles side by side, closer together than the focus
// ring's bloom reaches, and two primary buttons after them (the second with
// a tag), under the app's own style sheet and navigation.
import { installNavigation } from "../../../src/platform/navigation";
import "../../../src/styles.css";

// The gap between tiles is well inside the bloom's reach.
const TILE_GAP_PX = 8;
const TILE_PX = 120;

const root = document.getElementById("root") as HTMLElement;
root.innerHTML = ["t1", "t2", "t3"]
  .map((id) => `<div id="${id}" class="tile glow-bloom center" role="button" tabindex="0" data-sn="">${id}</div>`)
  .join("") +
  `<button id="play" class="btn primary" data-sn="">Play</button>` +
  `<button id="filter" class="btn primary" data-sn=""><span class="cat-tag">RO</span>Sport</button>`;
Object.assign(root.style, { display: "flex", gap: `${TILE_GAP_PX}px`, padding: "60px", height: "auto" });
for (const tile of root.querySelectorAll(".tile")) Object.assign((tile as HTMLElement).style, { width: `${TILE_PX}px`, height: `${TILE_PX}px`, flexShrink: "0" });

installNavigation();
document.documentElement.dataset.ready = "1";
