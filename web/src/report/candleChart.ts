// The report's candle chart as the library makes it.
import { ColorType, CrosshairMode, createChart, type IChartApi, type ISeriesApi, type Time } from 'lightweight-charts'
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
