// Pure readings of a finished report: the trade still open at the end, the second strategy's
// journal rows, and the number, duration and date formats every report block shares.
import { currentLocaleTag, t } from '../i18n'
import type { ClosedTrade, DetailedTrade, GridFill, KestravelReport, ReportPayload } from './payload'
import { CHUNK, finish, type Work } from '../chart/slices'
import { tickMarkLabel } from '../chart/chartMath'

const MINUS = '\u2212'
const DASH = '\u2014'

export function signedFixed(x: number, d = 2): string {
  const body = Math.abs(x).toFixed(d)
  if (x > 0) return `+${body}`
  if (x < 0) return `${MINUS}${body}`
  return body
}

export function fixedOrDash(x: number | null | undefined, d = 2): string {
  if (x === null || x === undefined || !Number.isFinite(x)) return DASH
  return x.toFixed(d).replace(/^-/, MINUS)
}

export function ratioText(x: number | null | undefined): string {
  if (typeof x === 'number' && x >= 9999) return t('report.journal.no_losses')
  return fixedOrDash(x, 2)
}

/** The message and the number a duration is written with, null for no duration. */
export function durationParts(ms: number | null | undefined): { key: string; n: string } | null {
  if (ms === null || ms === undefined || !Number.isFinite(ms)) return null
  const minutes = ms / 60_000
  if (minutes < 60) return { key: 'units.minutes_short', n: String(Math.round(minutes)) }
  const hours = minutes / 60
  if (hours < 24) return { key: 'units.hours_short', n: hours.toFixed(1) }
  return { key: 'units.days_abbr', n: (hours / 24).toFixed(1) }
}

export function durationText(ms: number | null | undefined): string {
  const d = durationParts(ms)
  return d ? t(d.key, { n: d.n }) : DASH
}

// A journal formats thousands of times; building a date format costs far more than using one,
// so one is kept per language. English never shows a numeric month: it reads day-month with
// the short month name, as everywhere else in the interface.
const formats = new Map<string, Intl.DateTimeFormat>()
function utcFormat(kind: 'dayTime' | 'date'): Intl.DateTimeFormat {
  const tag = currentLocaleTag()
  const key = `${tag}|${kind}`
  let f = formats.get(key)
  if (!f) {
    const en = tag.startsWith('en')
    const month = en ? 'short' : '2-digit'
    f =
      kind === 'dayTime'
        ? new Intl.DateTimeFormat(en ? 'en-GB' : tag, { day: '2-digit', month, hour: '2-digit', minute: '2-digit', hourCycle: 'h23', timeZone: 'UTC' })
        : new Intl.DateTimeFormat(en ? 'en-GB' : tag, { day: '2-digit', month, year: 'numeric', timeZone: 'UTC' })
    formats.set(key, f)
  }
  return f
}

/** Makes the date formats ahead of need, the price chart's axis labels' among them: the first
 * one made costs a noticeable while, which would otherwise fall in the task that shows a finished
 * report or its first picture of the candles. */
export function warmDateFormats(): void {
  utcFormat('dayTime').format(0)
  utcFormat('date').format(0)
  for (let type = 0; type < 4; type++) tickMarkLabel(0, type, currentLocaleTag())
}

export function utcDayTime(ms: number): string {
  return utcFormat('dayTime').format(ms)
}

export function utcDate(ms: number | null | undefined): string {
  if (ms === null || ms === undefined || !Number.isFinite(ms)) return DASH
  return utcFormat('date').format(ms)
}

export function gridAddsByTrade(report: Pick<ReportPayload, 'grid_adds'>): Map<number, GridFill[]> {
  const out = new Map<number, GridFill[]>()
  for (const add of report.grid_adds ?? []) {
    const list = out.get(add.trade_idx)
    if (list) list.push(add)
    else out.set(add.trade_idx, [add])
  }
  return out
}

export interface OpenTrade {
  entry_ts_ms: number
  end_ts_ms: number
  net: number
}

export function openTradeNet(report: ReportPayload): number {
  if (report.kestravel) return report.kestravel.open_at_end?.pnl ?? 0
  const o = report.open_at_end
  if (!o) return 0
  return o.floating_pnl - o.entry_fee - o.exit_fee_estimate - o.funding_fee
}

export function openTradeAtEnd(report: ReportPayload): OpenTrade | null {
  if (report.kestravel) {
    const o = report.kestravel.open_at_end
    return o ? { entry_ts_ms: o.entry_ts_ms, end_ts_ms: o.exit_ts_ms, net: o.pnl } : null
  }
  const o = report.open_at_end
  return o ? { entry_ts_ms: o.entry_ts_ms, end_ts_ms: o.end_ts_ms, net: openTradeNet(report) } : null
}

