// The equity curve and month bars of a report as plain geometry, so the drawing component
// only places what this computes.
import { t } from '../i18n'
import { uiFont } from '../theme'
import { formatCount, formatDate } from '../format/numbers'
import { reportMetrics } from './windows'
import { QUOTE_ASSET } from './money'
import { monthlyIncomeWork, openTradeAtEnd, signedFixed, type MonthIncome } from './tradeModel'
import type { ReportPayload } from './payload'
import { CHUNK, finish, type Work } from '../chart/slices'

// A step over an equity point is a few operations: their loops yield less often.
const POINTS = CHUNK * 16

/** A curve as two parallel columns: times and values. */
export interface Series {
  t: Float64Array
  v: Float64Array
}

export function equitySeries(report: ReportPayload): Series {
  return finish(equitySeriesWork(report))
}
export function* equitySeriesWork(report: ReportPayload): Work<Series> {
  const m = reportMetrics(report)
  const eq = report.equity ?? []
  let sorted = true
  for (let i = 1; i < eq.length; i++) {
    if (i % POINTS === 0) yield
    if (eq[i].ts_ms < eq[i - 1].ts_ms) sorted = false
  }
  // Daemon points arrive in time order; sort only when they do not.
  const src = sorted ? eq : [...eq].sort((a, b) => a.ts_ms - b.ts_ms)
  const t = new Float64Array(src.length + 1)
  const v = new Float64Array(src.length + 1)
  t[0] = report.first_bar_ms
  v[0] = m.final_equity - m.net_profit
  let n = 1
  let k = 0
  for (const p of src) {
    if (++k % POINTS === 0) yield
    if (p.ts_ms === t[n - 1]) v[n - 1] = p.equity
    else {
      t[n] = p.ts_ms
      v[n] = p.equity
      n++
    }
  }
  return { t: t.subarray(0, n), v: v.subarray(0, n) }
}

export function equityAt(s: Series, ms: number): number {
  if (ms < s.t[0]) return s.v[0]
  let lo = 0
  let hi = s.t.length - 1
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1
    if (s.t[mid] <= ms) lo = mid
    else hi = mid - 1
  }
  return s.v[lo]
}

export function niceTicks(lo: number, hi: number, n: number): number[] {
  const raw = (hi - lo) / n
  if (!(raw > 0)) return [lo]
  const m = 10 ** Math.floor(Math.log10(raw))
  const step = [1, 2, 2.5, 5, 10].map((k) => k * m).find((s) => s >= raw) ?? 10 * m
  const out: number[] = []
  // `+ 0` turns a rounded −0 into 0, which would otherwise be written "-0".
  for (let v = Math.ceil(lo / step) * step; v <= hi + 1e-9; v += step) out.push(Math.round(v * 1e6) / 1e6 + 0)
  return out
}

/** A step path sampled to whole pixel columns: each column keeps its lowest and highest value
 * and ends on its last one, so spikes survive however many points the run has. The time scale
 * is x = (t - t0) * k. */
export function stepPath(s: Series, t0: number, k: number, y: (v: number) => number): string {
  return finish(stepPathWork(s, t0, k, y))
}
export function* stepPathWork(s: Series, t0: number, k: number, y: (v: number) => number): Work<string> {
  const n = s.t.length
  if (!n) return ''
  const f = (v: number) => v.toFixed(1)
  const parts = [`M${f((s.t[0] - t0) * k)} ${f(y(s.v[0]))}`]
  let col = Math.round((s.t[0] - t0) * k)
  let min = s.v[0]
  let max = min
  let last = min
  const flush = () => {
    parts.push(`H${col}`)
    if (min !== max) parts.push(`V${f(y(min))}V${f(y(max))}`)
    parts.push(`V${f(y(last))}`)
  }
  for (let i = 1; i < n; i++) {
    if (i % POINTS === 0) yield
    const c = Math.round((s.t[i] - t0) * k)
    const v = s.v[i]
    if (c !== col) {
      flush()
      col = c
      min = max = v
    } else if (v < min) min = v
    else if (v > max) max = v
    last = v
  }
  flush()
  return parts.join('')
}

