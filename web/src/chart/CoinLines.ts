// The chosen coin's levels as price lines on the candle series, with text badges beside the
// price axis for the labelled ones. Everything is rebuilt on each render: the set is small and
// changes with every poll of the coin. The labels on the axis itself are drawn by the chart's
// `AxisLabels` from `drawn()`, the lines' own being off.
import type {
  IPriceLine,
  ISeriesApi,
  ISeriesPrimitive,
  ISeriesPrimitivePaneRenderer,
  ISeriesPrimitivePaneView,
  SeriesAttachedParameter,
  SeriesType,
  Time,
} from 'lightweight-charts'
import { t } from '../i18n'
import { themeVar, uiFont } from '../theme'
import { LABEL_COLORS, LINE_SHAPES, formatCost, lineColors, type LineKind } from './overlays'

// the badges' text, as large as the chart's own labels
const BADGE_FONT_SIZE = 11
const BADGE_HEIGHT = 15
const BADGE_GAP = BADGE_HEIGHT + 2
/** Grid rungs beyond this many are drawn as bare lines so the axis stays readable. */
export const LABELLED_GRID_LEVELS = 8

export interface Badge {
  price: number
  text: string
  colour: string
}

type DrawTarget = Parameters<ISeriesPrimitivePaneRenderer['draw']>[0]

/** The badges that fit: from the top down, each at least a badge height below the last kept one. */
export function placeBadges(badges: readonly Badge[], toY: (price: number) => number | null): Array<Badge & { y: number }> {
  const mapped: Array<Badge & { y: number }> = []
  for (const b of badges) {
    const y = toY(b.price)
    if (y !== null) mapped.push({ ...b, y })
  }
  mapped.sort((a, b) => a.y - b.y)
  const kept: Array<Badge & { y: number }> = []
  for (const b of mapped) if (!kept.length || b.y - kept[kept.length - 1].y >= BADGE_GAP) kept.push(b)
  return kept
}

export class PriceBadges implements ISeriesPrimitive<Time> {
  private series: ISeriesApi<SeriesType> | null = null
  private requestUpdate: (() => void) | null = null
  private badges: Badge[] = []
  private place: (y: number) => number | null = (y) => y
  private readonly views: ISeriesPrimitivePaneView[]

  constructor() {
    const renderer: ISeriesPrimitivePaneRenderer = { draw: (target) => this.paint(target) }
    // Over the crosshair's line too, which would otherwise run through a badge's text.
    this.views = [{ zOrder: () => 'top', renderer: () => renderer }]
  }

  attached(param: SeriesAttachedParameter<Time>): void {
    this.series = param.series
    this.requestUpdate = param.requestUpdate
  }
  detached(): void {
    this.series = null
    this.requestUpdate = null
  }
  paneViews(): readonly ISeriesPrimitivePaneView[] {
    return this.views
  }

  set(badges: Badge[]): void {
    this.badges = badges
    this.requestUpdate?.()
  }

  /** Where a badge stands for a line at y: `place` moves it clear of what lies over the pane, or leaves it out (null). */
  placeBy(place: (y: number) => number | null): void {
    this.place = place
    this.requestUpdate?.()
  }

  /** The badges as last placed, for the tests' view of what the pane shows. */
  placed(): Array<Badge & { y: number }> {
    const series = this.series
    if (!series) return []
    return placeBadges(this.badges, (p) => {
      const y = series.priceToCoordinate(p)
      return y === null ? null : this.place(y)
    })
  }

  private paint(target: DrawTarget): void {
    const kept = this.placed()
    if (!kept.length) return
    target.useMediaCoordinateSpace(({ context: ctx, mediaSize }) => {
      ctx.save()
      ctx.font = uiFont(BADGE_FONT_SIZE)
      ctx.textBaseline = 'middle'
      for (const b of kept) {
        const width = ctx.measureText(b.text).width + 12
        const left = mediaSize.width - width - 6
        ctx.fillStyle = b.colour
        ctx.beginPath()
        ctx.roundRect(left, b.y - BADGE_HEIGHT / 2, width, BADGE_HEIGHT, 3)
        ctx.fill()
        ctx.fillStyle = themeVar('on-accent')
        ctx.fillText(b.text, left + 6, b.y + 0.5)
      }
      ctx.restore()
    })
  }
}

