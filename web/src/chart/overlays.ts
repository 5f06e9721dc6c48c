// What the price chart lays over its candles, as pure functions of the candles, the trades and
// the coin: line colours, cost texts, trade markers, moving averages, band signals and the
// closed cycles. Colours are read from the theme at call time so a theme switch shows at once.
import type { TradeView, WireKline } from '../bridge/tradingRecords'
import { t } from '../i18n'
import { themeRgba, themeVar } from '../theme'
import { CHUNK, finish, grown, type Work } from './slices'

// ---- colours ----

export type LineKind = 'avg' | 'breakeven' | 'tp' | 'trail' | 'grid' | 'stop' | 'band' | 'liq' | 'intent' | 'drawings'

const LINE_COLOUR: Record<LineKind, [name: string, alpha: number | null]> = {
  avg: ['text-dim', 0.55],
  breakeven: ['violet', 0.55],
  tp: ['success', 0.6],
  trail: ['teal', 0.65],
  grid: ['heat', 0.5],
  stop: ['danger', 0.95],
  band: ['text-dim', 0.45],
  liq: ['danger', 0.85],
  intent: ['warn', 0.95],
  drawings: ['accent', null],
}

export function lineColors(): Record<LineKind, string> {
  const out = {} as Record<LineKind, string>
  for (const [kind, [name, alpha]] of Object.entries(LINE_COLOUR) as [LineKind, [string, number | null]][]) {
    out[kind] = alpha === null ? themeVar(name) : themeRgba(name, alpha)
  }
  return out
}

/** Axis label and badge colours: fixed, readable with white text in both themes. */
export const LABEL_COLORS: Readonly<Record<Exclude<LineKind, 'drawings'>, string>> = {
  avg: '#6f737d',
  breakeven: '#7f57c4',
  tp: '#2f8d5d',
  trail: '#2f7d8d',
  grid: '#c26a12',
  stop: '#b93c3c',
  band: '#6f737d',
  liq: '#a83246',
  intent: '#b8862c',
}

/** Width and style (0 solid, 2 dashed, 3 large dashed) of each coin line. */
export const LINE_SHAPES: Readonly<Record<Exclude<LineKind, 'band' | 'drawings'>, { width: 1 | 2; style: 0 | 2 | 3 }>> = {
  avg: { width: 1, style: 2 },
  breakeven: { width: 1, style: 2 },
  tp: { width: 1, style: 2 },
  trail: { width: 1, style: 2 },
  grid: { width: 1, style: 2 },
  stop: { width: 2, style: 0 },
  liq: { width: 1, style: 3 },
  intent: { width: 2, style: 2 },
}

export { chartThemeOptions, candleColors } from './chartTheme'

// ---- texts ----

/** A dollar amount in a few characters: $1.2k, $16, $3.5, $0.12; a minus stays after the sign. */
export function formatCost(v: number): string {
  const a = Math.abs(v)
  if (a >= 1000) return '$' + (v / 1000).toFixed(1) + 'k'
  if (a >= 10) return '$' + Math.round(v).toString()
  return '$' + v.toFixed(a >= 1 ? 1 : 2)
}

// ---- trade markers ----

export interface ChartMarker {
  time: number
  position: 'aboveBar' | 'belowBar'
  color: string
  shape: 'arrowUp' | 'arrowDown' | 'circle'
  text: string
  size?: number
}

interface MarkerStyle {
  above: boolean
  colour: () => string
  text: string | null
  shape?: ChartMarker['shape']
  size?: number
}

const solid = (name: string) => () => themeVar(name)

export const MARKER_STYLES: Readonly<Record<string, MarkerStyle>> = {
  entry: { above: false, colour: solid('success'), text: 'chart.mark.entry', shape: 'arrowUp' },
  grid_add: { above: false, colour: () => themeRgba('heat', 0.55), text: null, shape: 'circle', size: 0.5 },
  tp_close: { above: true, colour: solid('success'), text: 'chart.mark.tp', shape: 'arrowDown' },
  trail_close: { above: true, colour: solid('teal'), text: 'chart.mark.trail', shape: 'arrowDown' },
  manual_close: { above: true, colour: solid('text-dim'), text: 'chart.mark.manual_close', shape: 'arrowDown' },
  stop_close: { above: true, colour: solid('danger'), text: 'chart.mark.stop', shape: 'circle' },
  liquidation: { above: true, colour: solid('danger'), text: 'chart.mark.liq', shape: 'arrowDown', size: 1.5 },
  adl_close: { above: true, colour: solid('text-dim'), text: 'chart.mark.adl', shape: 'arrowDown' },
  liq_close: { above: true, colour: solid('danger'), text: 'chart.mark.liq', shape: 'arrowDown', size: 1.5 },
  margin_skip: { above: false, colour: solid('warn'), text: 'chart.mark.no_margin', shape: 'circle' },
  lot_skip: { above: false, colour: solid('warn'), text: 'chart.mark.below_min', shape: 'circle' },
}