/** A value tag in the right margin: its kind, amount and the centre of its 16 px box. */
export interface EquityTag {
  kind: 'start' | 'last' | 'tail'
  value: number
  cy: number
}
export const TAG_GAP = 17
/** An axis label whose line is nearer than this to a tag's centre would show around the tag's box. */
export const TAG_CLEARANCE = 13
const clearOf = (y: number, tagYs: number[]) => tagYs.every((cy) => Math.abs(y - cy) >= TAG_CLEARANCE)

// The message function with its plural count, which the shared alias leaves out of its type.
const tn = t as unknown as (key: string, params: Record<string, unknown>, plural: number) => string

let measurer: CanvasRenderingContext2D | null | undefined
/** How wide a text is drawn at `size` px (and `weight`); an estimate where no canvas measures. */
function textWidth(text: string, size = 10, weight?: number): number {
  if (measurer === undefined) measurer = typeof document === 'undefined' ? null : document.createElement('canvas').getContext('2d')
  if (!measurer) return text.length * size * 0.6
  measurer.font = uiFont(size, weight)
  return measurer.measureText(text).width
}
/** How wide a label of the date row is drawn (10 px text). */
const labelWidth = (text: string) => textWidth(text)

/** Tags in order of their height, each one closer than 17 px to the one above moved down to 17 px below it. */
export function stackTags(tags: EquityTag[]): EquityTag[] {
  const out = tags.map((x) => ({ ...x })).sort((a, b) => a.cy - b.cy)
  for (let i = 1; i < out.length; i++) if (out[i].cy - out[i - 1].cy < TAG_GAP) out[i].cy = out[i - 1].cy + TAG_GAP
  return out
}

export interface MonthBar {
  x: number
  w: number
  y: number
  h: number
  fill: string
  /** The drawn span of the month, for finding the month under the pointer. */
  from: number
  to: number
  /** `w`: how wide the label is drawn, for the plate under it that keeps lines from crossing it. */
  label: { pct: string; rest: string; w: number } | null
  m: MonthIncome
}
export interface DateLabel {
  x: number
  anchor: 'start' | 'middle' | 'end'
  text: string
  year: boolean
}

/** The label row under the months, as the months pane's widths allow. `width` tells how wide a
 * text is drawn; a label that would run into the one before it is left out. */
export function dateLabels(bars: MonthBar[], P: number, width: (text: string) => number = (s) => s.length * 6): DateLabel[] {
  if (!bars.length) return []
  const wide = bars.every((b) => b.w >= 140)
  const k = P / bars.length >= 34 ? 1 : 3
  const short = (ms: number) => formatDate(ms, { month: 'short', timeZone: 'UTC' })
  const monthYear = (ms: number) => formatDate(ms, { month: 'short', year: 'numeric', timeZone: 'UTC' })
  const out: DateLabel[] = []
  let end = -Infinity
  bars.forEach((b, i) => {
    const month = new Date(b.m.start_ms).getUTCMonth()
    const first = i === 0
    const last = i === bars.length - 1
    const shown = wide || month === 0 || (first ? b.w >= 24 || bars.length === 1 : month % k === 0)
    if (!shown) return
    let text: string
    let year = false
    if (wide) text = monthYear(b.m.start_ms) + (b.m.partial ? ` · ${t('report.months.partial_days', { n: b.m.days })}` : '')
    else if (month === 0) {
      text = String(new Date(b.m.start_ms).getUTCFullYear())
      year = true
    } else if (first && b.w >= 70) text = monthYear(b.m.start_ms)
    else text = short(b.m.start_ms)
    let x = b.x + b.w / 2
    let anchor: DateLabel['anchor'] = 'middle'
    if (bars.length >= 2 && first) {
      x = Math.max(2, b.x)
      anchor = 'start'
    } else if (bars.length >= 2 && last && wide) {
      x = Math.min(P - 2, b.x + b.w)
      anchor = 'end'
    }
    const w = width(text)
    let left = anchor === 'start' ? x : anchor === 'end' ? x - w : x - w / 2
    // A centred label never starts left of the plot's edge.
    if (left < 2) {
      x += 2 - left
      left = 2
    }
    if (left < end + 4) return
    end = left + w
    out.push({ x, anchor, text, year })
  })
  return out
}

