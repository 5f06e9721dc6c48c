// The report's candle chart as the library makes it, and a throw-away one painted ahead of need.
import { ColorType, CrosshairMode, createChart, type IChartApi, type ISeriesApi, type Time, type UTCTimestamp } from 'lightweight-charts'
import { currentLocaleTag } from '../i18n'
import { chartThemeOptions, candleColors } from '../chart/chartTheme'
import { tickMarkLabel } from '../chart/chartMath'

export function createCandleChart(el: HTMLElement, width: number, height: number, priceFormat?: { type: 'price'; precision: number; minMove: number }): { chart: IChartApi; series: ISeriesApi<'Candlestick'> } {
  const chart = createChart(el, {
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
  return { chart, series }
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
