// Report payloads shaped like the daemon's, small enough to read, for the report's tests and
// the fake native side of the browser tests.
import type { CandlePage } from '../windows'
import type { ClosedTrade, DetailedTrade, ReportPayload, SweepRowMetrics } from '../payload'

const H = 3_600_000
export const T0 = Date.UTC(2025, 0, 1)

export function metricsRow(over: Partial<SweepRowMetrics> = {}): SweepRowMetrics {
  return {
    net_profit: 120.5,
    total_return_pct: 12.05,
    closed_trades: 3,
    win_rate_pct: 66.67,
    gross_profit: 150,
    gross_loss: 29.5,
    profit_factor: 5.08,
    max_drawdown_pct: 8.4,
    recovery_factor: 1.43,
    final_equity: 1120.5,
    max_trade_days: 2.5,
    liquidated: false,
    liq_ts_ms: null,
    liq_price: null,
    min_liq_dist_pct: 31.2,
    margin_skips: 0,
    grid_cut: 1,
    lot_skips: 0,
    lot_cut: 0,
    ...over,
  }
}

export function trade(idx: number, over: Partial<DetailedTrade> = {}): DetailedTrade {
  const entry = T0 + idx * 24 * H
  return {
    idx,
    entry_ts_ms: entry,
    entry_price: 100,
    exit_price: 101,
    qty: 1,
    entry_fee: 0.055,
    net_pnl: 0.9,
    first_price: 100,
    first_qty: 1,
    exit_ts_ms: entry + 5 * H,
    orders_filled: 1,
    exit_reason: 'tp',
    orders_placed: 0,
    ...over,
  }
}

/** The main strategy: a trade with grid adds, one whose grid the margin cut, a liquidation,
 * and a position still open at the end. */
export function mainPayload(over: Partial<ReportPayload> = {}): ReportPayload {
  const trades = [
    trade(1, { first_price: 100, first_qty: 1, entry_price: 97.5, qty: 3, orders_filled: 3, exit_price: 98.6, net_pnl: 3.2, liq_at_entry: 60 }),
    trade(2, { orders_filled: 2, orders_placed: 3, net_pnl: 1.1, exit_reason: 'trail' }),
    trade(3, { exit_reason: 'liquidation', exit_price: 70, net_pnl: -29.5, liq_at_entry: 70 }),
  ]
  return {
    symbol: 'BTCUSDT',
    interval: '60',
    from_ms: T0,
    to_ms: T0 + 10 * 24 * H - 1,
    first_bar_ms: T0,
    last_bar_ms: T0 + 10 * 24 * H - H,
    bars: 240,
    summary: {
      row: metricsRow(),
      days: 10,
      return_pct_per_month: 36.15,
      avg_win: 2.15,
      avg_loss: -29.5,
      best_trade: 3.2,
      worst_trade: -29.5,
      avg_trade_ms: 5 * H,
      peak_load_pct: 42.5,
      peak_orders_filled: 3,
      orders: 5,
      trades_total: 3,
      mmr: { tiers: [{ rate: 0.005, deduction: 0 }], close_fee: 0.001 },
      mmr_fallback: false,
      lot: { qty_step: 0.001, min_qty: 0.001, min_notional: 5 },
      lot_fallback: false,
    },
    trades,
    grid_adds: [
      { ts_ms: trades[0].entry_ts_ms + H, price: 97, qty: 1, trade_idx: 1, liq_after: 62 },
      { ts_ms: trades[0].entry_ts_ms + 2 * H, price: 95.5, qty: 1, trade_idx: 1, liq_after: 64 },
      { ts_ms: trades[1].entry_ts_ms + H, price: 98, qty: 1, trade_idx: 2 },
    ],
    equity: Array.from({ length: 10 }, (_, i) => ({ ts_ms: T0 + i * 24 * H, equity: 1000 + i * 12 })),
    open_at_end: {
      idx: 4,
      entry_ts_ms: T0 + 9 * 24 * H,
      end_ts_ms: T0 + 10 * 24 * H - H,
      entry_price: 99,
      end_price: 99.5,
      qty: 2,
      floating_pnl: 1,
      funding_fee: 0.05,
      entry_fee: 0.1,
      exit_fee_estimate: 0.1,
      first_price: 100,
      first_qty: 1,
      orders_filled: 2,
      orders_placed: 5,
      liq_at_entry: 55,
      liq_at_end: 57,
    },
    skipped: [
      { ts_ms: T0 + 6 * 24 * H, exec_price: 101, reason: 'margin_shortfall' },
      { ts_ms: T0 + 7 * 24 * H, exec_price: 101, reason: 'chop_filter' },
    ],
    truncated: false,
    ...over,
  }
}

