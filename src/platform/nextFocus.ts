// Pure geometry of spatial navigation: rectangles in, a choice out; nothing
// here reads the page or moves the focus.

export interface Rect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export type Direction = "left" | "right" | "up" | "down";

export interface Point {
  x: number;
  y: number;
}

// Centres closer than this along the axis count as level: sub-pixel rounding
// of one row must not read as a step.
export const MIN_STEP_PX = 2;
// Straying sideways costs three times as much as moving along, so a target in
// line beats a nearer one off to the side.
export const ACROSS_WEIGHT = 3;

export function centreOf(r: Rect): Point {
  return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
}

/** The cost of moving from c to p in a direction, or null when p is not that way. */
export function stepScore(c: Point, p: Point, dir: Direction): number | null {
  const dx = p.x - c.x;
  const dy = p.y - c.y;
  let along: number;
  let across: number;
  switch (dir) {
    case "left":
      if (!(dx < -MIN_STEP_PX)) return null;
      along = -dx;
      across = Math.abs(dy);
      break;
    case "right":
      if (!(dx > MIN_STEP_PX)) return null;
      along = dx;
      across = Math.abs(dy);
      break;
    case "up":
      if (!(dy < -MIN_STEP_PX)) return null;
      along = -dy;
      across = Math.abs(dx);
      break;
    case "down":
      if (!(dy > MIN_STEP_PX)) return null;
      along = dy;
      across = Math.abs(dx);
      break;
  }
  return along + ACROSS_WEIGHT * across;
}

export interface Placed {
  rect: Rect;
}

/**
 * The candidate to move to from `from`, or null. Candidates come in document
 * order; only a strictly lower score replaces the best, so ties go to the
 * earlier one.
 */
export function nextFocus<T extends Placed>(from: Rect, candidates: readonly T[], dir: Direction): T | null {
  const c = centreOf(from);
  let best: T | null = null;
  let bestScore = Infinity;
  for (const cand of candidates) {
    const score = stepScore(c, centreOf(cand.rect), dir);
    if (score !== null && score < bestScore) {
      best = cand;
      bestScore = score;
    }
  }
  return best;
}

export interface FirstFocusCandidate extends Placed {
  autofocus: boolean;
}

/** Reading order (top edge, then left edge); an autofocus mark wins. */
export function firstFocus<T extends FirstFocusCandidate>(candidates: readonly T[]): T | null {
  if (candidates.length === 0) return null;
  // Array sort is stable, so equal edges keep document order.
  const ordered = candidates.slice().sort((a, b) => a.rect.top - b.rect.top || a.rect.left - b.rect.left);
  return ordered.find((c) => c.autofocus) ?? ordered[0];
}
