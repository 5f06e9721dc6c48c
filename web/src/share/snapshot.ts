// The compact picture of a report that travels with a share: candles at a timeframe coarse
// enough to stay small, the latest trades, grid fills and a thinned equity curve.
import { TIMEFRAMES } from '../format/timeframes'
import { INTERVAL_MS, reportMetrics, type CandlePage } from '../report/windows'
import { openTradeNet } from '../report/tradeModel'
import type { ReportPayload } from '../report/payload'

export const SHARE_MAX_BARS = 6_000
export const SHARE_MAX_EQUITY_POINTS = 500
export const SHARE_MAX_TRADES = 3_000
export const SHARE_MAX_ADDS = 6_000

export const toSeconds = (ms: number) => Math.floor(ms / 1000)

export function shareInterval(report: Pick<ReportPayload, 'interval' | 'first_bar_ms' | 'last_bar_ms'>): string {
  const L = INTERVAL_MS[report.interval]
  if (!L) return report.interval
  const span = report.last_bar_ms - report.first_bar_ms
  const candidates = TIMEFRAMES.filter((id) => INTERVAL_MS[id] >= L && INTERVAL_MS[id] % L === 0)
  return candidates.find((id) => span / INTERVAL_MS[id] + 1 <= SHARE_MAX_BARS) ?? candidates[candidates.length - 1] ?? report.interval
}

export function thinPoints<T>(list: T[], limit: number): T[] {
  if (list.length <= limit) return list
  const k = Math.ceil(list.length / (limit - 1))
  const out = list.filter((_, i) => i % k === 0)
  if ((list.length - 1) % k !== 0) out.push(list[list.length - 1])
  return out
}

export type ShareExitKind = 0 | 1 | 2
export function exitKind(reason: string): ShareExitKind {
  return reason === 'liquidation' ? 2 : reason.startsWith('trail') ? 1 : 0
}

export interface ShareSnapshot {
  interval: string
  candles: { t: number[]; o: number[]; h: number[]; l: number[]; c: number[] }
  trades: Array<[number, number, number, number, number, number, ShareExitKind]>
  adds: number[]
  open: [number, number, number, number] | null
  equity: Array<[number, number]>
  summary: Record<string, number>
}

export function buildShareSnapshot(report: ReportPayload, candles: CandlePage, interval: string): ShareSnapshot {
  const kept = report.trades.slice(-SHARE_MAX_TRADES)
  const first = kept.length ? kept[0].idx : (report.open_at_end?.idx ?? 0)
  const adds = report.grid_adds.filter((a) => a.trade_idx >= first).map((a) => toSeconds(a.ts_ms)).slice(-SHARE_MAX_ADDS)
  const m = reportMetrics(report)
  const s = report.summary
  const o = report.open_at_end
  return {
    interval,
    candles: { t: candles.t.map(toSeconds), o: candles.o, h: candles.h, l: candles.l, c: candles.c },
    trades: kept.map((x) => [toSeconds(x.entry_ts_ms), x.first_price, toSeconds(x.exit_ts_ms), x.exit_price, x.net_pnl, Math.max(x.orders_filled - 1, 0), exitKind(x.exit_reason)]),
    adds,
    open: o ? [toSeconds(o.entry_ts_ms), o.first_price, Math.max(o.orders_filled - 1, 0), openTradeNet(report)] : null,
    equity: thinPoints(report.equity, SHARE_MAX_EQUITY_POINTS).map((p) => [toSeconds(p.ts_ms), p.equity]),
    summary: {
      net_profit: m.net_profit,
      total_return_pct: m.total_return_pct,
      return_pct_per_month: s.return_pct_per_month ?? 0,
      closed_trades: m.closed_trades,
      trades_total: s.trades_total,
      win_rate_pct: m.win_rate_pct,
      max_drawdown_pct: m.max_drawdown_pct,
      profit_factor: m.profit_factor,
      max_trade_days: m.max_trade_days ?? 0,
      days: s.days,
    },
  }
}
