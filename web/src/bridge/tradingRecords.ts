// Reply records of the trading and market commands, as the native side sends them
// (snake_case field names kept). Only the fields the interface reads are typed strictly.
import type { ErrorBody } from './records'

export type ExchangeId = 'bybit' | 'hyperliquid'

export interface WireKline {
  start_ts_ms: number
  open: number
  high: number
  low: number
  close: number
  volume: number
  turnover: number
}

export interface KlinesResponse {
  symbol: string
  interval: string
  klines: WireKline[]
}

export interface WatchlistResponse {
  symbols: string[]
}

export interface InstrumentItem {
  symbol: string
  kind: string
  name?: string | null
  listed_ms?: number | null
}

export interface InstrumentsResponse {
  symbols: string[]
  items?: InstrumentItem[]
}

export interface InstrumentView {
  qty_step: number
  min_order_qty: number
  price_tick: number
  min_notional?: number
  max_leverage?: number
  last_price?: number
}

export interface AccountBalance {
  configured: boolean
  mode: string | null
  equity: number | null
  available: number | null
  wallet: number | null
  error: string | null
  refusal: ErrorBody | null
}

export interface ExchangeKeysStatus {
  configured: boolean
  restarting: boolean
  api_key_masked: string | null
  agent_valid_until_ms: number | null
  agent_rejected: boolean
  key_rejected_reason: string | null
  key_ip_bound: boolean | null
  key_replace: boolean
  margin_isolated: boolean
  keys_unreadable: boolean
  mode: string | null
  exchange: ExchangeId | null
}

export interface CoinConfig {
  symbol: string
  interval: string
  strategy?: 'zorvan' | 'kestravel'
  margin: number
  leverage: number
  exit_mode?: 'fixed' | 'trailing'
  [key: string]: unknown
}

export interface WarmupView {
  have: number
  need: number
  series?: Array<{ tf: string; have: number; need: number; seeding: boolean }>
}

export interface CoinStatusView {
  connection: number
  symbol: string
  state: 'running' | 'paused' | 'stopping' | string
  in_position: boolean
  avg_entry: number | null
  qty: number | null
  tp_price: number | null
  tp_error: string | null
  tp_refusal?: ErrorBody
  trail_armed: boolean
  pending_config: CoinConfig | null
  side?: 'long' | 'short'
  stop_price?: number
  stop_error?: string
  stop_refusal?: ErrorBody
  stop_manual: boolean
  entry_error?: string
  entry_refusal?: ErrorBody
  warmup?: WarmupView
  targets_error?: string
  targets_refusal?: ErrorBody
  awaiting_side?: 'long' | 'short'
  targets?: Array<{ price: number; qty: number }>
  bands?: { sma: number; upper: number; lower: number }
  grid_prices: number[]
  grid_qty: number[]
  breakeven_price: number | null
  realized_pnl: number
  realized_total?: number
  reinvested: number
  grid_filled: number
  grid_total: number
  grid_unplaced: number
  grid_refusal?: ErrorBody
  close_unconfirmed: boolean
  stop_after_cycle: boolean
  tp_manual: boolean
  config: CoinConfig
  liq_price?: number
}

export interface NotResumedCoin {
  connection: number
  symbol: string
  config: CoinConfig | null
  state: string
  reason: ErrorBody
  retrying: boolean
  since_ms: number
  attempts: number
  realized_pnl: number
}

export interface CoinsResponse {
  coins: CoinStatusView[]
  not_resumed?: NotResumedCoin[]
  last_entry_ms?: number
}

export interface ArchivedCoinView {
  id: number
  connection: number
  symbol: string
  config: CoinConfig
  started_at_ms: number
  stopped_at_ms: number
  stop_kind: string
  realized_pnl: number
}

export interface ArchiveResponse {
  coins: ArchivedCoinView[]
}

export interface TradeView {
  id: number
  connection: number
  symbol: string
  ts_ms: number
  kind: string
  qty: number
  price: number
  fee: number
  pnl: number | null
  cycle_id: number
  side: 'long' | 'short' | null
}

export interface TradesResponse {
  trades: TradeView[]
  has_more?: boolean
}

export interface TradeSymbolsResponse {
  symbols: string[]
}
