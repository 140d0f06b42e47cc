// Helpers installed in a benchmarked page as text (the same code runs in
// Chromium and in the real program's webview; the bundler's helpers do not
// exist there): window.__bench with the windowed lists' rows (elements with
// data-index inside [data-list=NAME]), reached as a pointer would reach them.
export const LIST_PAGE = `(() => {
  if (window.__bench) return true;
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  window.__bench = {
    sleep,
    frame: () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))),
    async until(ok, what, ms) {
      for (const end = Date.now() + ms; !ok(); await sleep(50)) if (Date.now() > end) throw new Error("gave up waiting for " + what);
    },
    box: (name) => document.querySelector('[data-list="' + name + '"]'),
    rows(name) {
      const box = this.box(name);
      return box ? box.querySelectorAll("[data-index]").length : 0;
    },
    // The rows the list holds, drawn or not, from its inner height.
    offered(name) {
      const box = this.box(name);
      const inner = box && box.firstElementChild;
      return inner ? Math.floor(inner.getBoundingClientRect().height / this.rowHeight(name)) : 0;
    },
    rowHeight(name) {
      const rows = [...this.box(name).querySelectorAll("[data-index]")].sort((a, b) => a.dataset.index - b.dataset.index);
      return rows[1].offsetTop - rows[0].offsetTop;
    },
    // Scrolls the list so that row i is drawn, then focuses it.
    async focusRow(name, i) {
      const box = this.box(name);
      box.scrollTop = Math.max(0, i * this.rowHeight(name) - box.clientHeight / 2);
      // the list draws the rows of its new place a frame or two later
      let row = null;
      for (let frames = 0; !(row = box.querySelector('[data-index="' + i + '"]')); frames++) {
        if (frames > 60) throw new Error(name + ": row " + i + " is not drawn");
        await this.frame();
      }
      row.focus();
      await sleep(0);
      if (document.activeElement !== row) throw new Error(name + ": row " + i + " did not take the focus");
    },
  };
  return true;
})()`;
