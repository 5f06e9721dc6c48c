import type { WireKline } from '../bridge/tradingRecords'
import type { Bar } from './chartMath'

/**
 * Bars handed to the chart library at once, at least. The library redoes work over every bar it
 * holds on each data change (the full series on `setData`, and again on every `update` and
 * paint), so a long history is not given to it whole: it gets the latest bars, and older ones
 * are added as the user scrolls or zooms out towards them. The first window is what the view
 * shows at the spacing it opens with, plus a margin; a view fitted to its content asks for what
 * its width shows at the library's smallest spacing, so it looks the same as with the whole
 * history.
 */
export const WINDOW_BARS = 1000
export const WINDOW_MARGIN_BARS = 500

/** Bars the library is given for a view `width` pixels wide drawn at `spacing` pixels a bar. */
export function windowBars(width: number, spacing: number): number {
  const shown = spacing > 0 && width > 0 ? Math.ceil(width / spacing) : 0
  return Math.max(WINDOW_BARS, shown + WINDOW_MARGIN_BARS)
}

/** A step back into the history, in bars, each time the view nears the window's first bar. */
export const EXTEND_BARS = 3000

type Candle = Pick<WireKline, 'start_ts_ms' | 'open' | 'high' | 'low' | 'close'>

/** The candle-like view of a displayed bar that the overlay maths reads (start time and close). */
export interface DisplayedPoint {
  start_ts_ms: number
  close: number
}

/**
 * The series as displayed: the store's candles (Heikin-Ashi when chosen) and the part of them
 * the chart library holds, from `first` to the end. Heikin-Ashi depends on every earlier bar, so
 * its opens are kept for the whole history in one numeric array; a live candle recomputes only
 * the last one.
 */
export class SeriesWindow {
  private source: readonly Candle[] = []
  private heikin = false
  private haOpen = new Float64Array(0)
  private haCount = 0
  // The store's candles the window covers, copied once: the same list only ever changes at its
  // end (a live candle replaces the last one or adds one), so the copy is brought up to date
  // from its last element on instead of being made again for every new bar.
  private kept: { all: readonly Candle[]; first: number; list: Candle[] } | null = null
  /** Index in the candles of the first bar the library holds. */
  first = 0

  /** A new series: the latest `size` bars are shown. */
  reset(source: readonly Candle[], heikin: boolean, size = WINDOW_BARS): void {
    this.source = source
    this.heikin = heikin
    this.first = Math.max(0, source.length - size)
    this.computeHeikin(0)
  }

  /**
   * `added` candles arrived in front of the same series. When the window already starts at the
   * first candle it takes in as many as a step back does (a long stretch at once, the older part
   * of a long first reply, stays in memory for the scroll); otherwise it keeps its bars. Returns
   * the number of bars the library must be given in front.
   */
  prepend(source: readonly Candle[], added: number): number {
    const taken = this.first === 0 ? Math.min(added, EXTEND_BARS) : 0
    this.source = source
    this.first = this.first + added - taken
    this.computeHeikin(0)
    return taken
  }

  /** Moves the window's start back by up to `count` bars; returns how many it moved. */
  extend(count = EXTEND_BARS): number {
    const moved = Math.min(this.first, Math.max(0, count))
    this.first -= moved
    return moved
  }

  /** A live candle replaced or appended the last one of `source` (the same list, changed in place). */
  live(source: readonly Candle[]): void {
    this.source = source
    this.computeHeikin(source.length - 1)
  }

  /** Candles before the window that it can still take in. */
  hidden(): number {
    return this.first
  }

  length(): number {
    return this.source.length - this.first
  }

  /** The displayed bar of candle `i` (an index into the whole history). */
  bar(i: number): Bar {
    const c = this.source[i]
    const time = c.start_ts_ms / 1000
    if (!this.heikin) return { time, open: c.open, high: c.high, low: c.low, close: c.close }
    const open = this.haOpen[i]
    const close = (c.open + c.high + c.low + c.close) / 4
    return { time, open, high: Math.max(c.high, open, close), low: Math.min(c.low, open, close), close }
  }

  /** The bars of the window, plain objects with the time in seconds, for the library. */
  bars(): Bar[] {
    const out = new Array<Bar>(this.length())
    for (let i = this.first, j = 0; i < this.source.length; i++, j++) out[j] = this.bar(i)
    return out
  }

  last(): Bar | null {
    return this.source.length > this.first ? this.bar(this.source.length - 1) : null
  }

  /** The store's candles the window covers (the list itself when it covers them all). */
  candles<T extends Candle>(all: readonly T[]): readonly T[] {
    if (this.first === 0) return all
    const kept = this.kept
    const n = all.length - this.first
    if (kept && kept.all === all && kept.first === this.first && kept.list.length > 0 && kept.list.length <= n) {
      const list = kept.list as T[]
      for (let i = list.length - 1; i < n; i++) list[i] = all[this.first + i]
      return list
    }
    const list = all.slice(this.first)
    this.kept = { all, first: this.first, list }
    return list
  }

  /** Displayed start and close of the bars from `from` (an index into the history) to `to` (excluded). */
  points(from: number, to = this.source.length): DisplayedPoint[] {
    const start = Math.max(0, from)
    const out = new Array<DisplayedPoint>(Math.max(0, to - start))
    for (let i = start; i < to; i++) out[i - start] = { start_ts_ms: this.source[i].start_ts_ms, close: this.closeAt(i) }
    return out
  }

  /** Displayed closes from `from` to the end. */
  closes(from: number): number[] {
    const start = Math.max(0, from)
    const out = new Array<number>(Math.max(0, this.source.length - start))
    for (let i = start; i < this.source.length; i++) out[i - start] = this.closeAt(i)
    return out
  }

  private closeAt(i: number): number {
    const c = this.source[i]
    return this.heikin ? (c.open + c.high + c.low + c.close) / 4 : c.close
  }

  private computeHeikin(from: number): void {
    const src = this.source
    if (!this.heikin) {
      this.haCount = 0
      return
    }
    const start = Math.max(0, Math.min(from, this.haCount))
    if (this.haOpen.length < src.length) {
      // room for the live bars of a while, so appending does not copy the history each time
      const grown = new Float64Array(src.length + 1024)
      grown.set(this.haOpen.subarray(0, start))
      this.haOpen = grown
    }
    const ha = this.haOpen
    for (let i = start; i < src.length; i++) {
      const c = src[i]
      if (i === 0) {
        ha[0] = (c.open + c.close) / 2
      } else {
        const p = src[i - 1]
        ha[i] = (ha[i - 1] + (p.open + p.high + p.low + p.close) / 4) / 2
      }
    }
    this.haCount = src.length
  }
}
