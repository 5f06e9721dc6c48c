// Calendar days, day windows and the constants of report runs. Every day is a UTC calendar
// day; the user's time zone never shifts a window. Functions that depend on the clock take
// the current time as their last argument so tests can pin it.
import { t } from '../i18n'
import { compareVersions } from '../format/versions'
import { TIMEFRAMES } from '../format/timeframes'
import { toNumber } from '../coins/filterCatalogue'
import { coinFormRangeProblem, filterListProblem, missingFilterFields, rangeProblemText } from '../coins/formChecks'
import { KESTRAVEL_MAX_LEVERAGE, KESTRAVEL_MAX_TARGETS, type CoinForm, type KestravelForm } from '../coins/coinForm'
import type { ReportPayload, SweepRowMetrics } from './payload'

export const DAY_MS = 86_400_000
export const CANDLE_CHUNK_BARS = 10_000
export const WHOLE_WINDOW_MAX_BARS = 20_000
export const FOCUS_MAX_BARS = 20_000
export const HEIKIN_ASHI_WARMUP_BARS = 64
export const MINUTE_DISPLAY_MIN_VERSION = '0.59.1'
export const NEW_REPORT_DAYS = 180
export const REPORT_POLL_MS = 700

export const INTERVAL_MS: Readonly<Record<string, number>> = {
  '1': 60_000,
  '3': 180_000,
  '5': 300_000,
  '15': 900_000,
  '30': 1_800_000,
  '60': 3_600_000,
  '120': 7_200_000,
  '240': 14_400_000,
  D: 86_400_000,
}

export interface DateWindow {
  from_ms: number
  to_ms: number
}
export interface CandleSpan {
  from: number
  to: number
}

export function isoDay(ms: number): string {
  return new Date(ms).toISOString().slice(0, 10)
}
export function todayIso(now = Date.now()): string {
  return isoDay(now)
}
export function daysAgoIso(n: number, now = Date.now()): string {
  return isoDay(now - n * DAY_MS)
}

export function parseIsoDay(text: string | null | undefined): number | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text ?? '')
  if (!m) return null
  // Out-of-range months and days roll over, as the date arithmetic does.
  const ms = Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]))
  return Number.isFinite(ms) ? ms : null
}

export function shiftIsoDay(day: string, n: number): string {
  const ms = parseIsoDay(day)
  return ms === null ? day : isoDay(ms + n * DAY_MS)
}

export function daysBetween(a: string, b: string): number {
  const x = parseIsoDay(a)
  const y = parseIsoDay(b)
  if (x === null || y === null) return 0
  return Math.round((y - x) / DAY_MS)
}

export function spanDays(fromMs: number, toMs: number): number {
  return Math.max(1, Math.round((toMs - fromMs) / DAY_MS))
}

export function dayWindow(fromDay: string, toDay: string, now = Date.now()): DateWindow | null {
  const from = parseIsoDay(fromDay)
  const to = parseIsoDay(toDay)
  if (from === null || to === null) return null
  const toMs = Math.min(to + DAY_MS - 1, now)
  return toMs > from ? { from_ms: from, to_ms: toMs } : null
}

export function windowDays(fromDay: string, toDay: string, now = Date.now()): number {
  const w = dayWindow(fromDay, toDay, now)
  return w ? (w.to_ms - w.from_ms) / DAY_MS : 0
}

export function windowProblem(fromDay: string, toDay: string, minDays: number, now = Date.now()): string {
  const from = parseIsoDay(fromDay)
  const to = parseIsoDay(toDay)
  if (from === null || to === null) return t('window.both_dates')
  if (to > now) return t('window.to_future')
  const w = dayWindow(fromDay, toDay, now)
  if (!w) return t('window.from_after_to')
  if (w.to_ms - w.from_ms < minDays * DAY_MS) return t('window.too_short', { days: minDays })
  return ''
}

export function restoreWindow(stored: unknown, now = Date.now()): { fromDay: string; toDay: string } | null {
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return null
  const r = stored as Record<string, unknown>
  const from = r.from_day
  const to = r.to_day
  if (typeof from !== 'string' || typeof to !== 'string') return null
  if (parseIsoDay(from) === null || parseIsoDay(to) === null) return null
  if (typeof r.saved_day === 'string' && to === r.saved_day) {
    const today = todayIso(now)
    const shift = daysBetween(r.saved_day, today)
    if (shift > 0) return { fromDay: shiftIsoDay(from, shift), toDay: today }
  }
  return { fromDay: from, toDay: to }
}

export function reportMetrics(report: ReportPayload): SweepRowMetrics {
  return (report.kestravel ? report.kestravel.metrics : report.summary.row) as SweepRowMetrics
}

export function floorToStep(time: number, step: number): number {
  return Math.floor(time / step) * step
}