/** A percent on the months pane's axis: whole numbers without decimals, others with one. */
export function pctTickText(v: number): string {
  const r = Math.round(v * 10) / 10 + 0
  return `${Number.isInteger(r) ? r.toFixed(0) : r.toFixed(1)}%`.replace('-', '\u2212')
}

export interface EquityLayout {
  W: number
  P: number
  E: number
  H: number
  t0: number
  t1: number
  x: (ms: number) => number
  y: (v: number) => number
  initial: number
  base: number
  line: string
  area: string
  compare: string
  tail: { x1: number; y1: number; x2: number; y2: number; value: number } | null
  /** `labelled`: the amount is written (a tag in the margin at that height would hide part of it). */
  ticks: Array<{ y: number; value: number; labelled: boolean }>
  last: number
  tags: EquityTag[]
  /** y of the start label's baseline: under the line when the curve starts above it. */
  startLabelY: number
  months: MonthIncome[]
  bars: MonthBar[]
  avgY: number | null
  avgText: string
  zeroY: number | null
  pctTicks: Array<{ y: number; text: string; labelled: boolean }>
  dates: DateLabel[]
  points: Series
}

/** What the layout needs of a report that does not depend on the width, computed once. */
export interface EquityInputs {
  points: Series
  months: MonthIncome[]
}
export function equityInputs(report: ReportPayload): EquityInputs {
  return finish(equityInputsWork(report))
}
export function* equityInputsWork(report: ReportPayload): Work<EquityInputs> {
  const points = yield* equitySeriesWork(report)
  return { points, months: yield* monthlyIncomeWork(report) }
}