/** A reversal opens within this long after the close it reverses. */
export const FLIP_WINDOW_MS = 10_000

// One style object per look, made once: a long report has thousands of reversals.
const FLIP_STYLES = new Map<string, MarkerStyle>()

function flipOpenStyle(side: TradeView['side'], reversal: boolean): MarkerStyle {
  const key = `${side}:${reversal}`
  let style = FLIP_STYLES.get(key)
  if (style) return style
  style =
    side === 'long'
      ? { above: false, colour: solid('success'), text: 'chart.mark.long' }
      : side === 'short'
        ? { above: true, colour: solid('danger'), text: 'chart.mark.short' }
        : { above: false, colour: solid('accent'), text: 'chart.mark.flip' }
  if (!reversal) style = { ...style, text: 'chart.mark.entry' }
  FLIP_STYLES.set(key, style)
  return style
}

type Starts = ReadonlyArray<Pick<WireKline, 'start_ts_ms'>>

/** The start of the latest candle starting at or before the time; the first one's for earlier times. */
export function barStartAt(candles: Starts, time: number): number {
  let lo = 0
  let hi = candles.length - 1
  if (time < candles[0].start_ts_ms) return candles[0].start_ts_ms
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1
    if (candles[mid].start_ts_ms <= time) lo = mid
    else hi = mid - 1
  }
  return candles[lo].start_ts_ms
}

type MarkerTrade = Pick<TradeView, 'ts_ms' | 'kind' | 'side'>

// Room for the styles' slots in a merge key: far more than the kinds there are, and a bar's
// time in ms times this stays an exact integer.
const STYLE_SLOTS = 64

/** Markers of the trades on the loaded candles; trades of one bar and one look merge into "вход ×3". */
export function tradeMarkers(trades: readonly MarkerTrade[], candles: Starts): ChartMarker[] {
  return finish(tradeMarkersWork(trades, candles))
}
export function* tradeMarkersWork(trades: readonly MarkerTrade[], candles: Starts): Work<ChartMarker[]> {
  if (candles.length === 0) return []
  const first = candles[0].start_ts_ms
  const last = candles[candles.length - 1].start_ts_ms
  const flipCloses = trades.filter((tr) => tr.kind === 'flip_close').map((tr) => tr.ts_ms)
  // Trades of one bar and one look merge. A look is one style object (a kind's colour and
  // text are fixed for the call), so the key is a number: the bar's time and the style's slot.
  const merged = new Map<number, number>()
  const out: ChartMarker[] = []
  const counts: number[] = []
  const bases: string[] = []
  // A long report has tens of thousands of trades but only a handful of texts and colours.
  const texts = new Map<string, string>()
  const colours = new Map<MarkerStyle, string>()
  const slots = new Map<MarkerStyle, number>()
  let n = 0
  for (const trade of trades) {
    if (++n % CHUNK === 0) yield
    if (trade.kind === 'flip_close') continue
    const style =
      trade.kind === 'flip_open'
        ? flipOpenStyle(trade.side, flipCloses.some((c) => c <= trade.ts_ms && trade.ts_ms - c <= FLIP_WINDOW_MS))
        : MARKER_STYLES[trade.kind]
    if (!style || trade.ts_ms < first) continue
    const bar = trade.ts_ms >= last ? last : barStartAt(candles, trade.ts_ms)
    let slot = slots.get(style)
    if (slot === undefined) slots.set(style, (slot = slots.size))
    const key = bar * STYLE_SLOTS + slot
    const seen = merged.get(key)
    if (seen !== undefined) {
      counts[seen]++
      continue
    }
    let text = style.text ? texts.get(style.text) : ''
    if (text === undefined) texts.set(style.text as string, (text = t(style.text as string)))
    let colour = colours.get(style)
    if (colour === undefined) colours.set(style, (colour = style.colour()))
    const marker: ChartMarker = {
      time: bar / 1000,
      position: style.above ? 'aboveBar' : 'belowBar',
      color: colour,
      shape: style.shape ?? (style.above ? 'arrowDown' : 'arrowUp'),
      text,
    }
    if (style.size !== undefined) marker.size = style.size
    merged.set(key, out.length)
    out.push(marker)
    counts.push(1)
    bases.push(text)
  }
  for (let i = 0; i < out.length; i++) {
    const count = counts[i]
    if (count > 1) out[i].text = bases[i] ? `${bases[i]} ×${count}` : `×${count}`
  }
  yield
  return sortByTime(out)
}

