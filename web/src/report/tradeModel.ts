// Pure readings of a finished report: the trade still open at the end, the second strategy's
// journal rows, and the number, duration and date formats every report block shares.
import { t } from '../i18n'
import { formatDate, formatDateTime } from '../format/numbers'
import type { ClosedTrade, DetailedTrade, GridFill, KestravelReport, ReportPayload } from './payload'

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

export function durationText(ms: number | null | undefined): string {
  if (ms === null || ms === undefined || !Number.isFinite(ms)) return DASH
  const minutes = ms / 60_000
  if (minutes < 60) return t('units.minutes_short', { n: Math.round(minutes) })
  const hours = minutes / 60
  if (hours < 24) return t('units.hours_short', { n: hours.toFixed(1) })
  return t('units.days_abbr', { n: (hours / 24).toFixed(1) })
}

export function utcDayTime(ms: number): string {
  return formatDateTime(ms, { day: '2-digit', month: '2-digit', hour: '2-digit', minute: '2-digit', hourCycle: 'h23', timeZone: 'UTC' })
}

export function utcDate(ms: number | null | undefined): string {
  if (ms === null || ms === undefined || !Number.isFinite(ms)) return DASH
  return formatDate(ms, { day: '2-digit', month: '2-digit', year: 'numeric', timeZone: 'UTC' })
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
  const m = report.kestravel ? report.kestravel.metrics : report.summary.row
  const start = m.final_equity - m.net_profit
  if (!(start > 0) || report.last_bar_ms < report.first_bar_ms) return []
  const closes: Array<[number, number]> = report.kestravel
    ? report.kestravel.trades.map((x) => [x.exit_ts_ms, x.pnl])
    : report.trades.map((x) => [x.exit_ts_ms, x.net_pnl])
  const DAY = 86_400_000
  const dayOf = (ms: number) => Math.floor(ms / DAY) * DAY
  const end = dayOf(report.last_bar_ms) + DAY
  const day0 = dayOf(report.first_bar_ms)
  const d = new Date(report.first_bar_ms)
  let y = d.getUTCFullYear()
  let mo = d.getUTCMonth()
  const out: MonthIncome[] = []
  for (;;) {
    const ms = Date.UTC(y, mo, 1)
    if (ms >= end) break
    const next = Date.UTC(y, mo + 1, 1)
    let pnl = 0
    let count = 0
    for (const [t, p] of closes) {
      if (t >= ms && t < next) {
        pnl += p
        count++
      }
    }
    const days = Math.round((Math.min(next, end) - Math.max(ms, day0)) / DAY)
    out.push({ start_ms: ms, pct: (pnl / start) * 100, pnl, closes: count, days, partial: days < Math.round((next - ms) / DAY) })
    mo++
    if (mo === 12) {
      mo = 0
      y++
    }
  }
  return out
}
