// The equity curve and month bars of a report as plain geometry, so the drawing component
// only places what this computes.
import { reportMetrics } from './windows'
import { monthlyIncomeWork, openTradeAtEnd, type MonthIncome } from './tradeModel'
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
  for (let v = Math.ceil(lo / step) * step; v <= hi + 1e-9; v += step) out.push(Math.round(v * 1e6) / 1e6)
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
  ticks: Array<{ y: number; value: number }>
  last: number
  months: MonthIncome[]
  bars: Array<{ x: number; w: number; y: number; h: number; fill: string; label: string; m: MonthIncome }>
  avgY: number | null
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

  const bars: EquityLayout['bars'] = []
  let avgY: number | null = null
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
      const pctText = `${m.pct > 0 ? '+' : m.pct < 0 ? '\u2212' : ''}${Math.abs(m.pct).toFixed(2)}%`
      bars.push({ x: x(spans[i][0]) + 1, w: widths[i], y: m.pct >= 0 ? zero - h : zero, h, fill, label: widths[i] >= 56 ? pctText : '', m })
    })
    avgY = yM(avg)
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
    ticks: niceTicks(lo, hi, 2).map((v) => ({ y: y(v), value: v })),
    last: lastV,
    months,
    bars,
    avgY,
    points,
  }
}
