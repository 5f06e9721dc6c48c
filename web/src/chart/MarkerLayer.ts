// Trade markers painted by the chart itself rather than by the series: the series draws each
// marker with its own path and fill on every frame, which holds the page for seconds when a
// long report fits thousands of candles into view. This layer draws the same shapes, sizes,
// texts and stacking, only for the markers in view, and fills runs of one colour at once.
import type {
  AutoscaleInfo,
  IChartApi,
  ISeriesApi,
  ISeriesPrimitive,
  ISeriesPrimitivePaneRenderer,
  ISeriesPrimitivePaneView,
  SeriesAttachedParameter,
  SeriesType,
  Time,
} from 'lightweight-charts'
import type { ChartMarker } from './overlays'
import { uiFontFamily } from '../theme'
import { CHUNK, finish, grown, type Work } from './slices'
import { viewKey } from './viewKey'

type DrawTarget = Parameters<ISeriesPrimitivePaneRenderer['draw']>[0]
const TEXT_MARGIN = 0.1

const ceiledOdd = (x: number) => {
  const c = Math.ceil(x)
  return c % 2 === 0 ? c - 1 : c
}
const ceiledEven = (x: number) => {
  const c = Math.ceil(x)
  return c % 2 !== 0 ? c - 1 : c
}
/** A shape's size from the bar spacing, kept between 12 and 30 px before scaling. */
const sized = (spacing: number, k: number) => ceiledOdd(Math.min(Math.max(spacing, 12), 30) * k)
export const shapeHeight = (spacing: number) => ceiledEven(sized(spacing, 1))
export const shapeMargin = (spacing: number) => Math.max(sized(spacing, 0.1), 3)

/** One marker placed on its candle: `index` is the candle's position in the series data. */
export interface PlacedMarker {
  index: number
  above: boolean
  color: string
  shape: ChartMarker['shape']
  text: string
  size: number
  high: number
  low: number
}

/** Places sorted markers on the candles (times in s, parallel to the series data); a marker on
 * no candle is left out. Done once per data change, not per frame. */
export function placeMarkers(markers: readonly ChartMarker[], bars: ReadonlyArray<{ time: number; high: number; low: number }>): PlacedMarker[] {
  return finish(placeMarkersWork(markers, bars))
}
export function* placeMarkersWork(markers: readonly ChartMarker[], bars: ReadonlyArray<{ time: number; high: number; low: number }>): Work<PlacedMarker[]> {
  const out: PlacedMarker[] = []
  let i = 0
  let n = 0
  for (const m of markers) {
    if (++n % CHUNK === 0) yield
    if (i >= bars.length || bars[i].time > m.time) i = 0
    while (i < bars.length && bars[i].time < m.time) i++
    if (i >= bars.length || bars[i].time !== m.time) {
      // Markers come sorted, so this only happens for a time that is not a candle.
      const j = bars.findIndex((b) => b.time === m.time)
      if (j < 0) continue
      i = j
    }
    const b = bars[i]
    out.push({ index: i, above: m.position === 'aboveBar', color: m.color, shape: m.shape, text: m.text, size: m.size === undefined ? 1 : Math.max(m.size, 0), high: b.high, low: b.low })
  }
  yield
  return out.sort((a, b) => a.index - b.index)
}

/**
 * Where a marker's label of width `w` starts in a pane `width` px wide: centred on the marker at
 * `x`, moved inward as far as it takes to stand whole beside an edge. None for a marker outside
 * the pane, whose label would stand alone, or for a label wider than the pane.
 */
export function labelLeft(x: number, w: number, width: number): number | null {
  if (x < 0 || x > width || w > width) return null
  return Math.min(Math.max(x - w / 2, 0), width - w)
}

/**
 * The labels placed so far in one frame, to keep a new one off them: a label that would meet one
 * of the last few moves away from its marker's bar, one line at a time, as far as a few lines.
 * Only the last few are kept: labels come left to right, so older ones lie behind, and in a view
 * of thousands of markers the check stays short.
 */
export class LabelRoom {
  private static readonly KEPT = 16
  private static readonly TRIES = 4
  private readonly left = new Float64Array(LabelRoom.KEPT)
  private readonly right = new Float64Array(LabelRoom.KEPT)
  private readonly mid = new Float64Array(LabelRoom.KEPT)
  private count = 0
  private next = 0

  reset(): void {
    this.count = 0
    this.next = 0
  }

