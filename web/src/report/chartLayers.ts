// Two layers the report's candle chart paints itself: each trade's grid, average and take
// levels, and the strip of trade bars under the candles. Painting runs on every repaint, so
// both only convert coordinates of what they were handed.
import type {
  IChartApi,
  ISeriesApi,
  ISeriesPrimitive,
  ISeriesPrimitivePaneRenderer,
  ISeriesPrimitivePaneView,
  SeriesAttachedParameter,
  SeriesType,
  Time,
  UTCTimestamp,
} from 'lightweight-charts'
import { themeRgba, themeVar } from '../theme'
import { BarIndex, recent } from '../chart/barIndex'
import { placePlans, planColumns, planRecords, type LaneBar, type LevelPlan, type PlacedPlan, type PlanColumns, type Starts } from './chartModel'

type DrawTarget = Parameters<ISeriesPrimitivePaneRenderer['draw']>[0]
export type LevelKinds = { grid: boolean; avg: boolean; take: boolean }

export function levelLineColors(): Record<keyof LevelKinds, string> {
  return { grid: themeRgba('heat', 0.75), avg: themeRgba('text-dim', 0.85), take: themeRgba('success', 0.9) }
}

/** Where a dashed rung far left of the pane starts: moved right by whole dash periods, so the
 * pattern stays put while the view scrolls. */
export function rungStart(xf: number, period = 6, margin = -12): number {
  if (xf >= margin) return xf
  return xf + Math.ceil((margin - xf) / period) * period
}

export class LevelLines implements ISeriesPrimitive<Time> {
  private chart: IChartApi | null = null
  private series: ISeriesApi<SeriesType> | null = null
  private requestUpdate: (() => void) | null = null
  private placed: PlanColumns = planColumns([])
  private exit = 1
  private visible: LevelKinds = { grid: true, avg: true, take: true }
  private readonly bars = new BarIndex()
  private readonly views: ISeriesPrimitivePaneView[]

  constructor() {
    const renderer: ISeriesPrimitivePaneRenderer = { draw: (target) => this.paint(target) }
    this.views = [{ zOrder: () => 'normal', renderer: () => renderer }]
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
  set(plans: readonly LevelPlan[], starts: Starts, limit: number, exit: number): void {
    this.setPlaced(planColumns(placePlans(plans, starts, limit)), exit)
  }
  /** Replaces the plans with ones already placed on the loaded candles. */
  setPlaced(placed: PlanColumns, exit: number): void {
    this.placed = placed
    this.exit = exit
    this.requestUpdate?.()
  }
  /** The candles the series shows, times in seconds: the plans' times are found among them. */
  setBars(bars: ReadonlyArray<{ time: number }>): void {
    this.bars.set(bars)
    this.requestUpdate?.()
  }
  show(v: LevelKinds): void {
    this.visible = { ...v }
    this.requestUpdate?.()
  }
  /** The placed plans, for the tests' view of what is drawn. */
  plans(): readonly PlacedPlan[] {
    return planRecords(this.placed)
  }

  private paint(target: DrawTarget): void {
    const chart = this.chart
    const series = this.series
    const v = this.visible
    const P = this.placed
    if (!chart || !series || !P.count || (!v.grid && !v.avg && !v.take)) return
    const scale = chart.timeScale()
    const range = scale.getVisibleRange()
    if (!range) return
    const from = range.from as number
    const to = range.to as number
    target.useMediaCoordinateSpace(({ context: ctx, mediaSize }) => {
      const W = mediaSize.width
      const H = mediaSize.height
      const x = recent((s: number) => this.bars.x(scale, s))
      const grid = new Path2D()
      const avg = new Path2D()
      const take = new Path2D()
      for (let i = 0; i < P.count; i++) {
        const pf = P.from[i]
        const pt = P.to[i]
        if (pt < from) continue
        if (pf > to) break
        const xf = x(pf)
        const xt = x(pt)
        if (xf === null || xt === null || xt - xf < 10) continue
        if (v.grid) {
          for (let k = P.rungAt[i]; k < P.rungAt[i + 1]; k++) {
            const y = series.priceToCoordinate(P.rungPrice[k])
            if (y === null || y < 0 || y > H) continue
            const rt = P.rungTo[k]
            const end = rt === pt ? xt : x(rt)
            if (end === null) continue
            const a = rungStart(xf)
            const b = Math.min(end, W + 12)
            if (b <= a) continue
            const yy = Math.round(y) + 0.5
            grid.moveTo(a, yy)
            grid.lineTo(b, yy)
          }
        }
        const stairs = (path: Path2D, k: number) => {
          let py: number | null = null
          for (let j = P.stepAt[i]; j < P.stepAt[i + 1]; j++) {
            const st = P.stepTime[j]
            const sx = st === pf ? xf : x(st)
            const sy = series.priceToCoordinate(P.stepPrice[j] * k)
            if (sx === null || sy === null) break
            const yy = Math.round(sy) + 0.5
            if (py === null) path.moveTo(sx, yy)
            else {
              path.lineTo(sx, py)
              path.lineTo(sx, yy)
            }
            py = yy
          }
          if (py !== null) path.lineTo(xt, py)
        }
        if (v.avg) stairs(avg, 1)
        if (v.take) stairs(take, this.exit)
      }
      const c = levelLineColors()
      ctx.save()
      ctx.lineWidth = 1
      ctx.setLineDash([3, 3])
      ctx.strokeStyle = c.grid
      ctx.stroke(grid)
      ctx.setLineDash([6, 3])
      ctx.strokeStyle = c.avg
      ctx.stroke(avg)
      ctx.strokeStyle = c.take
      ctx.stroke(take)
      ctx.restore()
    })
  }
}

export class TradeLanes implements ISeriesPrimitive<Time> {
  private chart: IChartApi | null = null
  private requestUpdate: (() => void) | null = null
  private bars: LaneBar[] = []
  private span: { from: number; to: number | null } | null = null
  private readonly candles = new BarIndex()
  private readonly views: ISeriesPrimitivePaneView[]
  private readonly axisViews: ISeriesPrimitivePaneView[]