export interface GridLevel {
  price: number
  cost: number | null
}

export interface CoinLineValues {
  avg: number | null
  breakeven: number | null
  tp: number | null
  stop: number | null
  liq: number | null
  intent: number | null
  targets: number[]
  trailArmed: boolean
  grid: GridLevel[]
}

export type CoinLineFlags = Partial<Record<'avg' | 'breakeven' | 'tp' | 'stop' | 'grid' | 'liq', boolean>>

/** The lines drawn last, for the tests' hook. */
export interface DrawnLine {
  kind: LineKind
  price: number
  labelled: boolean
  text: string
  /** The colour of its labels on the axis and beside it. */
  labelColour: string
}

export class CoinLines {
  private lines: IPriceLine[] = []
  private drawnLines: DrawnLine[] = []
  readonly badges = new PriceBadges()

  constructor(private readonly series: ISeriesApi<'Candlestick'>) {
    series.attachPrimitive(this.badges)
  }

  drawn(): readonly DrawnLine[] {
    return this.drawnLines
  }

  render(v: CoinLineValues, flags: CoinLineFlags = {}): void {
    this.clear()
    const on = (k: keyof CoinLineFlags) => flags[k] !== false
    const colours = lineColors()
    const onAccent = themeVar('on-accent')
    const badges: Badge[] = []
    const add = (kind: Exclude<LineKind, 'band' | 'drawings'>, price: number, text: string, labelled = true) => {
      const shape = LINE_SHAPES[kind]
      this.lines.push(
        this.series.createPriceLine({
          price,
          color: colours[kind],
          lineWidth: shape.width,
          lineStyle: shape.style,
          // its label on the axis comes from the chart's own layout of all of them
          axisLabelVisible: false,
          axisLabelColor: LABEL_COLORS[kind],
          axisLabelTextColor: onAccent,
          title: '',
        }),
      )
      this.drawnLines.push({ kind, price, labelled, text, labelColour: LABEL_COLORS[kind] })
      if (labelled && text) badges.push({ price, text, colour: LABEL_COLORS[kind] })
    }
    const present = (x: number | null): x is number => typeof x === 'number' && Number.isFinite(x)
    if (present(v.avg) && on('avg')) add('avg', v.avg, t('chart.mark.avg'))
    if (present(v.breakeven) && on('breakeven')) add('breakeven', v.breakeven, t('chart.mark.breakeven'))
    if (present(v.tp) && on('tp')) {
      if (v.trailArmed) add('trail', v.tp, t('chart.mark.trail'))
      else add('tp', v.tp, t('chart.mark.tp'))
    }
    if (present(v.intent)) add('intent', v.intent, t('chart.mark.tp_intent'))
    if (present(v.stop) && on('stop')) add('stop', v.stop, t('chart.mark.stop'))
    if (present(v.liq) && on('liq')) add('liq', v.liq, t('chart.mark.liq'))
    if (on('tp')) v.targets.forEach((price, i) => add('tp', price, t('chart.mark.target', { no: i + 1 })))
    if (on('grid')) {
      v.grid.forEach((level, i) => add('grid', level.price, level.cost === null ? '' : formatCost(level.cost), i < LABELLED_GRID_LEVELS))
    }
    this.badges.set(badges)
  }

  clear(): void {
    for (const line of this.lines) this.series.removePriceLine(line)
    this.lines = []
    this.drawnLines = []
    this.badges.set([])
  }

  destroy(): void {
    this.clear()
    this.series.detachPrimitive(this.badges)
  }
}