/** A whole run that ended in a liquidation. */
export function liquidatedPayload(): ReportPayload {
  const p = mainPayload({ open_at_end: null })
  p.summary.row = metricsRow({ liquidated: true, liq_ts_ms: T0 + 3 * 24 * H + 5 * H, liq_price: 70.12345, net_profit: -1000, final_equity: 0, total_return_pct: -100 })
  return p
}

export function spotPayload(): ReportPayload {
  const p = mainPayload({ symbol: 'spot:BTCUSDT', open_at_end: null })
  delete p.summary.mmr
  return p
}

/** A run of n trades of which the payload carries only the last `shown`. */
export function truncatedPayload(total = 450, shown = 450): ReportPayload {
  const trades = Array.from({ length: shown }, (_, i) => trade(total - shown + i + 1, { entry_ts_ms: T0 + i * H, exit_ts_ms: T0 + i * H + 30 * 60_000, net_pnl: i % 3 === 0 ? -0.4 : 0.6 }))
  const p = mainPayload({ trades, grid_adds: [], open_at_end: null, truncated: total > shown })
  p.summary.trades_total = total
  p.summary.row = metricsRow({ closed_trades: total })
  return p
}

function part(over: Partial<ClosedTrade>): ClosedTrade {
  return { side: 'long', entry_ts_ms: T0, exit_ts_ms: T0 + H, entry_price: 2.5, exit_price: 2.6, qty: 40, pnl: 4, reason: 'target', ...over }
}

/** The second strategy: a long closed by two targets and a flip, a short closed by its stop,
 * and a long still open that already took one target. */
export function kestravelPayload(): ReportPayload {
  const e1 = T0 + 2 * H
  const e2 = T0 + 30 * H
  const e3 = T0 + 60 * H
  const trades = [
    part({ entry_ts_ms: e1, exit_ts_ms: e1 + 3 * H, qty: 20, pnl: 2, exit_price: 2.6 }),
    part({ entry_ts_ms: e1, exit_ts_ms: e1 + 5 * H, qty: 10, pnl: 1.5, exit_price: 2.65 }),
    part({ entry_ts_ms: e1, exit_ts_ms: e2, qty: 10, pnl: 0.5, reason: 'flip', exit_price: 2.55 }),
    part({ side: 'short', entry_ts_ms: e2, entry_price: 2.55, exit_ts_ms: e2 + 8 * H, exit_price: 2.68, qty: 40, pnl: -5.2, reason: 'stop' }),
    part({ entry_ts_ms: e3, entry_price: 2.4, exit_ts_ms: e3 + 4 * H, exit_price: 2.5, qty: 15, pnl: 1.5 }),
  ]
  const p = mainPayload({ trades: [], grid_adds: [], open_at_end: null, skipped: [] })
  p.summary.peak_orders_filled = null
  p.summary.peak_load_pct = null
  p.summary.orders = 0
  p.kestravel = {
    metrics: metricsRow({ closed_trades: 5, gross_profit: 5.5, gross_loss: 5.2, net_profit: 0.3, final_equity: 1000.3, total_return_pct: 0.03, targets_cut: 2, lot_skips: 1, max_trade_days: undefined }),
    trades,
    entries: [
      { ts_ms: e1, side: 'long', price: 2.5, liq_price: 1.4 },
      { ts_ms: e2, side: 'short', price: 2.55, liq_price: 3.9 },
      { ts_ms: e3, side: 'long', price: 2.4 },
    ],
    open_at_end: part({ entry_ts_ms: e3, entry_price: 2.4, exit_ts_ms: T0 + 10 * 24 * H - H, exit_price: 2.45, qty: 25, pnl: 1.25, reason: 'end' }),
  }
  return p
}

