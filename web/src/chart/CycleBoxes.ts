// Closed trade cycles as boxes under the candles: from the first entry to the close, between
// the average entry and the exit price, green for a gain and red for a loss.
import type {
  IChartApi,
  ISeriesApi,
  ISeriesPrimitive,
  ISeriesPrimitivePaneRenderer,
  ISeriesPrimitivePaneView,
  SeriesAttachedParameter,
  SeriesType,
  Time,
} from 'lightweight-charts'
import { themeVar, uiFont } from '../theme'
import { cycleColumns, formatCost, sameRecords, type Cycle, type CycleColumns } from './overlays'
import { BarIndex, recent } from './barIndex'
import { viewKey } from './viewKey'

const LABEL_FONT_SIZE = 10
/** Boxes narrower than this carry no result label. */
export const LABEL_MIN_WIDTH = 46

export interface CycleBox {
  left: number
  right: number
  top: number
  bottom: number
  pnl: number
}

type BoxSink = (left: number, right: number, top: number, bottom: number, pnl: number) => void

/** The pixel box of each cycle that reaches into the times from .. to and whose four
 * coordinates map, handed on without a record of its own; a box is at least 2 px wide. */
function placeBoxes(c: CycleColumns, from: number, to: number, x: (time: number) => number | null, y: (price: number) => number | null, sink: BoxSink): void {
  for (let i = 0; i < c.count; i++) {
    const a = c.from[i]
    const b = c.to[i]
    if (Math.max(a, b) < from || Math.min(a, b) > to) continue
    const x1 = x(a)
    const x2 = x(b)
    const y1 = y(c.avg[i])
    const y2 = y(c.exit[i])
    if (x1 === null || x2 === null || y1 === null || y2 === null) continue
    const left = Math.min(x1, x2)
    sink(left, Math.max(x1, x2, left + 2), Math.min(y1, y2), Math.max(y1, y2), c.pnl[i])
  }
}

/** Pixel boxes of the cycles whose four coordinates map; a box is at least 2 px wide. */
export function cycleBoxes(cycles: readonly Cycle[], x: (time: number) => number | null, y: (price: number) => number | null): CycleBox[] {
  const out: CycleBox[] = []
  placeBoxes(cycleColumns(cycles), -Infinity, Infinity, x, y, (left, right, top, bottom, pnl) => out.push({ left, right, top, bottom, pnl }))
  return out
}

/** The result written over a box: sign and the short dollar amount. */
export function cycleLabel(pnl: number): string {
  return (pnl >= 0 ? '+' : '\u2212') + formatCost(Math.abs(pnl))
}

/**
 * Where a box's result label of width `w` ends in a pane `width` px wide: 4 px inside the box's
 * right edge, or inside the pane's right edge when the box reaches past it, as long as it still
 * stands over the box there. None when it would be cut at the left edge or not lie over its box.
 */
export function labelEnd(box: Pick<CycleBox, 'left' | 'right'>, w: number, width: number): number | null {
  const end = Math.min(box.right, width) - 4
  const start = end - w
  if (start < 0) return null
  if (end < box.right - 4 && start < box.left) return null
  return end
}

/** Boxes narrower than this are drawn as merged runs: at that width a box shows no dash
 * pattern of its own, and a fitted long report has tens of thousands of them. */
export const RUN_MAX_WIDTH = 3

/** Narrow boxes of one colour that touch or overlap, in their order, merged into one box each
 * as they come; boxes at least `RUN_MAX_WIDTH` wide, and narrow ones that touch no other, end
 * in `wide` as they are. Only the runs and the wide boxes are ever made into records. */
class NarrowRuns {
  readonly wide: CycleBox[] = []
  readonly runs: CycleBox[] = []
  private readonly open: Array<CycleBox | null> = [null, null]
  private readonly merged = [false, false]

