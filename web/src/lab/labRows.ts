// One row of the lab table, read from an own lab entry or a library entry, and the texts its
// cells show.
import { t } from '../i18n'
import { normalizeTimeframe } from '../coins/filterCatalogue'
import { filtersSummary } from '../coins/formChecks'
import { exitBaseOfParams, filtersFromCabinet, targetsFromCabinet } from '../coins/coinForm'
import { QUOTE_ASSET } from '../report/money'

type Obj = Record<string, unknown>

/** Entries saved before this instant come from a sweep model that filled take-profits inside a
 * bar too optimistically. */
export const OLD_MODEL_BEFORE = Date.parse('2026-09-05T00:00:00Z')

export interface LabRow {
  id: number
  symbol: string
  strategy: 'zorvan' | 'kestravel'
  candles: 'heikin_ashi' | 'japanese'
  timeframe: string
  days: number
  params: Obj
  money: number | null
  moneyPerMonth: number | null
  share: number | null
  sharePerMonth: number | null
  winRate: number | null
  drawdown: number | null
  mine: boolean
  oldModel: boolean
  listId: number | null
}

const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null)
const first = (...vs: unknown[]): number | null => {
  for (const v of vs) {
    const n = num(v)
    if (n !== null) return n
  }
  return null
}
const paramsOf = (v: unknown): Obj => (v && typeof v === 'object' && !Array.isArray(v) ? (v as Obj) : {})
export function perMonth(value: number | null, days: number): number | null {
  return value === null || !(days > 0) ? null : (value / days) * 30
}

export function rowFromFavorite(f: Obj): LabRow {
  const strategy = f.strategy_id === 'kestravel' ? 'kestravel' : 'zorvan'
  const params = paramsOf(f.params)
  const days = num(f.optimization_period_days) ?? 0
  const money = first(f.current_net_profit, f.snapshotted_net_profit)
  const margin = Number(strategy === 'kestravel' ? params.ks_margin : params.dca_budget_usdt) || 0
  const share = money !== null && margin > 0 ? (money / margin) * 100 : null
  const saved = typeof f.favorited_at === 'string' ? Date.parse(f.favorited_at) : NaN
  return {
    id: Number(f.favorite_id),
    symbol: String(f.symbol ?? ''),
    strategy,
    candles: f.candle_type === 'HA' ? 'heikin_ashi' : 'japanese',
    timeframe: String(f.timeframe ?? ''),
    days,
    params,
    money,
    moneyPerMonth: perMonth(money, days),
    share,
    sharePerMonth: perMonth(share, days),
    winRate: first(f.current_win_rate_pct, f.snapshotted_win_rate_pct),
    drawdown: first(f.current_max_drawdown_pct, f.snapshotted_max_drawdown_pct),
    mine: true,
    oldModel: Number.isFinite(saved) && saved < OLD_MODEL_BEFORE,
    listId: num(f.lab_list_id),
  }
}

export function rowFromLibrary(e: Obj): LabRow {
  return {
    id: Number(e.favorite_id),
    symbol: String(e.symbol ?? ''),
    strategy: 'zorvan',
    candles: 'japanese',
    timeframe: String(e.timeframe ?? ''),
    days: num(e.optimization_period_days) ?? 0,
    params: paramsOf(e.params),
    money: num(e.net_profit),
    moneyPerMonth: num(e.profit_per_month),
    share: num(e.return_pct),
    sharePerMonth: num(e.return_pct_per_month),
    winRate: num(e.win_rate_pct),
    drawdown: num(e.max_drawdown_pct),
    mine: e.is_mine === true,
    oldModel: false,
    listId: null,
  }
}

const trimZeros = (v: number, d: number) => String(Number(v.toFixed(d)))
const minus = (s: string) => s.replace(/^-/, '\u2212')

export function paramText(row: Pick<LabRow, 'params'>, key: string): string {
  if (!(key in row.params)) return '\u2014'
  const n = Number(row.params[key])
  return Number.isFinite(n) ? trimZeros(n, 6) : '\u2014'
}

export function returnText(row: LabRow): string {
  if (row.share !== null) return `${minus(row.share.toFixed(1))}%`
  if (row.money === null) return '\u2014'
  return `${trimZeros(row.money, 2)} ${QUOTE_ASSET}`
}
export function perMonthText(row: LabRow): string {
  if (row.sharePerMonth !== null) return `\u2248${minus(row.sharePerMonth.toFixed(1))}%`
  if (row.moneyPerMonth === null) return '\u2014'
  return `\u2248${row.moneyPerMonth.toFixed(2)} ${QUOTE_ASSET}`
}
export function pctText(v: number | null): string {
  return v === null ? '\u2014' : `${trimZeros(v, 1)}%`
}
export function signClass(row: LabRow): string {
  return row.money === null ? '' : row.money >= 0 ? 'up' : 'down'
}

export function entryText(row: LabRow): string {
  const p = row.params
  if (!Object.keys(p).length) return '\u2014'
  if (row.strategy === 'kestravel') {
    const parts = [`${String(p.ks_line_type ?? 'sma').toUpperCase()} ${paramText(row, 'sma_period')} ±${paramText(row, 'band_pct')}%`]
    if (row.candles === 'heikin_ashi') parts.push('HA')
    if (p.ks_sides === 'long_only' || p.ks_sides === 'short_only') parts.push(t(`ks.res.sides.${p.ks_sides}`))
    parts.push(t(p.ks_first_entry === 'flip_only' ? 'lab.buffer_flip' : 'lab.buffer_any'))
    return parts.join(' · ')
  }
  const filters = filtersFromCabinet(p)
  return filters.length ? filtersSummary(filters, normalizeTimeframe(row.timeframe) ?? '5') : t('lab.entry_cycles')
}

export function exitText(row: LabRow): string {
  const p = row.params
  if (row.strategy === 'kestravel') {
    const stop = t('lab.exit_stop', { pct: paramText(row, 'stop_pct') })
    const targets = targetsFromCabinet(p.ks_targets)
    return targets.length ? `${targets.map((x) => `+${x.price_pct}/${x.size_pct}%`).join(' ')} · ${stop}` : stop
  }
  let value: string
  if (p.dca_exit_mode !== 'trailing') value = paramText(row, 'dca_tp_pct')
  else {
    const a = paramText(row, 'dca_trail_activation_pct')
    const d = paramText(row, 'dca_trail_distance_pct')
    value = a === d ? t('lab.exit_trail', { act: a }) : t('lab.exit_trail_split', { act: a, dist: d })
  }
  return exitBaseOfParams(p) === 'breakeven' ? t('lab.exit_from_breakeven', { exit: value }) : value
}

export function shapeText(row: LabRow): string {
  return 'dca_power_coef' in row.params ? `^${paramText(row, 'dca_power_coef')}` : paramText(row, 'dca_log_coef')
}
