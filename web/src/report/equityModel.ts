// The equity curve and month bars of a report as plain geometry, so the drawing component
// only places what this computes.
import { reportMetrics } from './windows'
import { monthlyIncome, openTradeAtEnd, type MonthIncome } from './tradeModel'
import type { ReportPayload } from './payload'

export type Point = [ms: number, value: number]

export function equitySeries(report: ReportPayload): Point[] {
  const m = reportMetrics(report)
  const initial = m.final_equity - m.net_profit
  const pts: Point[] = [[report.first_bar_ms, initial]]
  const rest = (report.equity ?? []).map((p) => [p.ts_ms, p.equity] as Point)
  // Daemon points arrive in time order; sort only when they do not.
  let sorted = true
  for (let i = 1; i < rest.length; i++) if (rest[i][0] < rest[i - 1][0]) sorted = false
  if (!sorted) rest.sort((a, b) => a[0] - b[0])
  for (const p of rest) {
    if (p[0] === pts[pts.length - 1][0]) pts[pts.length - 1] = p
    else pts.push(p)
  }
  return pts
}

export function equityAt(points: Point[], ms: number): number {
  let lo = 0
  let hi = points.length - 1
  if (ms < points[0][0]) return points[0][1]
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1
    if (points[mid][0] <= ms) lo = mid
    else hi = mid - 1
  }
  return points[lo][1]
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
 * and ends on its last one, so spikes survive however many points the run has. */
export function stepPath(points: Point[], x: (ms: number) => number, y: (v: number) => number): string {
  if (!points.length) return ''
  const f = (n: number) => n.toFixed(1)
  const parts = [`M${f(x(points[0][0]))} ${f(y(points[0][1]))}`]
  let col = Math.round(x(points[0][0]))
  let min = points[0][1]
  let max = min
  let last = min
  let prev = last
  const flush = () => {
    parts.push(`H${col}`)
    if (min !== max) parts.push(`V${f(y(min === prev ? max : min))}V${f(y(min === prev ? min : max))}`)
    parts.push(`V${f(y(last))}`)
    prev = last
  }
  for (let i = 1; i < points.length; i++) {
    const c = Math.round(x(points[i][0]))
    const v = points[i][1]
    if (c !== col) {
      flush()
      col = c
      min = max = v
    } else {
      min = Math.min(min, v)
      max = Math.max(max, v)
    }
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
  points: Point[]
}

export function equityLayout(report: ReportPayload, original: ReportPayload | null, W: number): EquityLayout | null {
  if (W < 160) return null
  const points = equitySeries(report)
  const cmp = original ? equitySeries(original) : null
  const initial = points[0][1]
  const months = monthlyIncome(report)
  const P = W - 70
  const E = W < 560 ? 65 : 85
  const H = E + (months.length ? 14 + E : 0) + 20
  const open = openTradeAtEnd(report)
  const t0 = report.first_bar_ms
  const lastPt = points[points.length - 1]
  const t1 = Math.max(report.last_bar_ms, open?.end_ts_ms ?? -Infinity, lastPt[0], t0 + 1)
  const x = (t: number) => ((t - t0) / (t1 - t0)) * P
  const tailValue = open && open.end_ts_ms > lastPt[0] ? lastPt[1] + open.net : null
  let lo = initial
  let hi = initial
  for (const [, v] of points) {
    if (v < lo) lo = v
    if (v > hi) hi = v
  }
  for (const [, v] of cmp ?? []) {
    if (v < lo) lo = v
    if (v > hi) hi = v
  }
  if (tailValue !== null) {
    lo = Math.min(lo, tailValue)
    hi = Math.max(hi, tailValue)
  }
  const pad = 0.08 * (hi - lo || Math.abs(hi) || 1)
  lo -= pad
  hi += pad
  const y = (v: number) => 6 + ((hi - v) / (hi - lo)) * (E - 12)
  const stepped = stepPath(points, x, y)
  const line = `${stepped}H${(tailValue !== null ? x(lastPt[0]) : x(t1)).toFixed(1)}`
  const base = y(initial)
  const area = `${line}V${base.toFixed(1)}H${x(points[0][0]).toFixed(1)}Z`
  const compare = cmp ? stepPath(cmp, x, y) : ''
  const tail = tailValue !== null && open ? { x1: x(lastPt[0]), y1: y(lastPt[1]), x2: x(open.end_ts_ms), y2: y(tailValue), value: tailValue } : null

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
    last: lastPt[1],
    months,
    bars,
    avgY,
    points,
  }
}