  readonly add: BoxSink = (left, right, top, bottom, pnl) => {
    if (right - left >= RUN_MAX_WIDTH) {
      this.wide.push({ left, right, top, bottom, pnl })
      return
    }
    const k = pnl >= 0 ? 0 : 1
    const run = this.open[k]
    if (run && left <= run.right && right >= run.left && top <= run.bottom && bottom >= run.top) {
      run.left = Math.min(run.left, left)
      run.right = Math.max(run.right, right)
      run.top = Math.min(run.top, top)
      run.bottom = Math.max(run.bottom, bottom)
      this.merged[k] = true
      return
    }
    this.close(k)
    this.open[k] = { left, right, top, bottom, pnl }
  }

  private close(k: number): void {
    const run = this.open[k]
    if (run) (this.merged[k] ? this.runs : this.wide).push(run)
    this.open[k] = null
    this.merged[k] = false
  }

  done(): { wide: CycleBox[]; runs: CycleBox[] } {
    this.close(0)
    this.close(1)
    return { wide: this.wide, runs: this.runs }
  }
}

/** Merges narrow boxes of one colour that touch or overlap (see `NarrowRuns`). */
export function mergeNarrow(boxes: readonly CycleBox[]): { wide: CycleBox[]; runs: CycleBox[] } {
  const runs = new NarrowRuns()
  for (const b of boxes) runs.add(b.left, b.right, b.top, b.bottom, b.pnl)
  return runs.done()
}

type DrawTarget = Parameters<ISeriesPrimitivePaneRenderer['draw']>[0]

/** What a paint draws, kept while the view it was worked out for stays the same. */
interface Drawn {
  view: string
  wide: CycleBox[]
  paths: Array<{ rgb: string; fill: Path2D; edge: Path2D }>
}

export class CycleBoxes implements ISeriesPrimitive<Time> {
  private chart: IChartApi | null = null
  private series: ISeriesApi<SeriesType> | null = null
  private requestUpdate: (() => void) | null = null
  // The records last set, to tell an unchanged list; null once columns were set instead.
  private cycles: Cycle[] | null = []
  private columns: CycleColumns = cycleColumns([])
  private readonly bars = new BarIndex()
  private readonly views: ISeriesPrimitivePaneView[]
  private drawn: Drawn | null = null
  // What `prepare` worked out for the columns about to be set.
  private ready: { columns: CycleColumns; drawn: Drawn | null } | null = null

  constructor() {
    const renderer: ISeriesPrimitivePaneRenderer = { draw: (target) => this.paint(target) }
    this.views = [{ zOrder: () => 'bottom', renderer: () => (this.columns.count ? renderer : null) }]
  }

  attached(param: SeriesAttachedParameter<Time>): void {
    this.chart = param.chart
    this.series = param.series
    this.requestUpdate = param.requestUpdate
  }
  detached(): void {
    this.chart = null
    this.series = null
    this.requestUpdate = null
  }
  paneViews(): readonly ISeriesPrimitivePaneView[] {
    return this.views
  }

  set(cycles: Cycle[]): void {
    if (this.cycles && sameRecords(cycles, this.cycles)) return
    this.use(cycleColumns(cycles))
    this.cycles = cycles
  }

  /** Replaces the cycles with ones already in columns, as a long report's are worked out. */
  setColumns(columns: CycleColumns): void {
    this.use(columns)
    this.cycles = null
  }

  /** Works out the boxes in view of columns about to be set, in a task of the caller's, so that
   * the frame that shows them only paints; a changed view works them out again. */
  prepare(columns: CycleColumns): void {
    if (!this.chart || !this.series) return
    const shown = { columns: this.columns, drawn: this.drawn }
    this.columns = columns
    this.drawn = null
    const drawn = this.draw(themeVar('success-rgb'), themeVar('danger-rgb'))
    this.ready = { columns, drawn: drawn && drawn === this.drawn ? drawn : null }
    this.columns = shown.columns
    this.drawn = shown.drawn
  }

  private use(columns: CycleColumns): void {
    this.columns = columns
    this.drawn = this.ready?.columns === columns ? this.ready.drawn : null
    this.ready = null
    this.requestUpdate?.()
  }

