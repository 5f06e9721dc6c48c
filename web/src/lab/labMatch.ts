// Whether a coin on the current connection trades exactly the configuration of a lab entry.
// The lab keeps the account service's symbol and a flat parameter record; the coin carries the
// daemon's symbol and its own config, so both sides are brought to one reading before comparing.
import { bareSymbol, marketOf, toAnalysisSymbol } from '../format/symbols'
import { normalizeTimeframe, sameFilterSets } from '../coins/filterCatalogue'
import { exitBaseOfParams, filtersFromCabinet, filtersOfConfig } from '../coins/coinForm'
import type { LabRow } from './labRows'

type Obj = Record<string, unknown>
const isObj = (v: unknown): v is Obj => !!v && typeof v === 'object' && !Array.isArray(v)

export type MatchEntry = Pick<LabRow, 'symbol' | 'strategy' | 'candles' | 'timeframe' | 'params'>
export interface MatchCoin {
  symbol: string
  config?: unknown
}

const toNum = (v: unknown): number => (typeof v === 'number' ? v : typeof v === 'string' && v.trim() !== '' ? Number(v) : NaN)

export function numbersClose(a: unknown, b: unknown): boolean {
  const x = toNum(a)
  const y = toNum(b)
  if (!Number.isFinite(x) || !Number.isFinite(y)) return false
  return Math.abs(x - y) <= 1e-9 * Math.max(1, Math.abs(x), Math.abs(y))
}

export function symbolsMatch(labSymbol: string, coinSymbol: string): boolean {
  const spot = marketOf(labSymbol) === 'spot'
  if (spot !== (marketOf(coinSymbol) === 'spot')) return false
  if (spot) return symbolsMatch(bareSymbol(labSymbol.trim()), bareSymbol(coinSymbol.trim()))
  const lab = labSymbol.trim().toUpperCase()
  const coin = coinSymbol.trim().toUpperCase()
  if (lab === coin) return true
  const colon = coin.indexOf(':')
  if (colon >= 0) return coin.slice(0, colon) === 'XYZ' && toAnalysisSymbol(coinSymbol) === lab
  return lab.endsWith('USDT') && lab.slice(0, -4) === coin
}

export function kestravelTargets(params: Obj): Array<{ price_pct: number; size_pct: number }> {
  const list = params.ks_targets
  if (!Array.isArray(list)) return []
  return list
    .filter(isObj)
    .map((t) => ({ price_pct: toNum(t.price_pct), size_pct: toNum(t.size_pct) }))
    .filter((t) => Number.isFinite(t.price_pct) && Number.isFinite(t.size_pct))
}

export function zorvanParamsMatch(params: Obj, config: Obj): boolean {
  if (!sameFilterSets(filtersFromCabinet(params), filtersOfConfig(config), config.interval)) return false
  const trailing = params.dca_exit_mode === 'trailing'
  if (trailing !== (config.exit_mode === 'trailing')) return false
  if (trailing) {
    if (!numbersClose(params.dca_trail_activation_pct, config.trail_activation_pct)) return false
    if (!numbersClose(params.dca_trail_distance_pct, config.trail_distance_pct)) return false
  } else if (!numbersClose(params.dca_tp_pct, config.tp_pct)) return false
  if (exitBaseOfParams(params) !== (config.exit_base ?? 'average')) return false
  if (!numbersClose(params.dca_orders, config.orders)) return false
  if (!numbersClose(params.dca_coverage_pct, config.coverage_pct)) return false
  if (!numbersClose(params.dca_multiplier_pct ?? 0, config.multiplier_pct)) return false
  const power = params.dca_power_coef !== undefined && params.dca_power_coef !== null && toNum(params.dca_power_coef) !== 0
  const coinShape = config.grid_shape ?? (toNum(config.power_coef) > 0 ? 'power' : 'offset')
  if ((power ? 'power' : 'offset') !== coinShape) return false
  return power ? numbersClose(params.dca_power_coef, config.power_coef) : numbersClose(params.dca_log_coef ?? 1, config.log_coef)
}

export function kestravelParamsMatch(entry: MatchEntry, config: Obj): boolean {
  const block = config.kestravel
  if (!isObj(block)) return false
  const p = entry.params
  for (const key of ['sma_period', 'band_pct', 'stop_pct']) if (!numbersClose(p[key], block[key])) return false
  if (String(p.ks_sides ?? 'both') !== block.sides) return false
  if (entry.candles !== (block.candle_type ?? 'japanese')) return false
  if (String(p.ks_line_type ?? 'sma') !== (block.line_type ?? 'sma')) return false
  if (p.ks_first_entry !== undefined && String(p.ks_first_entry) !== (block.first_entry ?? 'flip_only')) return false
  const mine = kestravelTargets(p)
  const theirs = Array.isArray(block.targets) ? (block.targets as Obj[]) : []
  return mine.length === theirs.length && mine.every((t, i) => numbersClose(t.price_pct, theirs[i]?.price_pct) && numbersClose(t.size_pct, theirs[i]?.size_pct))
}

export function labEntryMatchesCoin(entry: MatchEntry, coin: MatchCoin): boolean {
  if (!Object.keys(entry.params).length || !symbolsMatch(entry.symbol, coin.symbol)) return false
  const config = isObj(coin.config) ? coin.config : {}
  const tf = normalizeTimeframe(entry.timeframe)
  if (!tf || tf !== config.interval) return false
  if ((config.strategy ?? 'zorvan') !== entry.strategy) return false
  return entry.strategy === 'kestravel' ? kestravelParamsMatch(entry, config) : zorvanParamsMatch(entry.params, config)
}

/** Ids of the entries some coin trades right now; nothing is computed without coins. */
export function runningIds(entries: ReadonlyArray<MatchEntry & { id: number }>, coins: readonly MatchCoin[]): Set<number> {
  const out = new Set<number>()
  if (!coins.length) return out
  for (const e of entries) if (coins.some((c) => labEntryMatchesCoin(e, c))) out.add(e.id)
  return out
}
