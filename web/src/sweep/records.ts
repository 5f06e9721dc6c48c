// The daemon's job and sweep-row records as the native side hands them to the page.
import type { Refusal } from '../bridge'

export type JobKind = 'sweep' | 'sweep_kestravel' | 'calc'
export type JobStatus = 'queued' | 'running' | 'done' | 'failed' | 'cancelled' | 'interrupted'

export interface StageParams {
  total?: number
  done?: number
  insample_to_ms?: number
  data_from_ms?: number
  [key: string]: unknown
}

export interface JobView {
  id: number
  kind: JobKind | string
  status: JobStatus | string
  progress: number
  stage: string
  stage_code?: string | null
  stage_params?: StageParams | null
  created_ms: number
  started_ms?: number | null
  finished_ms?: number | null
  error: string | null
  refusal?: Refusal
  params_json: string
  rows: number | null
  best_return_pct: number | null
  best_oos_return_pct: number | null
  from_ms: number | null
  to_ms: number | null
  insample_to_ms: number | null
  data_from_ms: number | null
}

export interface JobsResponse {
  jobs?: JobView[]
  has_more?: boolean
}

export interface JobEvent {
  type?: 'job'
  id: number
  status: string
  progress: number
  stage: string
  stage_code?: string
  stage_params?: StageParams
}

export interface SweepRowView {
  rsi_period: number
  rsi_entry: number
  entry: unknown
  tp_pct: number
  exit_mode: string
  trail_activation_pct: number
  trail_distance_pct: number
  exit_base: string
  orders: number
  coverage_pct: number
  multiplier_pct: number
  log_coef: number
  grid_shape: string
  power_coef: number | null
  adx_period: number
  adx_threshold: number
  net_profit: number
  total_return_pct: number
  closed_trades: number
  trades_filter_passed: number
  win_rate_pct: number
  profit_factor: number
  max_drawdown_pct: number
  recovery_factor: number
  max_trade_days: number | null
  oos_return_pct: number | null
  oos_net_profit: number | null
  oos_closed_trades: number | null
  oos_max_drawdown_pct: number | null
  open_trade_days: number | null
  open_trade_pnl_pct: number | null
  liquidated: boolean | null
  liq_ts_ms: number | null
  min_liq_dist_pct: number | null
  oos_liquidated: boolean | null
  margin_skips: number | null
  grid_cut: number | null
  lot_skips: number | null
  lot_cut: number | null
  [key: string]: unknown
}

export interface SweepPage {
  rows: SweepRowView[]
  filtered: number
  total: number
}

export interface KestravelSweepPage {
  rows: Array<Record<string, unknown>>
  filtered: number
  total: number
  target_sets: Array<Array<{ price_pct: number; size_pct: number }>>
}

export interface RowsRange {
  field: string
  min: number | null
  max: number | null
}

export interface RowsQuery {
  sort: string
  desc: boolean
  offset: number
  limit: number
  only_profitable: boolean
  only_passed: boolean
  min_trades: number
  ranges?: RowsRange[]
}

export interface ComboCount {
  total: number
  kept: number
  dropped: number
}
