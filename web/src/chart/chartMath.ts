import type { WireKline } from '../bridge/tradingRecords'

/** A candle as the chart draws it: start time in seconds and the four prices. */
export interface Bar {
  time: number
  open: number
  high: number
  low: number
  close: number
}

type Ohlc = Pick<WireKline, 'open' | 'high' | 'low' | 'close'>

/** Heikin-Ashi candles, each smoothed from the one before; every other field is kept. */
export function heikinAshi<T extends Ohlc>(candles: readonly T[]): T[] {
  const out: T[] = []
  let prev: T | null = null
  for (const c of candles) {
    const close = (c.open + c.high + c.low + c.close) / 4
    const open = prev ? (prev.open + prev.close) / 2 : (c.open + c.close) / 2
    const next: T = { ...c, open, close, high: Math.max(c.high, open, close), low: Math.min(c.low, open, close) }
    out.push(next)
    prev = next
  }
  return out
}

/** The bars the series shows: Heikin-Ashi when chosen, else the candles as they are. */
export function displayBars(candles: readonly WireKline[], candleType: string): Bar[] {
  const source = candleType === 'heikin_ashi' ? heikinAshi(candles) : candles
  return source.map((c) => ({ time: c.start_ts_ms / 1000, open: c.open, high: c.high, low: c.low, close: c.close }))
}

/** Time left in the current bar: "m:ss", or "h:mm:ss" from one hour on; "0:00" once it is over. */
export function countdownText(ms: number): string {
  if (!(ms > 0)) return '0:00'
  const s = Math.floor(ms / 1000)
  const hours = Math.floor(s / 3600)
  const minutes = Math.floor(s / 60) % 60
  const seconds = String(s % 60).padStart(2, '0')
  return hours > 0 ? `${hours}:${String(minutes).padStart(2, '0')}:${seconds}` : `${minutes}:${seconds}`
}

/** Decimals a price tick implies, read from the tick's shortest decimal text. */
export function tickDecimals(tick: number): number {
  if (!(tick > 0)) return 2
  const text = String(tick)
  const exp = text.indexOf('e-')
  if (exp >= 0) return Number(text.slice(exp + 2))
  const dot = text.indexOf('.')
  return dot < 0 ? 0 : text.length - dot - 1
}

/** Decimals for the chart's prices: from the tick when known, else from the size of the price. */
export function seriesPrecision(tick: number, reference: number): number {
  if (tick > 0) return tickDecimals(tick)
  const a = Math.abs(reference)
  if (a === 0 || a >= 1000) return 2
  return a >= 1 ? 3 : 6
}

export function priceFormat(tick: number, reference: number): { type: 'price'; precision: number; minMove: number } {
  const precision = seriesPrecision(tick, reference)
  return { type: 'price', precision, minMove: tick > 0 ? tick : Math.pow(10, -precision) }
}

/** The visible range moved by the bars put in front, so the same bars stay in view. */
export function shiftedRange(range: { from: number; to: number } | null, added: number): { from: number; to: number } | null {
  return range ? { from: range.from + added, to: range.to + added } : null
}

/** Older candles are asked for once the first visible bar comes this close to the start. */
export const OLDER_TRIGGER_INDEX = 12

export function wantsOlder(range: { from: number } | null): boolean {
  return range !== null && range.from <= OLDER_TRIGGER_INDEX
}

/**
 * Tells the view a redraw fitted from one the user scrolled. A fit puts the first bar in view,
 * right where scrolling asks for older bars, but it is no scroll and must bring in nothing:
 * otherwise every redraw takes another page in front and the next fit squeezes it in too.
 * The library applies a fit at its next frame, so every range until then is the redraw's; then
 * the fitted view is noted by its scroll position and bar spacing, which neither a resize nor a
 * new live bar changes. The first range with another position or spacing was scrolled or
 * zoomed, and from it on older bars come as usual until the next fit.
 */
export class FitGuard {
  private state: 'off' | 'fitting' | { position: number; spacing: number } = 'off'
  private fits = 0

  /** A fit was asked for; pass the returned number to `landed` once the library applied it. */
  fitted(): number {
    this.state = 'fitting'
    return ++this.fits
  }

  /** The fit `fit` shows the view at this scroll position and bar spacing (a later fit wins). */
  landed(fit: number, position: number, spacing: number): void {
    if (fit === this.fits && this.state === 'fitting') this.state = { position, spacing }
  }

  /** Whether a view at this position and spacing is still the fitted one (no older bars for it). */
  holds(position: number, spacing: number): boolean {
    const s = this.state
    if (s === 'off') return false
    if (s === 'fitting') return true
    if (Math.abs(position - s.position) < 1e-3 && Math.abs(spacing - s.spacing) < 1e-6) return true
    this.state = 'off'
    return false
  }
}

/** The countdown label under the price: padded with figure spaces to the price's width, the smaller half on the left. */
export function padToWidth(text: string, width: number): string {
  const pad = Math.max(0, width - text.length)
  const left = Math.floor(pad / 2)
  return '\u2007'.repeat(left) + text + '\u2007'.repeat(pad - left)
}

// Options of the time axis labels by the library's tick mark type: year, month, day of month,
// time, time with seconds.
const TICK_PARTS: ReadonlyArray<Intl.DateTimeFormatOptions> = [
  { year: 'numeric' },
  { month: 'short' },
  { day: 'numeric' },
  { hour12: false, hour: '2-digit', minute: '2-digit' },
  { hour12: false, hour: '2-digit', minute: '2-digit', second: '2-digit' },
]
const tickFormats = new Map<string, Intl.DateTimeFormat>()

/**
 * A time axis label: the same text as the chart library's own (the bar's UTC date and time in
 * the locale's words), from one formatter kept per locale and type. The library builds a new
 * locale formatter for every label, which costs milliseconds each on the first drawn frame.
 */
export function tickMarkLabel(time: number, type: number, locale: string): string | null {
  const parts = TICK_PARTS[type]
  if (!parts || !Number.isFinite(time)) return null
  const key = locale + '|' + type
  let format = tickFormats.get(key)
  if (!format) {
    try {
      format = new Intl.DateTimeFormat(locale, { ...parts, timeZone: 'UTC' })
    } catch {
      return null
    }
    tickFormats.set(key, format)
  }
  return format.format(new Date(time * 1000))
}
