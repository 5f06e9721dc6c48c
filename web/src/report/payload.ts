// The finished backtest report as the native side hands it over. Only the fields the report
// screens read are typed; the rest pass through untouched.
export interface SweepRowMetrics {
  net_profit: number
  total_return_pct: number
  closed_trades: number
  win_rate_pct: number
  gross_profit: number
  gross_loss: number
  profit_factor: number
  max_drawdown_pct: number
  recovery_factor: number
  final_equity: number
  max_trade_days?: number | null
  liquidated: boolean
  liq_ts_ms?: number | null
  liq_price?: number | null
  min_liq_dist_pct?: number | null
  margin_skips?: number
  grid_cut?: number
  lot_skips?: number
  lot_cut?: number
  targets_cut?: number
  [extra: string]: unknown
}

export interface MmrTable {
  tiers: Array<{ up_to?: number; rate: number; deduction: number }>
  close_fee: number
}
export interface LotRules {
  qty_step: number
  min_qty: number
  min_notional?: number
}

export interface ReportSummaryRecord {
  row: SweepRowMetrics
  days: number
  return_pct_per_month: number | null
  avg_win: number | null
  avg_loss: number | null
  best_trade: number | null
  worst_trade: number | null
  avg_trade_ms: number | null
  peak_load_pct: number | null
  peak_orders_filled: number | null
  orders: number
  trades_total: number
  mmr?: MmrTable
  mmr_fallback: boolean
  lot?: LotRules
  lot_fallback: boolean
}

export type ExitReason = 'tp' | 'tp_at_close' | 'trail' | 'trail_at_close' | 'liquidation'

export interface DetailedTrade {
  idx: number
  entry_ts_ms: number
  entry_price: number
  exit_price: number
  qty: number
  entry_fee: number
  net_pnl: number
  first_price: number
  first_qty: number
  exit_ts_ms: number
  orders_filled: number
  exit_reason: ExitReason | string
  liq_at_entry?: number | null
  orders_placed: number
  [extra: string]: unknown
}

export interface OpenPositionAtEnd {
  idx: number
  entry_ts_ms: number
  end_ts_ms: number
  entry_price: number
  end_price: number
  qty: number
  floating_pnl: number
  funding_fee: number
  entry_fee: number
  exit_fee_estimate: number
  first_price: number
  first_qty: number
  orders_filled: number
  orders_placed: number
  liq_at_entry?: number | null
  liq_at_end?: number | null
}

export interface GridFill {
  ts_ms: number
  price: number
  qty: number
  trade_idx: number
  liq_after?: number | null
}
export interface EquityPoint {
  ts_ms: number
  equity: number
}
export interface SkippedSignal {
  ts_ms: number
  exec_price: number
  reason: 'chop_filter' | 'margin_shortfall' | 'below_exchange_minimum' | string
}

export type Side = 'long' | 'short'
export interface ClosedTrade {
  side: Side
  entry_ts_ms: number
  exit_ts_ms: number
  entry_price: number
  exit_price: number
  qty: number
  pnl: number
  reason: 'flip' | 'stop' | 'target' | 'forbidden' | 'end' | 'liquidation' | string
}
export interface KestravelEntry {
  ts_ms: number
  side: Side
  price: number
  liq_price?: number | null
}
export interface KestravelReport {
  metrics: SweepRowMetrics
  trades: ClosedTrade[]
  entries: KestravelEntry[]
  open_at_end: ClosedTrade | null
}

export interface ReportPayload {
  symbol: string
  interval: string
  from_ms: number
  to_ms: number
  first_bar_ms: number
  last_bar_ms: number
  bars: number
  summary: ReportSummaryRecord
  trades: DetailedTrade[]
  grid_adds: GridFill[]
  equity: EquityPoint[]
  open_at_end: OpenPositionAtEnd | null
  skipped: SkippedSignal[]
  truncated: boolean
  kestravel?: KestravelReport
}
