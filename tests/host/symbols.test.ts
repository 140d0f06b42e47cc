import { describe, expect, it } from "vitest";
import { displaySession } from "../support/session";
import type { Program } from "../support/program";

// The page ships no font file: every symbol and every letter comes from the
// fonts the set-up installs. In the real program each one is drawn in the
// page's own font stack and compared with the drawing of a code point no
// font has (the missing-glyph box): a text drawn the same way is missing.
const INTERFACE_SYMBOLS = [
  // the controls bar
  "⏮", "⏭", "⏪", "⏩", "⏯", "⛶", "🔊", "★", "☆",
  // rows, dialogs and the player's display
  "‹", "›", "✓", "●", "▶", "⏰", "🔒", "⌫", "✕", "·", "—", "…",
];
// Common in panels' group and channel names.
const PANEL_SYMBOLS = ["⚽", "🔞", "🎨", "🔥", "🎬", "🎩", "🎉", "🇫🇷", "ᴴᴰ"];

// Channel and group names as real playlists spell them, by script. The
// playlists at hand name no Korean channel and circle letters, not digits:
// MBC's own Korean name and a few circled digits stand in for those.
const NAMES_BY_SCRIPT: Record<string, string[]> = {
  Cyrillic: ["112 Україна", "Шансон-ТВ"],
  "CJK ideographs": ["NHK総合 (東京)", "山西卫视", "GOOD TV CH37 特會系列：以色列專題"],
  kana: ["釣りビジョン", "スーパー！ドラマTV", "囲碁・将棋チャンネル"],
  Hangul: ["MBC 문화방송"],
  Arabic: ["CGTN العربية", "Sahara 24 صحراء"],
  Hebrew: ["כאן חינוכית", "ch 99 הכנסת"],
  Greek: ["Η Φωνή της Ελλάδας", "λύχνος TV"],
  "circled letters and digits": ["France 24 Ⓨ", "Ю Ⓢ", "①②⑨⑩"],
  "fullwidth forms": ["NHK Eテレ（東京）", "碟中谍6：全面瓦解"],
};

/** A code point assigned to nothing: every font lacks it. */
const UNASSIGNED = "\u0378";

/**
 * The texts that the page draws as missing-glyph boxes. `sane` says whether
 * a letter differs from the box at all, or the comparison tells nothing.
 */
async function drawnAsBoxes(p: Program, texts: string[]): Promise<{ sane: boolean; missing: string[] }> {
  const page = await p.page();
  return page.evaluate(`(() => {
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
    const texts = ${JSON.stringify(texts)};
    return { sane: draw("A") !== boxes("A"), missing: texts.filter((s) => draw(s) === boxes(s)) };
  })()`);
}

describe("symbols and scripts in the real program", () => {
  const session = displaySession("1920x1080");

  it("draws every symbol of the interface's texts and of common panel names", async () => {
    const p = session.launch();
    await p.start();
    expect(await drawnAsBoxes(p, [...INTERFACE_SYMBOLS, ...PANEL_SYMBOLS])).toEqual({ sane: true, missing: [] });
  }, 120_000);

  it("draws every character of channel names in every script of real playlists", async () => {
    const p = session.launch();
    await p.start();
    // Character by character: a name with one box among its letters still
    // differs from a row of boxes as a whole.
    const names = Object.values(NAMES_BY_SCRIPT).flat();
    const characters = [...new Set(names.flatMap((name) => [...name]))].filter((c) => c.trim() !== "");
    const { sane, missing } = await drawnAsBoxes(p, characters);
    const undrawn = Object.entries(NAMES_BY_SCRIPT).flatMap(([script, list]) =>
      list.filter((name) => [...name].some((c) => missing.includes(c))).map((name) => `${script}: ${name}`),
    );
    expect({ sane, missing, undrawn }).toEqual({ sane: true, missing: [], undrawn: [] });
  }, 120_000);
});
