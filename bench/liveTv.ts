// The Live TV screen as both Live TV benchmarks drive it, in Chromium and in
// the real program: helpers installed in the page as text, and the cells,
// each a place in one of the two columns with or without a live MPEG-TS
// preview playing.
import { halves, type Arrow } from "./keyTiming";
import { LIST_PAGE } from "./listPage";

/** Installs window.__bench: the list helpers, and what the Live TV screen needs besides. */
export const LIVE_PAGE = `${LIST_PAGE} && (() => {
  const { sleep, until } = window.__bench;
  return Object.assign(window.__bench, {
    // The channels under "all channels", as its row's label tells.
    allCount() {
      const label = document.querySelector('[data-list="groups"] [data-group="__all__"]')?.getAttribute("aria-label") ?? "";
      return Number(/, (\\d+) channels/.exec(label)?.[1] ?? 0);
    },
    // Grows the channel page as focusing row after row would, until row i is offered.
    async offerRow(i, total) {
      for (;;) {
        const n = this.offered("channels");
        if (n >= Math.min(total, i + 13)) return n;
        await this.focusRow("channels", n - 12);
        // the page grows in a transition, a frame or so later; in the real
        // program under Xvfb it once took longer than 100 frames, and over
        // 10 s on a machine busy with other runs
        for (const since = performance.now(); this.offered("channels") <= n; ) {
          if (performance.now() - since > 60000) throw new Error("the page did not grow past " + n + " in 60 s");
          await this.frame();
        }
      }
    },
    // The focus on the top, middle or end row of a column (the channels' page grown to it).
    async goTo(name, where) {
      const total = name === "groups" ? this.offered("groups") : this.allCount();
      const top = name === "groups" ? 2 : 1;
      const i = where === "top" ? top : where === "middle" ? Math.floor((name === "groups" ? total - 1 : total) / 2) : total - 1;
      if (name === "channels") await this.offerRow(i, total);
      await this.focusRow(name, i);
    },
    async openLive() {
      document.querySelector('[role=button][aria-label="Live TV"]').click();
      await until(() => document.querySelector('[data-list="groups"] [data-sn-autofocus]') && document.activeElement?.hasAttribute("data-group"), "the group column", 600000);
    },
    async openAll() {
      await this.focusRow("groups", 1);
      document.activeElement.click();
      await until(() => document.activeElement?.getAttribute("data-index") === "0" && document.activeElement.hasAttribute("data-ch"), "the first channel", 60000);
    },
    // Once the selection rests the screen's own preview starts (after 700 ms); it is
    // stopped, and the given stream played in its place.
    async preview(url) {
      await sleep(1000);
      window.__veloraTest.stopStream();
      if (!url) return;
      window.__veloraTest.playStream(url);
      await until(() => {
        const v = document.querySelector("video");
        return !!v && window.__veloraTest.currentStreamUrl() === url && v.currentTime > 0.5;
      }, "the preview playing", 60000);
    },
    heap: () => (performance.memory ? performance.memory.usedJSHeapSize : 0),
    elements: () => document.getElementsByTagName("*").length,
  }) && true;
})()`;

type Where = "top" | "middle" | "end";

export interface LiveCell {
  name: string;
  list: "groups" | "channels";
  where: Where;
  arrows(n: number): Arrow[];
  preview: boolean;
}

/** Down and back at the top and the middle, up and back at the end: every key moves the focus. */
const PLACES: [Where, Arrow, Arrow][] = [
  ["top", "ArrowDown", "ArrowUp"],
  ["middle", "ArrowDown", "ArrowUp"],
  ["end", "ArrowUp", "ArrowDown"],
];

/** The cells of one column, each without and with the preview. */
export function liveCells(list: "groups" | "channels"): LiveCell[] {
  return PLACES.flatMap(([where, first, then]) =>
    [false, true].map((preview) => ({
      name: `${list === "groups" ? "groups" : "all channels"}: ${where}, ${preview ? "live TS preview" : "no preview"}`,
      list,
      where,
      arrows: halves(first, then),
      preview,
    })),
  );
}

/** The page script that brings a page to the cell's start; `previewUrl` is the stream as that page reaches it. */
export function prepareScript(cell: LiveCell, previewUrl: string): string {
  return `(async () => { await window.__bench.goTo(${JSON.stringify(cell.list)}, ${JSON.stringify(cell.where)}); await window.__bench.preview(${cell.preview ? JSON.stringify(previewUrl) : "null"}); return true; })()`;
}

/**
 * After a block: once the screen's own preview has started (700 ms after
 * the last arrow moved the selection), stops it and any other, so that
 * nothing plays on while another build is measured.
 */
export const STOP_PREVIEW = "window.__bench.preview(null).then(() => true)";