  constructor(private readonly top: number) {
    const renderer: ISeriesPrimitivePaneRenderer = { draw: (target) => this.paint(target) }
    this.views = [{ zOrder: () => 'top', renderer: () => renderer }]
    // Drawn on the price axis after its tick labels and before the labels of its lines.
    const axis: ISeriesPrimitivePaneRenderer = { draw: (target) => this.clearAxis(target) }
    this.axisViews = [{ zOrder: () => 'normal', renderer: () => axis }]
  }
  attached(p: SeriesAttachedParameter<Time>): void {
    this.chart = p.chart
    this.requestUpdate = p.requestUpdate
  }
  detached(): void {
    this.chart = null
    this.requestUpdate = null
  }
  paneViews(): readonly ISeriesPrimitivePaneView[] {
    return this.views
  }
  priceAxisPaneViews(): readonly ISeriesPrimitivePaneView[] {
    return this.axisViews
  }
  /** Replaces the bars, in time order. */
  set(bars: LaneBar[]): void {
    this.bars = bars
    this.requestUpdate?.()
  }
  /** The candles the series shows, times in seconds: the bars stand on them. */
  setBars(candles: ReadonlyArray<{ time: number }>): void {
    this.candles.set(candles)
    this.requestUpdate?.()
  }
  highlight(span: { from: number; to: number | null } | null): void {
    this.span = span
    this.requestUpdate?.()
  }
  count(): number {
    return this.bars.length
  }
  barWidth(): number {
    const scale = this.chart?.timeScale()
    const a = scale?.logicalToCoordinate(0 as never)
    const b = scale?.logicalToCoordinate(1 as never)
    const gap = a == null || b == null ? 1 : Math.abs(b - a)
    return Math.min(8, Math.max(2, gap * 0.6))
  }

