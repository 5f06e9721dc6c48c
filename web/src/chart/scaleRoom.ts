// Price labels and the scale buttons that lie over the lower end of the price axis: auto-scale
// keeps room above the buttons for the last price's label and the countdown under it, and any
// other label that would reach under them is left out (a level's line still shows).

/** Room kept between a label and the buttons, px. */
const GAP = 2

/** A label whose lowest place is `y` (px from the pane's top) reaches under buttons that begin at `covered`. */
export function labelCovered(y: number, labelHeight: number, covered: number): boolean {
  return y + labelHeight / 2 > covered - GAP
}

export interface ScaleRoomInput {
  /** The prices auto-scale shows: the candles and whatever else shares the scale. */
  min: number
  max: number
  /** The pane's height and what the price scale keeps above and below that range, px. */
  height: number
  top: number
  bottom: number
  /** The y from the pane's top where the buttons begin over the price axis. */
  covered: number
  /** The last price, and how far under it its label with the countdown reaches, px. */
  last: number | null
  reach: number
  /** The scale is logarithmic. */
  log: boolean
}

/**
 * The room below the range (px) that keeps the last price's label and the countdown under it
 * above the buttons, `input.bottom` at least. The candles keep at least a quarter of the pane; a
 * pane too short for that gets what room there is.
 */
export function roomAboveButtons(input: ScaleRoomInput): number {
  const { height, top, bottom } = input
  const f = input.log ? (p: number) => (p > 0 ? Math.log10(p) : NaN) : (p: number) => p
  const lo = f(input.min)
  const hi = f(input.max)
  const last = input.last === null ? NaN : f(input.last)
  if (!(hi > lo) || !(last >= lo && last < hi) || !(height > 0)) return bottom
  // The last price lies at this share of the range's height from its top; its label's lowest
  // edge is to come no lower than the buttons' top, less the gap.
  const share = (hi - last) / (hi - lo)
  const inner = (input.covered - GAP - input.reach - top) / share
  const most = height - top - Math.max(input.reach, height / 4)
  return Math.max(bottom, Math.min(most, height - top - inner))
}

/**
 * Where the price axis lays out the labels at `ys` (in that order): those in its lower half one
 * under the other from the middle down, where they would overlap, each `labelHeight` high; those
 * in its upper half move up, never toward the buttons, and keep their own places here.
 */
export function stackedPlaces(ys: readonly number[], height: number, labelHeight: number): number[] {
  const out = [...ys]
  const lower = ys.map((y, i) => i).filter((i) => ys[i] > height / 2)
  lower.sort((a, b) => ys[a] - ys[b])
  let prev = -Infinity
  for (const i of lower) {
    prev = Math.max(ys[i], prev + labelHeight)
    out[i] = prev
  }
  return out
}
