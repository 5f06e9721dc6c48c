import type { IChartApi, ISeriesApi, SeriesType } from 'lightweight-charts'

/**
 * A text that names the view an overlay is placed in: the visible bars and the plot width for
 * the times, the places of two prices for the (linear) price scale, and what else the overlay's
 * drawing depends on (`extra`). Other overlays repaint the chart as they arrive, and a still view
 * then draws what was placed for it again instead of placing it again. Null when the view cannot
 * be told (a scale that is not linear, no range yet).
 */
export function viewKey(chart: IChartApi | null, series: ISeriesApi<SeriesType> | null, extra: string): string | null {
  if (!chart || !series) return null
  const scale = chart.timeScale()
  const range = scale.getVisibleLogicalRange()
  if (!range || series.priceScale().options().mode !== 0) return null
  const y0 = series.priceToCoordinate(0)
  const y1 = series.priceToCoordinate(1)
  if (y0 === null || y1 === null) return null
  return `${range.from} ${range.to} ${scale.width()} ${y0} ${y1} ${extra}`
}
