// Calendar days as UTC texts, whole-day windows as millisecond spans, and the constants of
// report candle loading. Everything here is pure; functions that need the present take it as
// their last argument.
import { t, tPlural } from '../i18n'
import { compareVersions } from '../format/versions'
import { TIMEFRAMES } from '../format/timeframes'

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
export interface SavedWindow {
  from_day: string
  to_day: string
  saved_day: string
}
export interface CandleSpan {
  from: number
  to: number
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
  // Out-of-range months and days roll over, as the date arithmetic of the platform does.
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
  const end = Math.min(to + DAY_MS - 1, now)
  return end <= from ? null : { from_ms: from, to_ms: end }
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
  if (w.to_ms - w.from_ms < minDays * DAY_MS) return tPlural('window.too_short', minDays, { days: minDays })
  return ''
}

/** A stored window; one that ended on the day it was saved slides forward to end today. */
export function restoreWindow(stored: unknown, now = Date.now()): { fromDay: string; toDay: string } | null {
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return null
  const s = stored as Record<string, unknown>
  if (typeof s.from_day !== 'string' || typeof s.to_day !== 'string') return null
  if (parseIsoDay(s.from_day) === null || parseIsoDay(s.to_day) === null) return null
  if (typeof s.saved_day === 'string' && s.to_day === s.saved_day) {
    const today = todayIso(now)
    const shift = daysBetween(s.saved_day, today)
    if (shift > 0) return { fromDay: shiftIsoDay(s.from_day, shift), toDay: today }
  }
  return { fromDay: s.from_day, toDay: s.to_day }
}

interface ReportLike {
  from_ms: number
  to_ms: number
  summary?: { row?: Record<string, unknown> }
  kestravel?: { metrics?: Record<string, unknown> } | null
}

export function reportMetrics(report: ReportLike): Record<string, unknown> {
  return report.kestravel ? (report.kestravel.metrics ?? {}) : (report.summary?.row ?? {})
}

export function floorToStep(time: number, step: number): number {
  return Math.floor(time / step) * step
}

export function reportRange(report: Pick<ReportLike, 'from_ms' | 'to_ms'>): CandleSpan {
  return { from: report.from_ms, to: report.to_ms + 1 }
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
