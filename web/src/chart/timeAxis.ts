// Charts whose time labels stay whole. The library centres each label on its bar and lets the
// axis cut the ones near either end (the first label of a fitted chart loses its first letters);
// it keeps such a label inside only where the view cannot scroll past that end. Here every label
// that would cross an end moves inward, and one that then would run into its neighbour, or that
// is wider than the axis, is left out.
import { createChartEx, defaultHorzScaleBehavior, type ChartOptions, type DeepPartial, type IChartApi, type TimeMark } from 'lightweight-charts'
import { uiFontFamily } from '../theme'

/** Room kept between a label moved inward and the next one, as a share of the font size. */
const LABEL_GAP = 0.5

/** The text width in px of a label in the axis' font (bold for the heaviest labels). */
export type LabelWidth = (text: string, bold: boolean) => number

/**
 * Marks every label for the library's own moving inward at the ends of an axis `width` px wide
 * and empties the end labels that could then not stand whole beside their neighbours. `heaviest`
 * is the weight the library draws in bold.
 */
export function keepLabelsWhole(marks: TimeMark[], width: number, heaviest: number, measure: LabelWidth, gap: number): void {
  const shown = marks.filter((m) => m.label !== '').sort((a, b) => a.coord - b.coord)
  for (const m of shown) m.needAlignCoordinate = true
  if (!(width > 0)) return
  const spans = shown.map((m) => {
    const w = measure(m.label, m.weight >= heaviest)
    const natural = m.coord - w / 2
    const left = Math.min(Math.max(natural, 0), width - w)
    return { left, right: left + w, moved: left !== natural, whole: w <= width }
  })
  // Only a label moved inward can meet its neighbour: the library spaces the others apart.
  shown.forEach((m, i) => {
    const s = spans[i]
    const prev = spans[i - 1]
    const next = spans[i + 1]
    const crowded = s.moved && ((prev && prev.right + gap > s.left) || (next && s.right + gap > next.left))
    if (!s.whole || crowded) m.label = ''
  })
}

let measurer: CanvasRenderingContext2D | null | undefined

/** `createChart` with time labels that stay whole (see `keepLabelsWhole`). */
export function createTimeChart(el: HTMLElement, options: DeepPartial<ChartOptions>): IChartApi {
  const Base = defaultHorzScaleBehavior()
  let chart: IChartApi | null = null
  class WholeLabels extends Base {
    override maxTickMarkWeight(marks: TimeMark[]) {
      const heaviest = super.maxTickMarkWeight(marks)
      if (!chart || typeof document === 'undefined') return heaviest
      if (measurer === undefined) measurer = document.createElement('canvas').getContext('2d')
      const ctx = measurer
      if (!ctx) return heaviest
      const { fontSize, fontFamily } = chart.options().layout
      const family = fontFamily || uiFontFamily()
      const plain = `${fontSize}px ${family}`
      const bold = `bold ${fontSize}px ${family}`
      keepLabelsWhole(
        marks,
        chart.timeScale().width(),
        heaviest,
        (text, heavy) => {
          ctx.font = heavy ? bold : plain
          return ctx.measureText(text).width
        },
        fontSize * LABEL_GAP,
      )
      return heaviest
    }
  }
  // The library's own chart starts from this date format (its crosshair's time label).
  chart = createChartEx(el, new WholeLabels(), { ...options, localization: { dateFormat: "dd MMM 'yy", ...options.localization } } as never) as IChartApi
  return chart
}
