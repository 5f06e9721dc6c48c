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

  get length(): number {
    return this.times.length
  }

  /** The open time of the candle at the index. */
  timeAt(i: number): number {
    return this.times[i]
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

/** The conversion with its last two answers kept: neighbouring cycles and plans often share a
 * candle or a price, and a fitted long report converts tens of thousands of them on every repaint. */
export function recent(convert: (v: number) => number | null): (v: number) => number | null {
  let k1 = NaN
  let v1: number | null = null
  let k2 = NaN
  let v2: number | null = null
  return (v) => {
    if (v === k1) return v1
    if (v === k2) return v2
    k2 = k1
    v2 = v1
    k1 = v
    return (v1 = convert(v))
  }
}