/**
 * Whether two lists of flat records hold the same values in the same order. Handing the chart
 * an unchanged overlay still makes it draw the whole pane again, which the trades poll would
 * otherwise cause every few seconds.
 */
export function sameRecords<T extends object>(a: readonly T[], b: readonly T[]): boolean {
  if (a === b) return true
  if (a.length !== b.length) return false
  for (let i = 0; i < a.length; i++) {
    const x = a[i] as Record<string, unknown>
    const y = b[i] as Record<string, unknown>
    const keys = Object.keys(x)
    if (keys.length !== Object.keys(y).length) return false
    for (const key of keys) if (!Object.is(x[key], y[key])) return false
  }
  return true
}

/** Stable sort by time, as the series wants its markers; the list itself stays as it was. */
export function sortByTime<T extends { time: number }>(list: T[]): T[] {
  // The engine's sort is stable: equal times keep their order.
  return list.slice().sort((a, b) => a.time - b.time)
}

// ---- moving averages ----

export function isqrt(v: number): number {
  const r = Math.floor(Math.sqrt(Math.max(0, v)))
  // correct the float square root at the edges of perfect squares
  let n = r
  while (n * n > v) n--
  while ((n + 1) * (n + 1) <= v) n++
  return Math.max(1, n)
}

const periodOf = (period: number) => Math.max(1, Math.floor(period))

export function sma(values: readonly number[], period: number): Array<number | null> {
  const n = periodOf(period)
  const out: Array<number | null> = new Array(values.length)
  let sum = 0
  for (let i = 0; i < values.length; i++) {
    sum += values[i]
    if (i >= n) sum -= values[i - n]
    out[i] = i + 1 >= n ? sum / n : null
  }
  return out
}

export function wma(values: readonly number[], period: number): Array<number | null> {
  const n = periodOf(period)
  const denominator = (n * (n + 1)) / 2
  const out: Array<number | null> = new Array(values.length)
  let weighted = 0
  let plain = 0
  for (let i = 0; i < values.length; i++) {
    const x = values[i]
    if (i < n) {
      weighted += (i + 1) * x
      plain += x
    } else {
      weighted += n * x - plain
      plain += x - values[i - n]
    }
    out[i] = i + 1 >= n ? weighted / denominator : null
  }
  return out
}

export function hma(values: readonly number[], period: number): Array<number | null> {
  const n = periodOf(period)
  const out: Array<number | null> = new Array(values.length).fill(null)
  if (values.length < n) return out
  const half = wma(values, Math.max(1, Math.floor(n / 2)))
  const full = wma(values, n)
  const diff: number[] = []
  for (let i = n - 1; i < values.length; i++) diff.push(2 * (half[i] as number) - (full[i] as number))
  const h = wma(diff, isqrt(n))
  for (let j = 0; j < h.length; j++) out[n - 1 + j] = h[j]
  return out
}

export function movingAverage(lineType: string | null | undefined, values: readonly number[], period: number): Array<number | null> {
  return lineType === 'hma' ? hma(values, period) : sma(values, period)
}

/** Bars needed before the first average value. */
export function maWarmup(lineType: string | null | undefined, period: number): number {
  const n = periodOf(period)
  return lineType === 'hma' ? n + isqrt(n) - 1 : n
}

type Closing = Pick<WireKline, 'start_ts_ms' | 'close'>

