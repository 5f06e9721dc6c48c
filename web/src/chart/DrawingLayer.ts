// The user's levels and trend lines on the candle series, kept per symbol and timeframe, with
// selection, dragging and the transient shapes of the tools (trend preview, ruler). Levels are
// price lines so they get an axis label; everything else is painted by one series primitive.
import type {
  IChartApi,
  IPriceLine,
  ISeriesApi,
  ISeriesPrimitive,
  ISeriesPrimitivePaneRenderer,
  ISeriesPrimitivePaneView,
  SeriesAttachedParameter,
  Time,
  UTCTimestamp,
} from 'lightweight-charts'
import type { WireKline } from '../bridge/tradingRecords'
import { themeRgba, themeVar, uiFont } from '../theme'
import {
  HANDLE_SIZE,
  HIT_TOLERANCE,
  distanceToSegment,
  loadDrawings,
  nextIdAfter,
  saveDrawings,
  shiftTime,
  timeAtX,
  xAtTime,
  type ChartPoint,
  type Drawing,
  type NewDrawing,
  type Pixel,
  type TimeMapper,
} from './drawingModel'

const MEASURE_FONT_SIZE = 10
const DASH = [4, 3]

type DrawTarget = Parameters<ISeriesPrimitivePaneRenderer['draw']>[0]
type Ctx = CanvasRenderingContext2D

export interface Hit {
  id: number
  part: 'body' | 'a' | 'b'
}

interface Ruler {
  a: ChartPoint
  b: ChartPoint
  rising: boolean
  labels: string[]
}

interface Drag {
  id: number
  part: Hit['part']
  start: Drawing
  price: number
  logical: number
}

class DrawingPainter implements ISeriesPrimitive<Time> {
  private requestUpdate: (() => void) | null = null
  private readonly views: ISeriesPrimitivePaneView[]

  constructor(layer: DrawingLayer) {
    const view = (z: 'normal' | 'top', paint: (ctx: Ctx, w: number, h: number) => void): ISeriesPrimitivePaneView => {
      const renderer: ISeriesPrimitivePaneRenderer = {
        draw: (target: DrawTarget) =>
          target.useMediaCoordinateSpace(({ context, mediaSize }) => {
            context.save()
            paint(context, mediaSize.width, mediaSize.height)
            context.restore()
          }),
      }
      return { zOrder: () => z, renderer: () => renderer }
    }
    this.views = [
      view('normal', (ctx) => layer.paintTrends(ctx)),
      view('top', (ctx, w, h) => layer.paintRuler(ctx, w, h)),
      view('top', (ctx, w) => layer.paintHandles(ctx, w)),
    ]
  }

  attached(param: SeriesAttachedParameter<Time>): void {
    this.requestUpdate = param.requestUpdate
  }
  detached(): void {
    this.requestUpdate = null
  }
  paneViews(): readonly ISeriesPrimitivePaneView[] {
    return this.views
  }
  refresh(): void {
    this.requestUpdate?.()
  }
}

export class DrawingLayer {
  private readonly painter: DrawingPainter
  private readonly map: Map<string, Drawing[]>
  private key = ''
  private list: Drawing[] = []
  private levels: IPriceLine[] = []
  private visible = true
  private preview: { a: ChartPoint; b: ChartPoint } | null = null
  private ruler: Ruler | null = null
  private selectedId: number | null = null
  private nextId: number
  private candles: readonly WireKline[] = []
  private barMs = 0
  private drag: Drag | null = null

  constructor(
    private readonly chart: IChartApi,
    private readonly series: ISeriesApi<'Candlestick'>,
  ) {
    this.map = loadDrawings()
    this.nextId = nextIdAfter(this.map)
    this.painter = new DrawingPainter(this)
    series.attachPrimitive(this.painter)
  }

  // ---- state ----

  setCandles(candles: readonly WireKline[], barMs: number): void {
    this.candles = candles
    this.barMs = barMs
  }