/** Hourly candles of a gentle wave, as `daemon_backtest_candles` returns them. */
export function candlePage(from: number, to: number, step = H, symbol = 'BTCUSDT', interval = '60', display = interval): CandlePage {
  const page: CandlePage = { symbol, interval, display, t: [], o: [], h: [], l: [], c: [] }
  const first = Math.ceil(from / step) * step
  for (let ts = first; ts <= to; ts += step) {
    const k = ts / step
    const mid = 100 + 5 * Math.sin(k / 24)
    page.t.push(ts)
    page.o.push(mid - 0.3)
    page.c.push(mid + 0.3 * Math.cos(k))
    page.h.push(mid + 0.8)
    page.l.push(mid - 0.8)
  }
  return page
}

/** A run from 20 March to 10 August 2025: two partial months around three whole ones, a month
 * that lost, a quiet month and a trade open at the end. */
export function monthsPayload(): ReportPayload {
  const D = 24 * H
  const first = Date.UTC(2025, 2, 20)
  const last = Date.UTC(2025, 7, 10) - H
  const plan: Array<[number, number]> = [
    [Date.UTC(2025, 2, 24), 18],
    [Date.UTC(2025, 3, 3), 25],
    [Date.UTC(2025, 3, 18), 31],
    [Date.UTC(2025, 4, 6), -46],
    [Date.UTC(2025, 6, 2), 12],
    [Date.UTC(2025, 6, 21), 9],
    [Date.UTC(2025, 7, 4), 6],
  ]
  const trades = plan.map(([ts, pnl], i) => trade(i + 1, { entry_ts_ms: ts - D, exit_ts_ms: ts, net_pnl: pnl, exit_reason: pnl < 0 ? 'liquidation' : 'tp' }))
  let eq = 1000
  const equity = plan.map(([ts, pnl]) => ({ ts_ms: ts, equity: (eq += pnl) }))
  const net = eq - 1000
  const p = mainPayload({
    trades,
    grid_adds: [],
    equity,
    skipped: [],
    from_ms: first,
    to_ms: last + H - 1,
    first_bar_ms: first,
    last_bar_ms: last,
    bars: Math.round((last + H - first) / H),
    open_at_end: { ...mainPayload().open_at_end!, entry_ts_ms: last - 3 * D, end_ts_ms: last + H },
  })
  p.summary.row = metricsRow({ net_profit: net, final_equity: eq, closed_trades: trades.length, total_return_pct: net / 10 })
  p.summary.return_pct_per_month = 3.2
  p.summary.trades_total = trades.length
  return p
}

/** A main-strategy run over `days` days at `interval`, with a short trade at each end and a
 * long one in the middle, for the candle window and the chart's view. */
export function longPayload(days: number, interval: string, bar: number): ReportPayload {
  const D = 24 * H
  const first = T0
  const last = T0 + days * D - bar
  const trades = [
    trade(1, { entry_ts_ms: first + 2 * D, exit_ts_ms: first + 2 * D + 6 * H, net_pnl: 4 }),
    trade(2, { entry_ts_ms: first + Math.floor(days / 4) * D, exit_ts_ms: first + Math.floor((3 * days) / 4) * D, net_pnl: 9, exit_reason: 'trail' }),
    trade(3, { entry_ts_ms: last - 2 * D, exit_ts_ms: last - 2 * D + 6 * H, net_pnl: 2 }),
  ]
  const p = mainPayload({
    interval,
    trades,
    grid_adds: [],
    skipped: [],
    open_at_end: null,
    from_ms: first,
    to_ms: last + bar - 1,
    first_bar_ms: first,
    last_bar_ms: last,
    bars: Math.round(days * D / bar),
    equity: trades.map((x, i) => ({ ts_ms: x.exit_ts_ms, equity: 1000 + [4, 13, 15][i] })),
  })
  p.summary.row = metricsRow({ net_profit: 15, final_equity: 1015, closed_trades: 3 })
  p.summary.trades_total = 3
  return p
}