export function reportRange(report: Pick<ReportPayload, 'from_ms' | 'to_ms'>): CandleSpan {
  return { from: report.from_ms, to: report.to_ms + 1 }
}

export interface CandlePage {
  symbol: string
  interval: string
  display: string
  t: number[]
  o: number[]
  h: number[]
  l: number[]
  c: number[]
}

export function mergeCandles(older: CandlePage, newer: CandlePage): CandlePage {
  const first = newer.t.length ? newer.t[0] : Infinity
  let keep = older.t.length
  while (keep > 0 && older.t[keep - 1] >= first) keep--
  const join = (a: number[], b: number[]) => a.slice(0, keep).concat(b)
  return {
    symbol: newer.symbol,
    interval: newer.interval,
    display: newer.display,
    t: join(older.t, newer.t),
    o: join(older.o, newer.o),
    h: join(older.h, newer.h),
    l: join(older.l, newer.l),
    c: join(older.c, newer.c),
  }
}

export function displayIntervals(interval: string, version: string | null | undefined): string[] {
  const s = INTERVAL_MS[interval]
  if (!s) return []
  const finest = version && compareVersions(version, MINUTE_DISPLAY_MIN_VERSION) >= 0 ? 60_000 : 300_000
  return TIMEFRAMES.filter((id) => {
    const r = INTERVAL_MS[id]
    if (id === interval) return true
    if (r >= s) return r % s === 0
    return s % r === 0 && r >= finest
  })
}

export function mainFormFields(form: CoinForm): Array<[string, string]> {
  const out: Array<[string, string]> = [
    ['margin', 'start.field.margin'],
    ['leverage', 'start.field.leverage'],
    ['orders', 'start.field.orders'],
    ['coverage_pct', 'start.field.coverage'],
    ['multiplier_pct', 'start.field.multiplier'],
  ]
  out.push(form.grid_shape === 'power' ? ['power_coef', 'start.field.power'] : ['log_coef', 'start.field.offset'])
  if (form.exit_mode === 'fixed') out.push(['tp_pct', 'start.field.tp'])
  else out.push(['trail_activation_pct', 'start.field.trail_arm'], ['trail_distance_pct', 'start.field.trail_gap'])
  return out.map(([key, label]) => [key, t(label)])
}

export function mainMissingFields(form: CoinForm, interval: string): string[] {
  const labels = mainFormFields(form)
    .filter(([key]) => toNumber(form[key]) === null)
    .map(([, label]) => label)
  return labels.concat(missingFilterFields(form.filters ?? [], interval))
}

export function kestravelMissingFields(form: KestravelForm): string[] {
  const out: string[] = []
  const fields: Array<[keyof KestravelForm, string]> = [
    ['margin', 'start.field.margin'],
    ['leverage', 'start.field.leverage'],
    ['ks_sma_period', 'start.field.period'],
    ['ks_band_pct', 'start.field.band'],
    ['ks_stop_pct', 'start.field.stop'],
  ]
  for (const [key, label] of fields) if (toNumber(form[key]) === null) out.push(t(label))
  ;(form.ks_targets ?? []).forEach((tg, i) => {
    if (toNumber(tg.price_pct) === null || toNumber(tg.size_pct) === null) out.push(t('start.target_no', { no: i + 1 }))
  })
  return out
}

export function kestravelFormProblem(form: KestravelForm): string {
  const n = (v: unknown) => toNumber(v) ?? 0
  const lev = n(form.leverage)
  if (lev < 1 || lev > KESTRAVEL_MAX_LEVERAGE) return t('ks.bad.leverage', { max: KESTRAVEL_MAX_LEVERAGE })
  if (n(form.ks_sma_period) < 2) return t('ks.sweep.bad.period_min')
  if (n(form.ks_band_pct) < 0) return t('ks.sweep.bad.band')
  if (n(form.ks_stop_pct) < 0) return t('ks.bad.stop_negative')
  const targets = form.ks_targets ?? []
  if (targets.length > KESTRAVEL_MAX_TARGETS) return t('ks.bad.too_many_targets', { max: KESTRAVEL_MAX_TARGETS })
  let prev = 0
  let sum = 0
  for (let i = 0; i < targets.length; i++) {
    const price = n(targets[i].price_pct)
    const size = n(targets[i].size_pct)
    if (price <= 0 || size <= 0) return t('ks.bad.target_zero', { no: i + 1 })
    if (price <= prev) return t('ks.bad.target_order', { no: i + 1 })
    prev = price
    sum += size
  }
  if (sum > 100.0001) return t('ks.bad.targets_over', { total: sum.toFixed(0) })
  return ''
}

export function mainFormProblem(form: CoinForm, interval: string): string {
  const range = coinFormRangeProblem(form, toNumber)
  if (range) return rangeProblemText(range, interval)
  return filterListProblem(form.filters ?? [], interval)
}