  switchTo(key: string): void {
    if (this.key) this.keep()
    this.key = key
    this.list = [...(this.map.get(key) ?? [])]
    this.selectedId = null
    this.drag = null
    this.repaint()
  }

  currentKey(): string {
    return this.key
  }

  drawings(): readonly Drawing[] {
    return this.list
  }

  add(d: NewDrawing): Drawing {
    const drawing = { ...d, id: this.nextId++ } as Drawing
    this.list.push(drawing)
    this.save()
    this.repaint()
    return drawing
  }

  undo(): boolean {
    const last = this.list.pop()
    if (!last) return false
    if (this.selectedId === last.id) this.selectedId = null
    this.save()
    this.repaint()
    return true
  }

  remove(id: number): boolean {
    const i = this.list.findIndex((d) => d.id === id)
    if (i < 0) return false
    this.list.splice(i, 1)
    if (this.selectedId === id) this.selectedId = null
    this.save()
    this.repaint()
    return true
  }

  clear(): void {
    this.list = []
    this.selectedId = null
    this.save()
    this.repaint()
  }

  setVisible(flag: boolean): void {
    if (flag === this.visible) return
    this.visible = flag
    if (!flag) this.selectedId = null
    this.repaint()
  }

  /** The horizontal lines' labels for the price axis: price and colour, while the layer shows. */
  axisLabels(): Array<{ price: number; colour: string }> {
    if (!this.visible) return []
    const out: Array<{ price: number; colour: string }> = []
    for (const d of this.list) if (d.kind === 'hline') out.push({ price: d.price, colour: themeVar(d.id === this.selectedId ? 'warn-text' : 'warn') })
    return out
  }

  isVisible(): boolean {
    return this.visible
  }

  count(): number {
    return this.list.length
  }

  selected(): number | null {
    return this.selectedId
  }

  select(id: number | null): void {
    if (id === this.selectedId) return
    this.selectedId = id
    this.repaint()
  }

  showPreview(a: ChartPoint, b: ChartPoint): void {
    this.preview = { a, b }
    this.painter.refresh()
  }
  hidePreview(): void {
    if (!this.preview) return
    this.preview = null
    this.painter.refresh()
  }
  hasPreview(): boolean {
    return this.preview !== null
  }

  showRuler(a: ChartPoint, b: ChartPoint, rising: boolean, labels: string[]): void {
    this.ruler = { a, b, rising, labels }
    this.painter.refresh()
  }
  hideRuler(): void {
    if (!this.ruler) return
    this.ruler = null
    this.painter.refresh()
  }
  rulerState(): Ruler | null {
    return this.ruler
  }

  retheme(): void {
    this.repaint()
  }

  destroy(): void {
    this.removeLevels()
    this.ruler = null
    this.series.detachPrimitive(this.painter)
  }

  // ---- geometry ----

  private mapper(): TimeMapper {
    const scale = this.chart.timeScale()
    return {
      coordinate: (time) => scale.timeToCoordinate(time as UTCTimestamp),
      timeAt: (x) => {
        const t = scale.coordinateToTime(x)
        return typeof t === 'number' ? t : null
      },
      spacing: () => scale.options().barSpacing,
    }
  }

  /** Where a chart point sits on the pane, also beyond the loaded candles. */
  pixel(p: ChartPoint): Pixel | null {
    const x = xAtTime(this.mapper(), this.candles, this.barMs, p.time)
    const y = this.series.priceToCoordinate(p.price)
    return x === null || y === null ? null : { x, y }
  }

  timeAt(x: number): number | null {
    return timeAtX(this.mapper(), this.candles, this.barMs, x)
  }