/** Crossings of the band around the average: up through the upper bound, down through the lower. */
export function bandSignals(candles: readonly Closing[], period: number, bandPct: number, lineType: string | null | undefined): ChartMarker[] {
  if (period < 2 || candles.length <= period) return []
  const k = bandPct / 100
  const ma = movingAverage(lineType, candles.map((c) => c.close), period)
  const out: ChartMarker[] = []
  let pc: number | null = null
  let pm: number | null = null
  for (let i = 0; i < candles.length; i++) {
    const m = ma[i]
    if (m === null) continue
    const close = candles[i].close
    if (pc !== null && pm !== null) {
      if (close > m * (1 + k) && pc <= pm * (1 + k)) {
        out.push({ time: candles[i].start_ts_ms / 1000, position: 'belowBar', color: themeRgba('success', 0.5), shape: 'arrowUp', text: '', size: 0.5 })
      } else if (close < m * (1 - k) && pc >= pm * (1 - k)) {
        out.push({ time: candles[i].start_ts_ms / 1000, position: 'aboveBar', color: themeRgba('danger', 0.5), shape: 'arrowDown', text: '', size: 0.5 })
      }
    }
    pc = close
    pm = m
  }
  return out
}

// ---- closed cycles ----

export interface Cycle {
  from: number
  to: number
  avg: number
  exit: number
  pnl: number
}

export interface CycleFill {
  ts_ms: number
  kind: string
  qty: number
  price: number
  fee: number
  pnl: number | null
  cycle_id: number
}

export const OPENING_KINDS: ReadonlySet<string> = new Set(['entry', 'grid_add'])
export const CLOSING_KINDS: ReadonlySet<string> = new Set(['tp_close', 'trail_close', 'manual_close', 'liq_close', 'liquidation', 'adl_close'])

/** Closed cycles in flat columns: a long report has tens of thousands of them, which as records
 * every collection of the young generation would copy while the overlays are worked out. */
export interface CycleColumns {
  count: number
  from: Float64Array
  to: Float64Array
  avg: Float64Array
  exit: Float64Array
  pnl: Float64Array
}

function emptyCycles(n: number): CycleColumns {
  return { count: 0, from: new Float64Array(n), to: new Float64Array(n), avg: new Float64Array(n), exit: new Float64Array(n), pnl: new Float64Array(n) }
}

export function cycleColumns(cycles: readonly Cycle[]): CycleColumns {
  const c = emptyCycles(cycles.length)
  for (const x of cycles) {
    const i = c.count++
    c.from[i] = x.from
    c.to[i] = x.to
    c.avg[i] = x.avg
    c.exit[i] = x.exit
    c.pnl[i] = x.pnl
  }
  return c
}

export function cycleRecords(c: CycleColumns): Cycle[] {
  const out: Cycle[] = []
  for (let i = 0; i < c.count; i++) out.push({ from: c.from[i], to: c.to[i], avg: c.avg[i], exit: c.exit[i], pnl: c.pnl[i] })
  return out
}

/** Fills in flat columns: a long report has a hundred thousand, which as records every
 * collection of the young generation would copy while the cycles are worked out. `kind` holds
 * the fill's kind as an index into `kinds`; `priced` is 0 where the pnl is null. */
export class FillColumns {
  count = 0
  readonly kinds: string[] = []
  private readonly codes = new Map<string, number>()
  ts = new Float64Array(256)
  kind = new Int32Array(256)
  qty = new Float64Array(256)
  price = new Float64Array(256)
  fee = new Float64Array(256)
  pnl = new Float64Array(256)
  priced = new Uint8Array(256)
  cycle = new Float64Array(256)

  static of(fills: readonly CycleFill[]): FillColumns {
    const out = new FillColumns()
    for (const f of fills) out.add(f.ts_ms, f.kind, f.qty, f.price, f.fee, f.pnl, f.cycle_id)
    return out
  }

  add(ts: number, kind: string, qty: number, price: number, fee: number, pnl: number | null, cycle: number): void {
    if (this.count === this.ts.length) this.grow()
    let code = this.codes.get(kind)
    if (code === undefined) {
      code = this.kinds.length
      this.codes.set(kind, code)
      this.kinds.push(kind)
    }
    const i = this.count++
    this.ts[i] = ts
    this.kind[i] = code
    this.qty[i] = qty
    this.price[i] = price
    this.fee[i] = fee
    this.pnl[i] = pnl ?? 0
    this.priced[i] = pnl === null ? 0 : 1
    this.cycle[i] = cycle
  }

