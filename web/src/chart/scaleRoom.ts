// Room at the bottom of the auto-scaled price range for the labels of the price axis, so that
// none of them lies under the scale buttons over the axis' lower end.

/** Room kept between the lowest label and the buttons, px. */
const GAP = 2
/** Rounds of the search for the room: each leaves at most a pixel or so to the next. */
const ROUNDS = 12

export interface ScaleRoomInput {
  /** The prices auto-scale would show: the candles and whatever else shares the scale. */
  min: number
  max: number
  /** The pane's height and what the price scale keeps above and below that range, px. */
  height: number
  top: number
  bottom: number
  /** The y from the pane's top where the buttons begin over the price axis. */
  covered: number
  /** Prices with an axis label: the coin's levels and the user's. */
  lines: readonly number[]
  /** The last price, whose label has the countdown `countdownOffset` px under it. */
  last: number | null
  labelHeight: number
  countdownOffset: number
  countdownHeight: number
  /** The scale is logarithmic. */
  log: boolean
}

/**
 * The lower end of the range and the room below it (px) that keep every label of the price axis
 * above `covered`: the last price's label with its countdown, and each line's label where the
 * axis stacks labels that would overlap (downward in its lower half). A line whose label would
 * show in the covered stretch, or be pulled up into it from just below the pane, joins the range.
 * The candles keep at least a quarter of the pane; a pane too short for that gets what room there is.
 */
export function roomAboveButtons(input: ScaleRoomInput): { min: number; bottom: number } {
  const { height, top, covered, labelHeight } = input
  const f = input.log ? (p: number) => (p > 0 ? Math.log10(p) : NaN) : (p: number) => p
  let lo = f(input.min)
  const hi = f(input.max)
  let bottom = input.bottom
  if (!(hi > lo) || !(height > 0)) return { min: input.min, bottom }
  const half = labelHeight / 2
  const limit = covered - GAP
  const most = height - top - Math.max(labelHeight, height / 4)
  const lines = input.lines
    .map(f)
    .filter(Number.isFinite)
    .sort((a, b) => b - a)
  const last = input.last === null ? NaN : f(input.last)
  for (let round = 0; round < ROUNDS; round++) {
    const inner = height - top - bottom
    const y = (v: number) => top + ((hi - v) / (hi - lo)) * inner
    for (const v of lines) {
      if (v >= lo) continue
      const at = y(v)
      if (at >= height + half) break
      if (at + half > limit) lo = v
    }
    // The labels in the lower half as the axis lays them out, each below the one above it.
    let lowest = -Infinity
    let prev = -Infinity
    for (const v of lines) {
      const at = y(v)
      if (at <= height / 2) continue
      if (at >= height + half) break
      prev = Math.max(at, prev + labelHeight)
      lowest = prev + half
    }
    if (last >= lo && last <= hi) lowest = Math.max(lowest, y(last) + input.countdownOffset + input.countdownHeight / 2)
    const over = lowest - limit
    if (over <= 0.5 || bottom >= most) break
    bottom = Math.max(bottom, Math.min(most, bottom + over))
  }
  return { min: input.log ? 10 ** lo : lo, bottom }
}
