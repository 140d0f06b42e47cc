import { describe, expect, it } from "vitest";
import { displaySession } from "../support/session";

// The page ships no font file: every symbol comes from the fonts the set-up
// installs. In the real program each one is drawn in the page's own font
// stack and compared with the drawing of a code point no font has (the
// missing-glyph box): a symbol drawn the same way is missing.
const INTERFACE_SYMBOLS = [
  // the controls bar
  "⏮", "⏭", "⏪", "⏩", "⏯", "⛶", "🔊", "★", "☆",
  // rows, dialogs and the player's display
  "‹", "›", "✓", "●", "▶", "⏰", "🔒", "⌫", "✕", "·", "—", "…",
];
// Common in panels' group and channel names.
const PANEL_SYMBOLS = ["⚽", "🔞", "🎨", "🔥", "🎬", "🎩", "🎉", "🇫🇷", "ᴴᴰ"];

/** A code point assigned to nothing: every font lacks it. */
const UNASSIGNED = "\u0378";

describe("symbols in the real program", () => {
  const session = displaySession("1920x1080");

  it("draws every symbol of the interface's texts and of common panel names", async () => {
    const p = session.launch();
    await p.start();
    const page = await p.page();
    const missing = await page.evaluate<{ sane: boolean; missing: string[] }>(`(() => {
      const font = "48px " + getComputedStyle(document.body).fontFamily;
      const draw = (s) => {
        const canvas = document.createElement("canvas");
        canvas.width = 160;
        canvas.height = 80;
        const g = canvas.getContext("2d");
        g.font = font;
        g.fillStyle = "#fff";
        g.textBaseline = "middle";
        g.fillText(s, 10, 40);
        return Array.from(g.getImageData(0, 0, canvas.width, canvas.height).data).join(",");
      };
      // One box per code point: a flag is two of them when missing.
      const boxes = (s) => draw(${JSON.stringify(UNASSIGNED)}.repeat([...s].length));
      const symbols = ${JSON.stringify([...INTERFACE_SYMBOLS, ...PANEL_SYMBOLS])};
      // A letter must differ from the box, or the comparison tells nothing.
      return { sane: draw("A") !== boxes("A"), missing: symbols.filter((s) => draw(s) === boxes(s)) };
    })()`);
    expect(missing).toEqual({ sane: true, missing: [] });
  }, 120_000);
});