export function equityLayout(report: ReportPayload, original: ReportPayload | null, W: number, inputs = equityInputs(report), cmpPoints: Series | null = original ? equitySeries(original) : null): EquityLayout | null {
  return finish(equityLayoutWork(report, W, inputs, cmpPoints))
}
export function* equityLayoutWork(report: ReportPayload, W: number, inputs: EquityInputs, cmpPoints: Series | null): Work<EquityLayout | null> {
  if (W < 160) return null
  const points = inputs.points
  const cmp = cmpPoints
  const initial = points.v[0]
  const months = inputs.months
  const P = W - 70
  const E = W < 560 ? 65 : 85
  const H = E + (months.length ? 14 + E : 0) + 20
  const open = openTradeAtEnd(report)
  const t0 = report.first_bar_ms
  const lastT = points.t[points.t.length - 1]
  const lastV = points.v[points.v.length - 1]
  const t1 = Math.max(report.last_bar_ms, open?.end_ts_ms ?? -Infinity, lastT, t0 + 1)
  const x = (t: number) => ((t - t0) / (t1 - t0)) * P
  const tailValue = open && open.end_ts_ms > lastT ? lastV + open.net : null
  let lo = initial
  let hi = initial
  for (const s of cmp ? [points, cmp] : [points]) {
    for (let i = 0; i < s.v.length; i++) {
      if ((i + 1) % POINTS === 0) yield
      const v = s.v[i]
      if (v < lo) lo = v
      if (v > hi) hi = v
    }
  }
  if (tailValue !== null) {
    lo = Math.min(lo, tailValue)
    hi = Math.max(hi, tailValue)
  }
  const pad = 0.08 * (hi - lo || Math.abs(hi) || 1)
  lo -= pad
  hi += pad
  const y = (v: number) => 6 + ((hi - v) / (hi - lo)) * (E - 12)
  const k = P / (t1 - t0)
  const stepped = yield* stepPathWork(points, t0, k, y)
  const line = `${stepped}H${(tailValue !== null ? x(lastT) : x(t1)).toFixed(1)}`
  const base = y(initial)
  const area = `${line}V${base.toFixed(1)}H${x(points.t[0]).toFixed(1)}Z`
  const compare = cmp ? yield* stepPathWork(cmp, t0, k, y) : ''
  const tail = tailValue !== null && open ? { x1: x(lastT), y1: y(lastV), x2: x(open.end_ts_ms), y2: y(tailValue), value: tailValue } : null

  const rawTags: EquityTag[] = [
    { kind: 'start', value: initial, cy: base },
    { kind: 'last', value: lastV, cy: y(lastV) },
  ]
  if (tail) rawTags.push({ kind: 'tail', value: tail.value, cy: tail.y2 })
  const tags = stackTags(rawTags)
  const tagYs = tags.map((tg) => tg.cy)
  let above = false
  let below = false
  for (let i = 0; i < points.t.length && x(points.t[i]) <= 70; i++) {
    if (points.v[i] > initial) above = true
    else if (points.v[i] < initial) below = true
  }

  const bars: MonthBar[] = []
  let avgY: number | null = null
  let zeroY: number | null = null
  const pctTicks: EquityLayout['pctTicks'] = []
  const avgPct = report.summary.return_pct_per_month ?? 0
  if (months.length) {
    const avg = report.summary.return_pct_per_month ?? 0
    const top = E + 14
    const spans = months.map((m, i) => [Math.max(m.start_ms, t0), Math.min(months[i + 1]?.start_ms ?? Infinity, t1)])
    const widths = spans.map(([a, b]) => Math.max(1, x(b) - 1 - (x(a) + 1)))
    const headroom = widths.some((w) => w >= 56) ? 18 : 6
    const topV = Math.max(0, avg, ...months.map((m) => m.pct)) * 1.1 || 1
    const botV = Math.min(0, avg, ...months.map((m) => m.pct)) * 1.1
    const yM = (v: number) => top + headroom + ((topV - v) / (topV - botV)) * (E - headroom - 4)
    const zero = yM(0)
    months.forEach((m, i) => {
      const h = Math.max(Math.abs(yM(m.pct) - zero), 1.5)
      const fill = m.pct < 0 ? 'loss' : m.partial ? 'partial' : m.pct >= avg ? 'strong' : 'weak'
      const pct = `${signedFixed(m.pct)}%`
      const rest = widths[i] >= 200 ? ` ${signedFixed(m.pnl)} ${QUOTE_ASSET} · ${tn('report.months.closes', { n: formatCount(m.closes) }, m.closes)}` : ''
      const label = widths[i] >= 56 ? { pct, rest, w: textWidth(pct, 12, 700) + (rest ? textWidth(rest, 11) : 0) } : null
      bars.push({ x: x(spans[i][0]) + 1, w: widths[i], y: m.pct >= 0 ? zero - h : zero, h, fill, from: spans[i][0], to: spans[i][1], label, m })
    })
    avgY = yM(avg)
    zeroY = zero
    for (const v of niceTicks(botV, topV, 2)) {
      const ty = yM(v)
      if (Math.abs(ty - avgY) < TAG_CLEARANCE) continue
      pctTicks.push({ y: ty, text: pctTickText(v), labelled: clearOf(ty, tagYs) })
    }
  }
  return {
    W,
    P,
    E,
    H,
    t0,
    t1,
    x,
    y,
    initial,
    base,
    line,
    area,
    compare,
    tail,
    ticks: niceTicks(lo, hi, 2).map((v) => ({ y: y(v), value: v, labelled: clearOf(y(v), tagYs) })),
    last: lastV,
    tags,
    startLabelY: above && !below ? base + 13 : base - 5,
    months,
    bars,
    avgY,
    avgText: `${signedFixed(avgPct)}%`,
    zeroY,
    pctTicks,
    dates: months.length
      ? dateLabels(bars, P, labelWidth)
      : [
          { x: 2, anchor: 'start', text: formatDate(t0, { day: '2-digit', month: 'short', timeZone: 'UTC' }), year: false },
          { x: P - 2, anchor: 'end', text: formatDate(t1, { day: '2-digit', month: 'short', timeZone: 'UTC' }), year: false },
        ],
    points,
  }
}
