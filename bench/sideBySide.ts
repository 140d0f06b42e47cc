// The key figures of each cell, per build side by side: p50 and p95 of the
// arrow keys, of the control key and of their difference, the ratio of the
// last build to the first, and the goals read on the last build.
import { CONTROL, type CellResult, type Figures } from "./keyTiming";
import { quantile } from "./support";

/** A goal on one row: its p50 or p95 at most `max` ms. */
export interface Goal {
  figure: "frame" | "main";
  row: "arrow" | "arrow − control";
  q: 0.5 | 0.95;
  max: number;
}

/** The goals for keys in Chromium at TV speed. */
export const PAGE_GOALS: Goal[] = [
  { figure: "frame", row: "arrow", q: 0.5, max: 16 },
  { figure: "frame", row: "arrow", q: 0.95, max: 33 },
  { figure: "main", row: "arrow − control", q: 0.95, max: 33 },
];

const FIGURES = [
  { figure: "frame", title: "key to frame", arrow: (f: Figures) => f.arrowFrame, control: (f: Figures) => f.controlFrame },
  { figure: "main", title: "main thread", arrow: (f: Figures) => f.arrowMain, control: (f: Figures) => f.controlMain },
] as const;

type Pair = [number, number];

const quantiles = (v: readonly number[]): Pair => [quantile(v, 0.5), quantile(v, 0.95)];
const num = (v: number, width: number) => (Number.isFinite(v) ? v.toFixed(1) : "-").padStart(width);
/** Of two positive figures only: a difference near or below zero has no meaningful ratio. */
const ratio = (v: number, base: number) => (v > 0 && base >= 0.5 ? (v / base).toFixed(2) : "-").padStart(7);

/** The heading line naming what the current tree is compared with. */
export function comparedWith(baseline: string | undefined): string {
  return baseline ? `baseline: ${baseline}; the builds measured in turns, in the same browser on the same panel` : "current tree only (--no-baseline)";
}

/**
 * One table per cell. The builds are given in order, the one judged last
 * (the current tree); with two, the ratio is the last over the first.
 */
export function printCells(title: string, results: readonly CellResult[], labels: readonly string[], goals: readonly Goal[]): void {
  const log = (line: string) => console.log(line);
  log(`\n${title}`);
  log(`per key in ms: key to frame = key event to the next animation frame after the focus moved; main thread = all its tasks from the`);
  log(`key's until the next key's, deferred work included; control = ${CONTROL.key}, a key no screen reacts to, pressed after every arrow at the same pace;`);
  log(`arrow − control = the arrow's quantile minus the control's. Goals (not asserted) read on ${labels[labels.length - 1]}: ${goals.map(goalText).join("; ")}`);
  const compare = labels.length === 2;
  for (const result of results) {
    const counts = labels.map((label) => {
      const f = result.figures.get(label)!;
      return `${label} ${f.arrowMain.length} arrows${f.notMoved ? ` (+${f.notMoved} that did not move the focus)` : ""}, ${f.controlMain.length} controls${f.controlMoved ? ` (${f.controlMoved} moved the focus!)` : ""}`;
    });
    log(`\n  ${result.name}: ${counts.join("; ")}`);
    log(
      `  ${"".padEnd(30)}${labels.map((l) => l.padStart(16)).join("")}${compare ? `${"ratio".padStart(16)}` : ""}`,
    );
    log(`  ${"".padEnd(30)}${labels.map(() => `${"p50".padStart(8)}${"p95".padStart(8)}`).join("")}${compare ? `${"p50".padStart(9)}${"p95".padStart(7)}` : ""}   goal`);
    for (const { figure, title: name, arrow, control } of FIGURES) {
      const rows = labels.map((label) => {
        const f = result.figures.get(label)!;
        const a = quantiles(arrow(f));
        const c = quantiles(control(f));
        return { arrow: a, control: c, "arrow − control": [a[0] - c[0], a[1] - c[1]] as Pair };
      });
      for (const row of ["arrow", "control", "arrow − control"] as const) {
        const values = rows.map((r) => r[row]);
        const last = values[values.length - 1];
        const ratios = compare ? `  ${ratio(last[0], values[0][0])}${ratio(last[1], values[0][1])}` : "";
        const verdicts = goals
          .filter((g) => g.figure === figure && g.row === row)
          .map((g) => `p${g.q * 100} ≤ ${g.max} ${last[g.q === 0.5 ? 0 : 1] <= g.max ? "ok" : "OVER"}`)
          .join(", ");
        const label = `${row === "arrow" ? name : ""}`.padEnd(14) + row.padEnd(16);
        log(`  ${label}${values.map((v) => `${num(v[0], 8)}${num(v[1], 8)}`).join("")}${ratios}   ${verdicts}`);
      }
    }
  }
}

function goalText(g: Goal): string {
  return `${g.figure === "frame" ? "key to frame" : "main thread"} ${g.row} p${g.q * 100} ≤ ${g.max} ms`;
}