  /** The bars that can reach into the pane, as positions in the list: those on the candles in
   * view and as many beyond each edge as a bar's width spans. A fitted long report has a bar on
   * every candle, most of them far out of view. */
  private inView(w: number): [number, number] {
    const bars = this.bars
    const candles = this.candles
    const scale = this.chart?.timeScale()
    const range = scale?.getVisibleLogicalRange()
    const a = scale?.logicalToCoordinate(0 as never)
    const b = scale?.logicalToCoordinate(1 as never)
    if (!range || a == null || b == null || !(b > a) || !candles.length) return [0, bars.length]
    const reach = Math.ceil((w + 2) / (b - a)) + 2
    const lo = Math.max(0, Math.floor(range.from) - reach)
    const hi = Math.min(candles.length - 1, Math.ceil(range.to) + reach)
    if (lo > hi) return [0, 0]
    const from = candles.timeAt(lo)
    const to = candles.timeAt(hi)
    // A bar before the first candle in reach or after the last one lies outside the pane.
    return [firstAfter(bars, from, false), firstAfter(bars, to, true)]
  }

  /** The price scale's ticks go on through the strip, whose bars are counts, not prices: its
   * part of the axis is cleared, and with it a tick label that reaches down into the strip, from
   * the blank row above that label, so no label is left cut. */
  private clearAxis(target: DrawTarget): void {
    target.useBitmapCoordinateSpace(({ context: ctx, bitmapSize, horizontalPixelRatio, verticalPixelRatio }) => {
      const W = bitmapSize.width
      const H = bitmapSize.height
      const r = Math.round(Math.round((H / verticalPixelRatio) * this.top) * verticalPixelRatio)
      // the axis' border line stays
      const x0 = Math.ceil(horizontalPixelRatio)
      if (!(W > x0) || !(r > 0) || r >= H) return
      const reach = Math.min(r, Math.ceil(24 * verticalPixelRatio))
      const ink = ctx.getImageData(x0, r - reach, W - x0, reach).data
      const row = (W - x0) * 4
      let from = r
      while (from > r - reach) {
        const at = (from - 1 - (r - reach)) * row
        let inked = false
        for (let i = at + 3; i < at + row; i += 4) {
          if (ink[i] !== 0) {
            inked = true
            break
          }
        }
        if (!inked) break
        from -= 1
      }
      ctx.clearRect(x0, from, W - x0, H - from)
    })
  }

  private paint(target: DrawTarget): void {
    const chart = this.chart
    if (!chart) return
    const scale = chart.timeScale()
    const w = this.barWidth()
    target.useMediaCoordinateSpace(({ context: ctx, mediaSize }) => {
      const W = mediaSize.width
      const H = mediaSize.height
      const r = Math.round(H * this.top)
      ctx.save()
      ctx.fillStyle = themeVar('bg')
      ctx.fillRect(0, r, W, H - r)
      const s = this.span
      const x0 = s ? scale.timeToCoordinate(s.from as UTCTimestamp) : null
      if (s && x0 !== null) {
        const x1 = s.to === null ? W : (scale.timeToCoordinate(s.to as UTCTimestamp) ?? W)
        ctx.fillStyle = themeRgba('cyan', 0.08)
        ctx.fillRect(Math.round(x0), r, Math.max(2, Math.round(x1 - x0)), H - r)
      }
      const room = H - r - 4
      const bars = this.bars
      const [first, last] = this.inView(w)
      for (let i = first; i < last; i++) {
        const b = bars[i]
        const x = this.candles.x(scale, b.time)
        if (x === null || x < -w || x > W + w) continue
        const h = Math.max(1, b.value * room)
        ctx.fillStyle = b.color
        ctx.fillRect(Math.round(x - w / 2), Math.round(H - h), Math.round(w), Math.round(h))
      }
      ctx.restore()
    })
  }
}

/** The first position in the time-ordered bars whose time is after the given one, or at it when
 * not `strictly`. */
function firstAfter(bars: readonly LaneBar[], time: number, strictly: boolean): number {
  let lo = 0
  let hi = bars.length
  while (lo < hi) {
    const mid = (lo + hi) >> 1
    if (bars[mid].time < time || (strictly && bars[mid].time === time)) lo = mid + 1
    else hi = mid
  }
  return lo
}
