// The levels' labels on the price axis, drawn by the chart itself rather than by their price
// lines: the axis stacks its own labels only among themselves, so they would lie under the last
// price's label and its countdown, and reach under the scale buttons. Here every label gets its
// place from one layout that knows all three; the look is the axis' own.
import type {
  IChartApi,
  ISeriesPrimitive,
  ISeriesPrimitivePaneRenderer,
  ISeriesPrimitivePaneView,
  SeriesAttachedParameter,
  Time,
} from 'lightweight-charts'
import { uiFontFamily } from '../theme'

/** One label as laid out: its line's price, the place of its middle, its text and colours. */
export interface PlacedAxisLabel {
  price: number
  y: number
  text: string
  colour: string
  textColour: string
}

type DrawTarget = Parameters<ISeriesPrimitivePaneRenderer['draw']>[0]

/** The axis label's height at a font size, as the axis draws its own: the text and 2.5/12 of it above and below. */
export const axisLabelHeight = (fontSize: number) => fontSize * (1 + 5 / 12)

export class AxisLabels implements ISeriesPrimitive<Time> {
  private chart: IChartApi | null = null
  private readonly views: ISeriesPrimitivePaneView[]

  /** `layout` gives the labels with their places when the axis is drawn. */
  constructor(private readonly layout: () => readonly PlacedAxisLabel[]) {
    const renderer: ISeriesPrimitivePaneRenderer = { draw: (target) => this.paint(target) }
    this.views = [{ zOrder: () => 'normal', renderer: () => renderer }]
  }

  attached(param: SeriesAttachedParameter<Time>): void {
    this.chart = param.chart
  }
  detached(): void {
    this.chart = null
  }
  // Drawn on the axis after its figures and before the last price's label, which stays on top.
  priceAxisPaneViews(): readonly ISeriesPrimitivePaneView[] {
    return this.views
  }

  private paint(target: DrawTarget): void {
    const chart = this.chart
    if (!chart) return
    const labels = this.layout()
    if (!labels.length) return
    const fontSize = chart.options().layout.fontSize
    const font = `${fontSize}px ${chart.options().layout.fontFamily || uiFontFamily()}`
    const height = axisLabelHeight(fontSize)
    // the axis' own geometry: 1 px of border, the 5 px of a tick mark's length and a padding of
    // 5/12 of the font size on each side of the text
    const inner = (fontSize / 12) * 5
    const border = 1
    const tick = 5
    target.useBitmapCoordinateSpace(({ context: ctx, horizontalPixelRatio: hpr, verticalPixelRatio: vpr }) => {
      ctx.save()
      ctx.font = font
      ctx.textBaseline = 'middle'
      const h = Math.round(height * vpr)
      const left = Math.round(border * hpr)
      const radius = 2 * hpr
      for (const l of labels) {
        const width = Math.round((border + tick + inner * 2 + Math.ceil(ctx.measureText(l.text).width)) * hpr)
        const top = Math.round((l.y - height / 2) * vpr)
        ctx.setTransform(1, 0, 0, 1, 0, 0)
        ctx.fillStyle = l.colour
        ctx.beginPath()
        ctx.roundRect(left, top, width, h, [0, radius, radius, 0])
        ctx.fill()
        ctx.setTransform(hpr, 0, 0, vpr, 0, 0)
        ctx.fillStyle = l.textColour
        ctx.fillText(l.text, border + tick + inner, (top + h / 2) / vpr)
      }
      ctx.restore()
    })
  }
}
