// When up or down from a row of a windowed list is simply the row beside it.
// Rows of one list are equal boxes one row height apart, so the row beside
// scores exactly its distance. Only a candidate whose centre lies in a narrow
// triangle between the two rows' centres could score as well or better; the
// list's other rows never do. So when the list's rows are the only navigable
// things inside its box, the candidates outside the box that reach into the
// triangle are the only ones that matter, and while the triangle lies inside
// the box there are none to measure at all.
import { ACROSS_WEIGHT, MIN_STEP_PX, centreOf, stepScore, type Direction, type Rect } from "./nextFocus";

/**
 * The box around every centre that scores no more than `step` when moving
 * `dir` (up or down) from `from`: along beyond the dead band, up to `step`,
 * and no further aside than what is left of `step` over the across weight.
 */
export function rivalZone(from: Rect, step: number, dir: "up" | "down"): Rect {
  const c = centreOf(from);
  const aside = Math.max(0, step - MIN_STEP_PX) / ACROSS_WEIGHT;
  return {
    left: c.x - aside,
    width: 2 * aside,
    top: dir === "down" ? c.y + MIN_STEP_PX : c.y - step,
    height: Math.max(0, step - MIN_STEP_PX),
  };
}

function contains(outer: Rect, inner: Rect): boolean {
  return (
    inner.left >= outer.left &&
    inner.top >= outer.top &&
    inner.left + inner.width <= outer.left + outer.width &&
    inner.top + inner.height <= outer.top + outer.height
  );
}

/**
 * Whether moving `dir` from the row `from` lands on the row `beside`, given
 * that no candidate but the list's rows has its centre inside `list` (the
 * list's box). `beside` must be the same box as `from` moved one `rowHeight`
 * that way. `outside` gives the boxes of the candidates outside the list,
 * asked for only when the rival zone (passed to it) reaches out of the box.
 */
export function rowStepHolds(
  from: Rect,
  beside: Rect,
  rowHeight: number,
  list: Rect,
  dir: Direction,
  outside: (zone: Rect) => Iterable<Rect>,
): boolean {
  if (dir !== "up" && dir !== "down") return false;
  if (beside.left !== from.left || beside.width !== from.width || beside.height !== from.height) return false;
  if (beside.width === 0 && beside.height === 0) return false;
  const step = dir === "down" ? beside.top - from.top : from.top - beside.top;
  // Sub-pixel placement may shift the step a little, never by half a row.
  if (!(step > MIN_STEP_PX) || Math.abs(step - rowHeight) > 0.5) return false;
  const zone = rivalZone(from, step, dir);
  if (contains(list, zone)) return true;
  const c = centreOf(from);
  for (const rect of outside(zone)) {
    const score = stepScore(c, centreOf(rect), dir);
    if (score !== null && score <= step) return false;
  }
  return true;
}
