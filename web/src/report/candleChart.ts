// The report's candle chart as the library makes it, and a throw-away one painted ahead of need.
import { ColorType, CrosshairMode, type IChartApi, type ISeriesApi, type Time, type UTCTimestamp } from 'lightweight-charts'
import { currentLocaleTag } from '../i18n'
import { chartThemeOptions, candleColors } from '../chart/chartTheme'
import { uiFontFamily } from '../theme'
import { tickMarkLabel } from '../chart/chartMath'
import { createTimeChart } from '../chart/timeAxis'

let measurer: CanvasRenderingContext2D | null | undefined

/**
 * The width the library gives its price axis once candles from `low` to `high` are shown whole,
 * worked out as it does: the widest of the prices it would show at the top and bottom edges of
 * the pane, each a whole number plus a fraction in the series' format, digits counted as zeros,
 * plus the axis' tick, border and paddings, made even. The labels of its ticks lie between those
 * two. 0 when it cannot be told here.
 */
export function priceAxisWidth(chart: IChartApi, series: ISeriesApi<'Candlestick'>, low: number, high: number): number {
  if (!(low <= high)) return 0
  const paneHeight = chart.paneSize().height
  if (!(paneHeight > 3)) return 0
  if (measurer === undefined) measurer = typeof document === 'undefined' ? null : document.createElement('canvas').getContext('2d')
  if (!measurer) return 0
  const options = chart.options()
  const margins = series.priceScale().options().scaleMargins
  const format = series.priceFormatter()
  if (low === high) {
    const minMove = series.options().priceFormat.minMove ?? 0.01
    low -= 5 * minMove
    high += 5 * minMove
  }
  const below = margins.bottom * paneHeight
  const inner = paneHeight - margins.top * paneHeight - below
  const priceAt = (y: number) => low + (high - low) * ((paneHeight - 1 - y - below) / (inner - 1))
  const top = priceAt(1)
  const bottom = priceAt(paneHeight - 2)
  const labels = [format.format(Math.floor(Math.min(top, bottom)) + 0.11111111111111), format.format(Math.ceil(Math.max(top, bottom)) - 0.11111111111111)]
  const { fontSize, fontFamily } = options.layout
  measurer.font = `${fontSize}px ${fontFamily || uiFontFamily()}`
  let widest = 0
  for (const label of labels) widest = Math.max(widest, measurer.measureText(label.replace(/[2-9]/g, '0')).width)
  const padding = (fontSize / 12) * 5
  const width = Math.ceil(1 + 5 + 2 * padding + 5 + (widest || 34))
  return width + (width % 2)
}

/**
 * The report's candle chart, made with the series' price format. Given the first page's lowest
 * and highest prices, its price axis starts as wide as those candles will want: otherwise the
 * frame that first paints them widens it and resizes every canvas of the chart on top of the
 * drawing. `releaseAxis` hands the width back to the library once they are up.
 */
export function createCandleChart(el: HTMLElement, width: number, height: number, priceFormat?: { type: 'price'; precision: number; minMove: number }, scaleMargins?: { top: number; bottom: number }, first?: { low: number; high: number }): { chart: IChartApi; series: ISeriesApi<'Candlestick'> } {
  const chart = createTimeChart(el, {
    width,
    height,
    layout: { background: { type: ColorType.Solid, color: 'transparent' }, fontSize: 11, attributionLogo: false },
    // The library's own labels build a locale format for each one drawn.
    timeScale: { timeVisible: true, secondsVisible: false, tickMarkFormatter: (time: Time, type: number, locale: string) => tickMarkLabel(Number(time), type, locale) },
    crosshair: { mode: CrosshairMode.Normal },
    // The chart's own default is the browser's language, which a C or POSIX locale makes an
    // invalid tag: its time labels would throw and nothing would be drawn.
    localization: { locale: currentLocaleTag() },
  })
  chart.applyOptions(chartThemeOptions())
  const series = chart.addCandlestickSeries({ ...candleColors(), borderVisible: false, lastValueVisible: false, ...(priceFormat ? { priceFormat } : {}) })
  if (scaleMargins) series.priceScale().applyOptions({ scaleMargins })
  if (first) {
    const minimumWidth = priceAxisWidth(chart, series, first.low, first.high)
    if (minimumWidth) chart.applyOptions({ rightPriceScale: { minimumWidth } })
  }
  return { chart, series }
}

export function releaseAxis(chart: IChartApi): void {
  if (chart.options().rightPriceScale.minimumWidth) chart.applyOptions({ rightPriceScale: { minimumWidth: 0 } })
}

const WARM_BARS = 3000
let warmed = false

/**
 * Paints a hidden chart of made-up candles twice, once a page. The first picture of a long
 * report's candles otherwise runs the library's drawing code for the first time, slowly, in one
 * long frame; run here first, while a report is being worked out, that code is compiled and its
 * fonts and formats made. Gives a function that stops it early.
 */
export function warmCandleChart(): () => void {
  if (warmed || typeof document === 'undefined' || typeof requestAnimationFrame === 'undefined') return () => {}
  warmed = true
  let el: HTMLDivElement | null = null
  let made: ReturnType<typeof createCandleChart> | null = null
  let frame: number | null = null
  let timer: ReturnType<typeof setTimeout> | null = null
  let round = 0
  const bars = (shift: number) =>
    Array.from({ length: WARM_BARS }, (_, i) => {
      const mid = 100 + 10 * Math.sin((i + shift) / 40)
      const up = (i + shift) % 3 !== 0
      return { time: (1_700_000_000 + (i + shift) * 3600) as UTCTimestamp, open: up ? mid - 1 : mid + 1, high: mid + 2, low: mid - 2, close: up ? mid + 1 : mid - 1 }
    })
  const stop = () => {
    if (frame !== null) cancelAnimationFrame(frame)
    if (timer !== null) clearTimeout(timer)
    frame = null
    timer = null
    made?.chart.remove()
    el?.remove()
    made = null
    el = null
  }
  // The chart is made in a task of its own; then each round hands it candles in a task, and the
  // library paints them in the frame after it; the next round waits for that frame.
  const next = () => {
    timer = null
    if (!made) {
      el = document.createElement('div')
      el.setAttribute('aria-hidden', 'true')
      el.dataset.role = 'chart-warm'
      el.style.cssText = 'position:fixed;left:-10000px;top:0;width:640px;height:320px;visibility:hidden;pointer-events:none;contain:strict'
      document.body.appendChild(el)
      made = createCandleChart(el, 640, 320, { type: 'price', precision: 2, minMove: 0.01 })
      timer = setTimeout(next, 0)
      return
    }
    if (round === 2) return stop()
    made.series.setData(bars(round * WARM_BARS))
    made.chart.timeScale().fitContent()
    round++
    frame = requestAnimationFrame(() => {
      frame = requestAnimationFrame(() => {
        frame = null
        timer = setTimeout(next, 0)
      })
    })
  }
  timer = setTimeout(next, 0)
  return () => {
    if (frame === null && timer === null) return
    stop()
    warmed = false
  }
}