  /** The candles the series shows, times in seconds: the boxes' times are found among them. */
  setBars(bars: ReadonlyArray<{ time: number }>): void {
    this.bars.set(bars)
    this.drawn = null
    this.ready = null
    this.requestUpdate?.()
  }

  count(): number {
    return this.columns.count
  }

  /** Hands on the box of each cycle in view; false when there is no chart to place them on. */
  private place(sink: BoxSink): boolean {
    const chart = this.chart
    const series = this.series
    if (!chart || !series) return false
    const scale = chart.timeScale()
    // Only the cycles that reach into the visible range are placed: a long report has thousands.
    const range = scale.getVisibleRange()
    const from = range ? (range.from as number) : -Infinity
    const to = range ? (range.to as number) : Infinity
    const bars = this.bars
    placeBoxes(
      this.columns,
      from,
      to,
      recent((time) => bars.x(scale, time)),
      recent((price) => series.priceToCoordinate(price)),
      sink,
    )
    return true
  }

  boxes(): CycleBox[] {
    const out: CycleBox[] = []
    this.place((left, right, top, bottom, pnl) => out.push({ left, right, top, bottom, pnl }))
    return out
  }

  private draw(gain: string, loss: string): Drawn | null {
    const view = viewKey(this.chart, this.series, `${gain} ${loss}`)
    if (view !== null && this.drawn?.view === view) return this.drawn
    const merging = new NarrowRuns()
    this.place(merging.add)
    const { wide, runs } = merging.done()
    if (!wide.length && !runs.length) {
      this.drawn = null
      return null
    }
    // One fill and one dashed stroke per colour, however many boxes there are.
    const paths = ([
      [gain, true],
      [loss, false],
    ] as const).map(([rgb, gains]) => {
      const fill = new Path2D()
      const edge = new Path2D()
      for (const list of [wide, runs]) {
        for (const b of list) {
          if (b.pnl >= 0 !== gains) continue
          fill.rect(b.left, b.top, b.right - b.left, b.bottom - b.top)
          // A run too narrow or too flat to show a dash gets only its fill.
          if (list === wide || (b.right - b.left >= RUN_MAX_WIDTH && b.bottom - b.top >= RUN_MAX_WIDTH))
            edge.rect(b.left + 0.5, b.top + 0.5, b.right - b.left - 1, b.bottom - b.top - 1)
        }
      }
      return { rgb, fill, edge }
    })
    const drawn = { view: view ?? '', wide, paths }
    this.drawn = view === null ? null : drawn
    return drawn
  }

  private paint(target: DrawTarget): void {
    const gain = themeVar('success-rgb')
    const loss = themeVar('danger-rgb')
    const drawn = this.draw(gain, loss)
    if (!drawn) return
    target.useMediaCoordinateSpace(({ context: ctx, mediaSize }) => {
      ctx.save()
      ctx.font = uiFont(LABEL_FONT_SIZE)
      ctx.textBaseline = 'middle'
      ctx.textAlign = 'right'
      for (const { rgb, fill, edge } of drawn.paths) {
        ctx.fillStyle = `rgba(${rgb}, 0.1)`
        ctx.fill(fill)
        ctx.strokeStyle = `rgba(${rgb}, 0.35)`
        ctx.lineWidth = 1
        ctx.setLineDash([4, 3])
        ctx.stroke(edge)
        ctx.setLineDash([])
      }
      for (const b of drawn.wide) {
        if (b.right - b.left < LABEL_MIN_WIDTH) continue
        const text = cycleLabel(b.pnl)
        const end = labelEnd(b, ctx.measureText(text).width, mediaSize.width)
        if (end === null) continue
        ctx.fillStyle = `rgba(${b.pnl >= 0 ? gain : loss}, 0.9)`
        ctx.fillText(text, end, b.top - 7)
      }
      ctx.restore()
    })
  }
}