  /** The middle for a label from `left`, `width` wide and `height` high, at `y` or moved by
   * `step` (negative: upward) until it meets none kept; it is kept from then on. */
  place(left: number, width: number, y: number, height: number, step: number): number {
    let at = y
    for (let k = 0; k < LabelRoom.TRIES && this.meets(left, left + width, at, height); k++) at += step
    this.left[this.next] = left
    this.right[this.next] = left + width
    this.mid[this.next] = at
    this.next = (this.next + 1) % LabelRoom.KEPT
    this.count = Math.min(this.count + 1, LabelRoom.KEPT)
    return at
  }

  private meets(left: number, right: number, y: number, height: number): boolean {
    for (let k = 0; k < this.count; k++) {
      if (left < this.right[k] + 2 && this.left[k] < right + 2 && Math.abs(this.mid[k] - y) < height) return true
    }
    return false
  }
}

/** First position in the sorted markers whose candle is at or after the index. */
function lowerBound(list: readonly PlacedMarker[], index: number): number {
  let lo = 0
  let hi = list.length
  while (lo < hi) {
    const mid = (lo + hi) >> 1
    if (list[mid].index < index) lo = mid + 1
    else hi = mid
  }
  return lo
}

/** The markers to draw for a visible logical range: those on the candles in it, plus one on
 * each side whose shape may reach into view. */
export function visibleSlice(list: readonly PlacedMarker[], left: number, right: number): { from: number; to: number } {
  const first = Math.floor(left)
  const last = Math.ceil(right)
  const from = lowerBound(list, first)
  const to = lowerBound(list, last + 1)
  return { from: from > 0 && from < list.length ? from - 1 : from, to: to > 0 && to < list.length ? to + 1 : to }
}

/** Markers in view of one colour, in order: the path of their shapes and the span of their
 * labels in the layer's label buffers. */
interface MarkerRun {
  colour: string
  shapes: Path2D | null
  from: number
  to: number
}

export class MarkerLayer implements ISeriesPrimitive<Time> {
  private chart: IChartApi | null = null
  private series: ISeriesApi<SeriesType> | null = null
  private requestUpdate: (() => void) | null = null
  private placed: PlacedMarker[] = []
  // Placed but not drawn yet: the price scale already keeps their room, so that their places can
  // be worked out for the view they will be shown in before the frame that shows them.
  private hidden = false
  private measurer: CanvasRenderingContext2D | null = null
  private hasAbove = false
  private hasBelow = false
  private widths = new Map<string, number>()
  private widthFont = ''
  // The runs of the view last placed and that view; the labels of its runs and the shapes of a
  // run at one pixel column, in buffers kept from frame to frame rather than made for each.
  private readonly runs: MarkerRun[] = []
  private view: string | null = null
  private readonly texts: string[] = []
  private textX = new Float64Array(64)
  private textY = new Float64Array(64)
  private column = new Float64Array(48)
  private readonly room = new LabelRoom()
  private readonly views: ISeriesPrimitivePaneView[]

  constructor() {
    const renderer: ISeriesPrimitivePaneRenderer = { draw: (target) => this.paint(target) }
    this.views = [{ zOrder: () => 'normal', renderer: () => (this.placed.length && !this.hidden ? renderer : null) }]
  }
  attached(p: SeriesAttachedParameter<Time>): void {
    this.chart = p.chart
    this.series = p.series
    this.requestUpdate = p.requestUpdate
  }
  detached(): void {
    this.chart = null
    this.series = null
    this.requestUpdate = null
  }
  paneViews(): readonly ISeriesPrimitivePaneView[] {
    return this.views
  }

  /** Replaces the markers; `bars` are the candles as the series shows them. */
  set(markers: readonly ChartMarker[], bars: ReadonlyArray<{ time: number; high: number; low: number }>): void {
    this.setPlaced(placeMarkers(markers, bars))
  }
  /** Replaces the markers with ones already placed on the candles the series shows; `hidden`
   * keeps them out of the picture, their room on the price scale made, until `show`. */
  setPlaced(placed: PlacedMarker[], hidden = false): void {
    this.placed = placed
    this.hidden = hidden
    this.view = null
    this.hasAbove = this.placed.some((m) => m.above)
    this.hasBelow = this.placed.some((m) => !m.above)
    this.requestUpdate?.()
  }
  count(): number {
    return this.placed.length
  }

