// Price labels and the scale buttons that lie over the lower end of the price axis: auto-scale
// keeps room above the buttons for the last price's label and the countdown under it, and a
// label whose line lies lower stands just above the buttons (its line stays where it is).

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

/** The last price's label with the countdown under it, as one span of the axis, px. */
export interface AxisBlock {
  top: number
  bottom: number
  /** The last price's own y. */
  y: number
}

/**
 * The span of the last price's label and its countdown for a last price at `y`: `above` and
 * `below` are how far the two reach above and below `y`. Lifted, whole, to end no lower than
 * `floor` (the buttons' top less the gap); none for a price outside the pane.
 */
export function lastPriceBlock(y: number | null, above: number, below: number, height: number, floor: number): AxisBlock | null {
  if (y === null || !(y >= 0 && y <= height)) return null
  const lift = Math.max(0, y + below - floor)
  return { top: y - above - lift, bottom: y + below - lift, y }
}

/**
 * Where the levels' labels stand on the price axis, `step` px apart at least, for lines at `ys`
 * given most important first: each at its line while it meets no other, else moved the least
 * that keeps them apart, never over the last price's block and never lower than `floor`. The
 * labels of lines under the last price stay under its block, which rises as far as they need
 * (and the pane allows). A line outside the pane has no label (null), nor have the least
 * important ones when the axis has no room for all. Gives the places and the block as it stands.
 */
export function placeAxisLabels(
  ys: ReadonlyArray<number | null>,
  height: number,
  step: number,
  floor: number,
  last: AxisBlock | null,
): { places: Array<number | null>; block: AxisBlock | null } {
  const places: Array<number | null> = ys.map(() => null)
  const half = step / 2
  const fits = (span: number) => Math.max(0, Math.floor(span / step + 1e-9))
  const at = (i: number) => ys[i] as number
  const inPane = ys.map((y, i) => i).filter((i) => ys[i] !== null && at(i) >= 0 && at(i) <= height)
  const lay = (group: number[], lo: number, hi: number) => {
    if (!group.length) return
    const p = group.map((i) => Math.min(Math.max(at(i), lo), hi))
    for (let k = 1; k < p.length; k++) p[k] = Math.max(p[k], p[k - 1] + step)
    if (p[p.length - 1] > hi) {
      p[p.length - 1] = hi
      for (let k = p.length - 2; k >= 0; k--) p[k] = Math.min(p[k], p[k + 1] - step)
    }
    group.forEach((i, k) => (places[i] = p[k]))
  }
  if (!last) {
    const shown = inPane.slice(0, fits(floor))
    shown.sort((a, b) => at(a) - at(b) || a - b)
    lay(shown, half, floor - half)
    return { places, block: null }
  }
  const size = last.bottom - last.top
  const shown = inPane.slice(0, fits(floor - size))
  shown.sort((a, b) => at(a) - at(b) || a - b)
  // the axis keeps the order of the prices: lines under the last price have their labels under its block
  const above = shown.filter((i) => at(i) < last.y)
  const below = shown.filter((i) => at(i) >= last.y)
  // Labels above that have no room there go under the block while it can keep its place; the
  // block then rises for those under it as far as the ones above leave room (all fit, as many
  // were kept as the axis holds).
  while (above.length && above.length * step > last.top && floor - (below.length + 1) * step - size >= last.top) below.unshift(above.pop() as number)
  const top = Math.max(Math.min(last.top, floor - below.length * step - size), above.length * step)
  const block = { top, bottom: top + size, y: last.y }
  lay(above, half, block.top - half)
  lay(below, block.bottom + half, floor - half)
  return { places, block }
}
