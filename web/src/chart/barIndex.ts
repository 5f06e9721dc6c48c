// The candles' open times in series order, for placing a candle's time on the chart through its
// logical index: the time scale's own conversion searches and builds a time object per call,
// which adds up to most of a repaint once a long report has tens of thousands of boxes and lines.
import type { ITimeScaleApi, Logical, Time, UTCTimestamp } from 'lightweight-charts'

export class BarIndex {
  private times = new Float64Array(0)

  /** The candles as the series shows them, times in seconds. */
  set(bars: ReadonlyArray<{ time: number }>): void {
    const times = new Float64Array(bars.length)
    for (let i = 0; i < bars.length; i++) times[i] = bars[i].time
    this.times = times
  }

  /** The index of the candle opening exactly at the time, or -1. */
  of(time: number): number {
    const times = this.times
    let lo = 0
    let hi = times.length - 1
    while (lo <= hi) {
      const mid = (lo + hi) >> 1
      const v = times[mid]
      if (v < time) lo = mid + 1
      else if (v > time) hi = mid - 1
      else return mid
    }
    return -1
  }

  /** The time's x, as the time scale would give it: a candle's time by its index, any other
   * time by the scale itself. */
  x(scale: ITimeScaleApi<Time>, time: number): number | null {
    const i = this.of(time)
    return i >= 0 ? scale.logicalToCoordinate(i as Logical) : scale.timeToCoordinate(time as UTCTimestamp)
  }
}