  /** Works out the places of the markers in view now, in a task of the caller's, so that the
   * frame that shows them only draws: a fitted long report puts thousands in view. */
  prepare(): void {
    if (!this.chart || !this.series || !this.placed.length || typeof document === 'undefined') return
    this.measurer ??= document.createElement('canvas').getContext('2d')
    const ctx = this.measurer
    if (!ctx) return
    const { font, fontSize } = this.font()
    // The chart's canvases are drawn at the device's pixel ratio; were the paint's another, it
    // works the places out again for its own.
    const ratio = window.devicePixelRatio || 1
    ctx.font = font
    const view = viewKey(this.chart, this.series, `${ratio} ${ratio} ${font}`)
    this.view = null
    if (view !== null && this.record(ctx, ratio, ratio, fontSize)) this.view = view
  }

  /** The labels of the view last placed: text, left edge and middle, for the tests. */
  labels(): Array<{ text: string; left: number; y: number; width: number }> {
    const out: Array<{ text: string; left: number; y: number; width: number }> = []
    if (this.view === null) return out
    for (const run of this.runs) for (let k = run.from; k < run.to; k++) out.push({ text: this.texts[k], left: this.textX[k], y: this.textY[k], width: this.widths.get(this.texts[k]) ?? 0 })
    return out
  }

  /** Draws the markers kept hidden by `setPlaced`. */
  show(): void {
    if (!this.hidden) return
    this.hidden = false
    this.requestUpdate?.()
  }

  private spacing(): number {
    const scale = this.chart?.timeScale()
    const a = scale?.logicalToCoordinate(0 as never)
    const b = scale?.logicalToCoordinate(1 as never)
    return a == null || b == null ? 6 : b - a
  }

  /** Room above and below the candles for the markers, as the series keeps for its own. */
  autoscaleInfo(): AutoscaleInfo | null {
    if (!this.placed.length) return null
    const spacing = this.spacing()
    const margin = shapeHeight(spacing) * 1.5 + shapeMargin(spacing) * 2
    // No price range of its own: only the margins join the series' autoscale.
    return { priceRange: null as never, margins: { above: this.hasAbove ? margin : 0, below: this.hasBelow ? margin : 0 } }
  }

  /** The labels' font, as the chart's layout sets it; the kept label widths are for it. */
  private font(): { font: string; fontSize: number } {
    const layout = (this.chart as IChartApi).options().layout
    const fontSize = layout.fontSize
    const font = `${fontSize}px ${layout.fontFamily || uiFontFamily()}`
    if (font !== this.widthFont) {
      this.widthFont = font
      this.widths.clear()
    }
    return { font, fontSize }
  }

  private paint(target: DrawTarget): void {
    const chart = this.chart
    const series = this.series
    if (!chart || !series || !this.placed.length) return
    const { font, fontSize } = this.font()
    target.useBitmapCoordinateSpace(({ context: ctx, horizontalPixelRatio: hpr, verticalPixelRatio: vpr }) => {
      ctx.textBaseline = 'middle'
      ctx.font = font
      const view = viewKey(this.chart, this.series, `${hpr} ${vpr} ${font}`)
      if (view === null || view !== this.view) {
        this.view = null
        if (!this.record(ctx, hpr, vpr, fontSize)) return
        this.view = view
      }
      const texts = this.texts
      for (const run of this.runs) {
        ctx.fillStyle = run.colour
        if (run.shapes) ctx.fill(run.shapes)
        if (run.to === run.from) continue
        ctx.setTransform(hpr, 0, 0, vpr, 0, 0)
        for (let k = run.from; k < run.to; k++) ctx.fillText(texts[k], this.textX[k], this.textY[k])
        ctx.setTransform(1, 0, 0, 1, 0, 0)
      }
    })
  }