  hit(x: number, y: number): Hit | null {
    if (!this.visible) return null
    const selected = this.list.find((d) => d.id === this.selectedId)
    if (selected?.kind === 'trend') {
      for (const part of ['a', 'b'] as const) {
        const p = this.pixel(selected[part])
        if (p && Math.abs(p.x - x) <= HIT_TOLERANCE && Math.abs(p.y - y) <= HIT_TOLERANCE) return { id: selected.id, part }
      }
    }
    for (let i = this.list.length - 1; i >= 0; i--) {
      const d = this.list[i]
      if (d.kind === 'hline') {
        const ly = this.series.priceToCoordinate(d.price)
        if (ly !== null && Math.abs(ly - y) <= HIT_TOLERANCE) return { id: d.id, part: 'body' }
      } else {
        const a = this.pixel(d.a)
        const b = this.pixel(d.b)
        if (a && b && distanceToSegment({ x, y }, a, b) <= HIT_TOLERANCE) return { id: d.id, part: 'body' }
      }
    }
    return null
  }

  // ---- dragging ----

  dragStart(x: number, y: number): boolean {
    const hit = this.hit(x, y)
    if (!hit) return false
    this.select(hit.id)
    const price = this.series.coordinateToPrice(y)
    const start = this.list.find((d) => d.id === hit.id)
    if (price === null || !start) return false
    const logical = this.chart.timeScale().coordinateToLogical(x)
    this.drag = { id: hit.id, part: hit.part, start: structuredClone(start), price, logical: logical ?? 0 }
    return true
  }

  dragTo(x: number, y: number, snap?: (p: ChartPoint) => ChartPoint): void {
    const drag = this.drag
    if (!drag) return
    const i = this.list.findIndex((d) => d.id === drag.id)
    const price = this.series.coordinateToPrice(y)
    if (i < 0 || price === null) return
    const s = drag.start
    const dp = price - drag.price
    let next: Drawing
    if (s.kind === 'hline') {
      next = { ...s, price: s.price + dp }
    } else if (drag.part === 'body') {
      const logical = this.chart.timeScale().coordinateToLogical(x) ?? drag.logical
      const bars = Math.round(logical - drag.logical)
      const move = (p: ChartPoint) => ({ time: shiftTime(this.candles, this.barMs, p.time, bars), price: p.price + dp })
      next = { ...s, a: move(s.a), b: move(s.b) }
    } else {
      const time = this.timeAt(x)
      if (time === null) return
      const raw = { time, price }
      const point = snap ? snap(raw) : raw
      next = { ...s, a: drag.part === 'a' ? point : s.a, b: drag.part === 'b' ? point : s.b }
    }
    this.list[i] = next
    this.repaint()
  }

  dragEnd(): void {
    if (!this.drag) return
    this.drag = null
    this.save()
  }

  dragging(): boolean {
    return this.drag !== null
  }

  // ---- drawing ----

  private keep(): void {
    if (this.list.length) this.map.set(this.key, [...this.list])
    else this.map.delete(this.key)
  }

  private save(): void {
    this.keep()
    saveDrawings(this.map)
  }

  private removeLevels(): void {
    for (const line of this.levels) this.series.removePriceLine(line)
    this.levels = []
  }

  private repaint(): void {
    this.removeLevels()
    this.painter.refresh()
    if (!this.visible) return
    for (const d of this.list) {
      if (d.kind !== 'hline') continue
      const selected = d.id === this.selectedId
      this.levels.push(
        this.series.createPriceLine({
          price: d.price,
          color: themeVar(selected ? 'warn-text' : 'warn'),
          lineWidth: selected ? 2 : 1,
          lineStyle: 2,
          // its label on the axis is laid out by the chart with the coin's (`axisLabels`)
          axisLabelVisible: false,
          title: '',
        }),
      )
    }
  }

  private segment(ctx: Ctx, a: ChartPoint, b: ChartPoint): boolean {
    const pa = this.pixel(a)
    const pb = this.pixel(b)
    if (!pa || !pb) return false
    ctx.beginPath()
    ctx.moveTo(pa.x, pa.y)
    ctx.lineTo(pb.x, pb.y)
    ctx.stroke()
    return true
  }