  /** Fill i again, from another list of fills. */
  copy(from: FillColumns, i: number): void {
    this.add(from.ts[i], from.kinds[from.kind[i]], from.qty[i], from.price[i], from.fee[i], from.priced[i] ? from.pnl[i] : null, from.cycle[i])
  }

  records(): CycleFill[] {
    const out: CycleFill[] = []
    for (let i = 0; i < this.count; i++) {
      out.push({ ts_ms: this.ts[i], kind: this.kinds[this.kind[i]], qty: this.qty[i], price: this.price[i], fee: this.fee[i], pnl: this.priced[i] ? this.pnl[i] : null, cycle_id: this.cycle[i] })
    }
    return out
  }

  private grow(): void {
    const n = this.count + 1
    this.ts = grown(this.ts, n)
    this.kind = grown(this.kind, n)
    this.qty = grown(this.qty, n)
    this.price = grown(this.price, n)
    this.fee = grown(this.fee, n)
    this.pnl = grown(this.pnl, n)
    this.priced = grown(this.priced, n)
    this.cycle = grown(this.cycle, n)
  }
}

/** Finished cycles as boxes from the first entry to the close, between the average and the exit price. */
export function cyclesFromFills(fills: readonly CycleFill[], candles: Starts): Cycle[] {
  return cycleRecords(finish(cycleColumnsWork(FillColumns.of(fills), candles)))
}
export function* cycleColumnsWork(fills: FillColumns, candles: Starts): Work<CycleColumns> {
  if (candles.length === 0) return emptyCycles(0)
  const first = candles[0].start_ts_ms
  const last = candles[candles.length - 1].start_ts_ms
  const opening = fills.kinds.map((k) => OPENING_KINDS.has(k))
  const closing = fills.kinds.map((k) => CLOSING_KINDS.has(k))
  const { ts, kind, qty: qtys, price, fee, pnl: pnls, priced } = fills
  // Each cycle's fills are chained in their order through typed arrays rather than gathered
  // into a list of their own: a long report has tens of thousands of cycles.
  const count = fills.count
  const slots = new Map<number, number>()
  const head = new Int32Array(count)
  const tail = new Int32Array(count)
  const next = new Int32Array(count).fill(-1)
  let n = 0
  for (let i = 0; i < count; i++) {
    if (++n % CHUNK === 0) yield
    const id = fills.cycle[i]
    const slot = slots.get(id)
    if (slot === undefined) {
      head[slots.size] = i
      tail[slots.size] = i
      slots.set(id, slots.size)
    } else {
      next[tail[slot]] = i
      tail[slot] = i
    }
  }
  const out = emptyCycles(slots.size)
  const order: number[] = []
  const byTime = (a: number, b: number) => ts[a] - ts[b]
  for (let slot = 0; slot < slots.size; slot++) {
    if (++n % CHUNK === 0) yield
    // The fills in time order; fills of one time keep theirs (the sort is stable).
    order.length = 0
    let sorted = true
    for (let i = head[slot]; i >= 0; i = next[i]) {
      if (order.length && ts[order[order.length - 1]] > ts[i]) sorted = false
      order.push(i)
    }
    if (!sorted) order.sort(byTime)
    let close = -1
    let opened = -1
    let qty = 0
    let cost = 0
    let pnl = 0
    for (const i of order) {
      if (closing[kind[i]]) close = i
      if (opening[kind[i]]) {
        if (opened < 0) opened = i
        qty += qtys[i]
        cost += qtys[i] * price[i]
      }
      pnl += priced[i] ? pnls[i] : -fee[i]
    }
    if (close < 0 || opened < 0 || !(qty > 0)) continue
    if (ts[close] < first) continue
    const k = out.count++
    out.from[k] = barStartAt(candles, Math.max(ts[opened], first)) / 1000
    out.to[k] = (ts[close] >= last ? last : barStartAt(candles, ts[close])) / 1000
    out.avg[k] = cost / qty
    out.exit[k] = price[close]
    out.pnl[k] = pnl
  }
  return out
}

/** The closed cycles of the symbol's trades on the loaded candles. */
export function closedCycles(trades: readonly TradeView[], candles: Starts): Cycle[] {
  return cyclesFromFills(trades, candles)
}