  /** Places the markers in view into runs of one colour, each with the path of its shapes and
   * its labels; false when nothing is in view. */
  private record(ctx: CanvasRenderingContext2D, hpr: number, vpr: number, fontSize: number): boolean {
    const chart = this.chart as IChartApi
    const series = this.series as ISeriesApi<SeriesType>
    const runs = this.runs
    runs.length = 0
    const scale = chart.timeScale()
    const range = scale.getVisibleLogicalRange()
    if (!range) return false
    const { from, to } = visibleSlice(this.placed, range.from, range.to)
    if (from >= to) return false
    const spacing = this.spacing()
    const height = shapeHeight(spacing)
    const margin = shapeMargin(spacing)
    const width = scale.width()
    const placed = this.placed
    const texts = this.texts
    const textStep = fontSize * (1 + 2 * TEXT_MARGIN)
    const tick = Math.max(1, Math.floor(hpr))
    const correction = (tick % 2) / 2
    let above = margin
    let below = margin
    let bar = NaN
    let x: number | null = null
    let px = 0
    let run: MarkerRun | null = null
    let queued = 0
    // The shapes of the run put in its path at the pixel column in hand: the same shape at the
    // same place again adds nothing to the run's fill, so it is left out of the path.
    let column = this.column
    let columnAt = NaN
    let columnSize = 0
    this.room.reset()
    // A run's labels are drawn after its shapes: one change of transform per run rather than a
    // save, scale and restore around every label. Within a run all share one colour, so the
    // order of shapes and labels does not change a pixel.
    for (let i = from; i < to; i++) {
      const m = placed[i]
      if (m.index !== bar) {
        above = margin
        below = margin
        bar = m.index
        x = scale.logicalToCoordinate(m.index as never)
        if (x !== null) px = Math.round(x * hpr) + correction
      }
      const edge = series.priceToCoordinate(m.above ? m.high : m.low)
      if (x === null || edge === null) continue
      const size = height * m.size
      const half = size / 2
      let y: number
      let textY = 0
      if (m.above) {
        y = edge - half - above
        textY = y - half - fontSize * (0.5 + TEXT_MARGIN)
        if (m.text) above += textStep
        above += size + margin
      } else {
        y = edge + half + below
        textY = y + half + margin + fontSize * (0.5 + TEXT_MARGIN)
        if (m.text) below += textStep
        below += size + margin
      }
      if (!run || m.color !== run.colour) {
        // Markers keep their order; only a run of one colour shares a fill.
        run = { colour: m.color, shapes: null, from: queued, to: queued }
        runs.push(run)
        columnSize = 0
      }
      let textLeft: number | null = null
      if (m.text) {
        let w = this.widths.get(m.text)
        if (w === undefined) this.widths.set(m.text, (w = ctx.measureText(m.text).width))
        textLeft = labelLeft(x, w, width)
        // off the labels of the markers before it (at an edge, two labels moved inward meet)
        if (textLeft !== null) textY = this.room.place(textLeft, w, textY, fontSize, m.above ? -textStep : textStep)
      }
      if (textLeft !== null) {
        if (queued === texts.length) {
          texts.push('')
          this.growTexts(queued + 1)
        }
        texts[queued] = m.text
        this.textX[queued] = textLeft
        this.textY[queued] = textY
        run.to = ++queued
      }
      if (size === 0) continue
      const sy = y * vpr
      if (px !== columnAt) {
        columnAt = px
        columnSize = 0
      }
      const code = SHAPE_CODE[m.shape]
      let drawn = false
      for (let k = 0; k < columnSize && !drawn; k += 3) drawn = column[k] === sy && column[k + 1] === size && column[k + 2] === code
      if (drawn) continue
      this.column = column = grown(column, columnSize + 3)
      column[columnSize] = sy
      column[columnSize + 1] = size
      column[columnSize + 2] = code
      columnSize += 3
      run.shapes ??= new Path2D()
      drawShape(run.shapes, m.shape, size, px, sy, hpr)
    }
    return runs.length > 0
  }

  /** Room for at least `n` queued label positions, kept across frames. */
  private growTexts(n: number): void {
    this.textX = grown(this.textX, n)
    this.textY = grown(this.textY, n)
  }
}

const SHAPE_CODE: Readonly<Record<ChartMarker['shape'], number>> = { arrowUp: 0, arrowDown: 1, circle: 2 }

function drawShape(path: Path2D, shape: ChartMarker['shape'], size: number, x: number, y: number, ratio: number): void {
  if (shape === 'circle') {
    const half = (sized(size, 0.8) - 1) / 2
    path.moveTo(x + half * ratio, y)
    path.arc(x, y, half * ratio, 0, 2 * Math.PI, false)
    return
  }
  const half = ((sized(size, 1) - 1) / 2) * ratio
  const base = ((ceiledOdd(size / 2) - 1) / 2) * ratio
  const dir = shape === 'arrowUp' ? -1 : 1
  path.moveTo(x - half, y)
  path.lineTo(x, y + dir * half)
  path.lineTo(x + half, y)
  path.lineTo(x + base, y)
  path.lineTo(x + base, y - dir * half)
  path.lineTo(x - base, y - dir * half)
  path.lineTo(x - base, y)
  // The fill closes the outline itself; closing it here as well grew slower the more the path
  // already held, and a fitted long report puts thousands of arrows in one path.
}