export function tradeKey(trade: Pick<ClosedTrade, 'entry_ts_ms' | 'side'>): string {
  return `${Math.trunc(trade.entry_ts_ms)}|${trade.side}`
}

export interface JournalRow {
  no: number
  trade: ClosedTrade
  label: string
}

export function kestravelExitText(trade: Pick<ClosedTrade, 'reason'>): string {
  const known = ['flip', 'stop', 'target', 'forbidden', 'end', 'liquidation']
  return known.includes(trade.reason) ? t(`report.journal.ks_exit.${trade.reason}`) : ''
}

export function exitReasonText(trade: Pick<DetailedTrade, 'exit_reason'>): string {
  const known = ['tp', 'tp_at_close', 'trail', 'trail_at_close', 'liquidation']
  return known.includes(trade.exit_reason) ? t(`report.journal.exit.${trade.exit_reason}`) : ''
}

export function journalRows(block: KestravelReport): JournalRow[] {
  const numbers = new Map<string, number>()
  const targets = new Map<string, number>()
  const rows: JournalRow[] = []
  for (const trade of block.trades ?? []) {
    const key = tradeKey(trade)
    let no = numbers.get(key)
    if (no === undefined) {
      no = numbers.size + 1
      numbers.set(key, no)
    }
    let label: string
    if (trade.reason === 'target') {
      const n = (targets.get(key) ?? 0) + 1
      targets.set(key, n)
      label = t('report.journal.target_no', { no: n })
    } else {
      label = kestravelExitText(trade)
    }
    rows.push({ no, trade, label })
  }
  return rows
}

export function openTradeNo(block: KestravelReport, rows: JournalRow[]): number {
  const open = block.open_at_end
  if (!open) return 0
  const key = tradeKey(open)
  const hit = rows.find((r) => tradeKey(r.trade) === key)
  if (hit) return hit.no
  return rows.length ? rows[rows.length - 1].no + 1 : 1
}

export interface MonthIncome {
  start_ms: number
  pct: number
  pnl: number
  closes: number
  days: number
  partial: boolean
}

/** Income of the closed trades by calendar month (UTC), as a percent of the starting capital
 * without compounding; the trade still open at the end counts in no month. */
export function monthlyIncome(report: ReportPayload): MonthIncome[] {
  return finish(monthlyIncomeWork(report))
}
export function* monthlyIncomeWork(report: ReportPayload): Work<MonthIncome[]> {
  const m = report.kestravel ? report.kestravel.metrics : report.summary.row
  const start = m.final_equity - m.net_profit
  if (!(start > 0) || report.last_bar_ms < report.first_bar_ms) return []
  const DAY = 86_400_000
  const dayOf = (ms: number) => Math.floor(ms / DAY) * DAY
  const end = dayOf(report.last_bar_ms) + DAY
  const day0 = dayOf(report.first_bar_ms)
  const d = new Date(report.first_bar_ms)
  let y = d.getUTCFullYear()
  let mo = d.getUTCMonth()
  const starts: number[] = []
  for (;;) {
    const ms = Date.UTC(y, mo, 1)
    if (ms >= end) break
    starts.push(ms)
    mo++
    if (mo === 12) {
      mo = 0
      y++
    }
  }
  const last = starts.length ? Date.UTC(new Date(starts[starts.length - 1]).getUTCFullYear(), new Date(starts[starts.length - 1]).getUTCMonth() + 1, 1) : 0
  const pnl = new Array<number>(starts.length).fill(0)
  const count = new Array<number>(starts.length).fill(0)
  // One pass over the closes, each placed in its month by a binary search.
  const add = (ts: number, v: number) => {
    if (!starts.length || ts < starts[0] || ts >= last) return
    let lo = 0
    let hi = starts.length - 1
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1
      if (starts[mid] <= ts) lo = mid
      else hi = mid - 1
    }
    pnl[lo] += v
    count[lo]++
  }
  let n = 0
  if (report.kestravel) {
    for (const x of report.kestravel.trades) {
      if (++n % CHUNK === 0) yield
      add(x.exit_ts_ms, x.pnl)
    }
  } else {
    for (const x of report.trades) {
      if (++n % CHUNK === 0) yield
      add(x.exit_ts_ms, x.net_pnl)
    }
  }
  const out: MonthIncome[] = starts.map((ms, i) => {
    const next = starts[i + 1] ?? last
    const days = Math.round((Math.min(next, end) - Math.max(ms, day0)) / DAY)
    return { start_ms: ms, pct: (pnl[i] / start) * 100, pnl: pnl[i], closes: count[i], days, partial: days < Math.round((next - ms) / DAY) }
  })
  return out
}