  paintTrends(ctx: Ctx): void {
    if (this.visible) {
      for (const d of this.list) {
        if (d.kind !== 'trend') continue
        const selected = d.id === this.selectedId
        ctx.strokeStyle = themeVar(selected ? 'accent-text' : 'accent')
        ctx.lineWidth = selected ? 3 : 2
        ctx.setLineDash([])
        this.segment(ctx, d.a, d.b)
      }
    }
    if (this.preview) {
      ctx.strokeStyle = themeVar('text-dim')
      ctx.lineWidth = 1
      ctx.setLineDash(DASH)
      this.segment(ctx, this.preview.a, this.preview.b)
      ctx.setLineDash([])
    }
  }

  paintHandles(ctx: Ctx, width: number): void {
    if (!this.visible || this.selectedId === null) return
    const d = this.list.find((x) => x.id === this.selectedId)
    if (!d) return
    const handle = (p: Pixel) => {
      ctx.fillStyle = themeVar('surface-sunken')
      ctx.strokeStyle = themeVar('text')
      ctx.lineWidth = 1.5
      ctx.fillRect(p.x - HANDLE_SIZE / 2, p.y - HANDLE_SIZE / 2, HANDLE_SIZE, HANDLE_SIZE)
      ctx.strokeRect(p.x - HANDLE_SIZE / 2, p.y - HANDLE_SIZE / 2, HANDLE_SIZE, HANDLE_SIZE)
    }
    if (d.kind === 'hline') {
      const y = this.series.priceToCoordinate(d.price)
      if (y === null) return
      ctx.strokeStyle = themeRgba('warn', 0.35)
      ctx.lineWidth = 1
      ctx.beginPath()
      ctx.moveTo(0, y + 0.5)
      ctx.lineTo(width, y + 0.5)
      ctx.stroke()
      handle({ x: 10, y })
      return
    }
    for (const p of [this.pixel(d.a), this.pixel(d.b)]) if (p) handle(p)
  }

  paintRuler(ctx: Ctx, width: number, height: number): void {
    const r = this.ruler
    if (!r) return
    const pa = this.pixel(r.a)
    const pb = this.pixel(r.b)
    if (!pa || !pb) return
    const name = r.rising ? 'success' : 'danger'
    const left = Math.min(pa.x, pb.x)
    const top = Math.min(pa.y, pb.y)
    const w = Math.max(1, Math.abs(pb.x - pa.x))
    const h = Math.max(1, Math.abs(pb.y - pa.y))
    ctx.fillStyle = themeRgba(name, 0.12)
    ctx.fillRect(left, top, w, h)
    ctx.strokeStyle = themeRgba(name, 0.9)
    ctx.lineWidth = 1
    ctx.setLineDash(DASH)
    ctx.strokeRect(left + 0.5, top + 0.5, w - 1, h - 1)
    ctx.setLineDash([])
    const text = r.labels.join('   ')
    ctx.font = uiFont(MEASURE_FONT_SIZE)
    const boxW = ctx.measureText(text).width + 14
    const boxH = 18
    const bx = Math.min(Math.max(2, left + w / 2 - boxW / 2), Math.max(2, width - boxW - 2))
    let by = top - 5 - boxH
    if (by < 2) by = Math.min(top + h + 5, height - boxH - 2)
    ctx.fillStyle = themeRgba('surface-sunken', 0.9)
    ctx.fillRect(bx, by, boxW, boxH)
    ctx.strokeStyle = themeRgba(name, 0.9)
    ctx.setLineDash(DASH)
    ctx.strokeRect(bx + 0.5, by + 0.5, boxW - 1, boxH - 1)
    ctx.setLineDash([])
    ctx.fillStyle = themeVar('text')
    ctx.textBaseline = 'middle'
    ctx.fillText(text, bx + 7, by + boxH / 2)
  }
}
