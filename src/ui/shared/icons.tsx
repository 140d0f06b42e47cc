import type { ReactElement } from "react";

// Drawings on a 24 × 24 grid. Outlines only: the <svg> sets the stroke, so
// every shape takes the text colour of its surroundings.
const rect = (x: number, y: number, w: number, h: number, r: number) => ({ kind: "rect" as const, x, y, w, h, r });
const circle = (cx: number, cy: number, r: number) => ({ kind: "circle" as const, cx, cy, r });
const path = (d: string) => ({ kind: "path" as const, d });

type Shape = ReturnType<typeof rect> | ReturnType<typeof circle> | ReturnType<typeof path>;

export const ICON_SHAPES: Readonly<Record<string, readonly Shape[]>> = {
  live: [rect(2, 7, 20, 14, 2), path("M8 3l4 4 4-4")],
  movie: [rect(2, 4, 20, 16, 2), path("M2 9h20M7 4v5M17 4v5M7 20v-5M17 20v-5")],
  series: [rect(3, 8, 18, 12, 2), path("M8 4l4 4 4-4")],
  catchup: [circle(12, 12, 9), path("M12 7v5l3 2M4 5l2 2")],
  epg: [rect(3, 4, 18, 16, 2), path("M3 9h18M9 9v11M9 4v5")],
  playlist: [path("M4 7h11M4 12h11M4 17h7M17 13v6M17 13l4-1v6")],
  fav: [path("M12 21s-7-4.5-9.5-9C1 9 2.5 5 6 5c2 0 3 1.5 4 3 1-1.5 2-3 4-3 3.5 0 5 4 3.5 7-2.5 4.5-9.5 9-9.5 9z")],
  account: [circle(12, 8, 4), path("M4 21c0-4 4-6 8-6s8 2 8 6")],
  settings: [circle(12, 12, 3), path("M12 2v3M12 19v3M2 12h3M19 12h3M5 5l2 2M17 17l2 2M19 5l-2 2M7 17l-2 2")],
  search: [circle(11, 11, 7), path("M16 16l5 5")],
  contact: [path("M4 5h16v11H8l-4 4V5z")],
  power: [path("M12 3v9M7 6a8 8 0 1 0 10 0")],
  alert: [circle(12, 12, 9), path("M12 7v6M12 16.5v.5")],
  check: [path("M4 12l5 5L20 6")],
  info: [circle(12, 12, 9), path("M12 11v6M12 7.5v.5")],
  empty: [path("M3 9l3-5h12l3 5"), path("M3 9v11h18V9"), path("M3 9h6l1 3h4l1-3h6")],
  backspace: [path("M8 5h13v14H8L2 12z"), path("M12 9.5l5 5M17 9.5l-5 5")],
  space: [path("M4 10v4h16v-4")],
  eraser: [path("M4 20h16"), path("M6.5 16.5L14 9l4 4-7.5 7.5H6.5z")],
  globe: [circle(12, 12, 9), path("M3 12h18"), path("M12 3c2.5 2.6 3.8 5.6 3.8 9S14.5 18.4 12 21c-2.5-2.6-3.8-5.6-3.8-9S9.5 5.6 12 3z")],
  lock: [rect(4, 10, 16, 11, 2), path("M8 10V7a4 4 0 0 1 8 0v3")],
  category: [rect(3, 4, 8, 7, 1.5), rect(13, 4, 8, 7, 1.5), rect(3, 13, 8, 7, 1.5), rect(13, 13, 8, 7, 1.5)],
  refresh: [path("M20 12a8 8 0 1 1-2.3-5.6"), path("M20 4v5h-5")],
};

export function drawShapes(shapes: readonly Shape[]): ReactElement[] {
  return shapes.map((s, i) => {
    if (s.kind === "rect") return <rect key={i} x={s.x} y={s.y} width={s.w} height={s.h} rx={s.r} />;
    if (s.kind === "circle") return <circle key={i} cx={s.cx} cy={s.cy} r={s.r} />;
    return <path key={i} d={s.d} />;
  });
}
