// Value bounds of the strategy forms, the problem texts that name a bad value, and the
// smallest budget that places a first order.
import { t } from '../i18n'
import { formatNumber } from '../format/numbers'
import { FILTER_NAMES, timeframeLabel } from '../format/timeframes'
import type { InstrumentView } from '../bridge/tradingRecords'
import { TIMEFRAME_MS } from '../stores/marketShared'
import {
  FILTER_CATALOGUE,
  MAX_ENTRY_FILTERS,
  firstBadFilterTimeframe,
  fitsLegacyEntry,
  isAboveFilter,
  parseNumber,
  type Filter,
} from './filterCatalogue'
import type { CoinForm, KestravelForm } from './coinForm'

export const MAX_BUDGET = 100_000_000
export const MAX_LEVERAGE = 200
export const MAX_ORDERS = 100

type Read = (v: unknown) => number | null

export interface RangeProblem {
  field: string
  min: number
  max: number
  filter?: { n: number; kind: string; tf: string | null }
}

type Row = [field: string, value: number | null, min: number, max: number]

export function firstOutOfRange(rows: Row[]): RangeProblem | null {
  for (const [field, value, min, max] of rows) {
    if (value === null || !Number.isFinite(value) || value < min || value > max) return { field, min, max }
  }
  return null
}

const FILTER_BOUNDS: Record<string, Array<[field: string, key: string, min: number, max: number]>> = {
  rsi: [
    ['rsi_period', 'period', 2, 500],
    ['rsi_below', 'entry_below', 0, 100],
  ],
  macd: [['macd_hist', 'hist_below_pct', 0, 100]],
  stoch: [['stoch_below', 'entry_below', 0, 100]],
  roc: [['roc_below', 'entry_below', -100, 100]],
  atr_pct: [['atr_below', 'entry_below', 0.01, 100]],
  dump: [['dump', 'drop_pct', 0.1, 100]],
  turtle: [
    ['turtle_period', 'period', 2, 500],
    ['turtle_amp', 'inner_amp', 0.1, 50],
  ],
  adx: [['adx_entry_period', 'period', 2, 500]],
}

export function filterRangeProblem(filters: Filter[], read: Read = parseNumber): RangeProblem | null {
  for (let i = 0; i < filters.length; i++) {
    const f = filters[i]
    const rows: Row[] = (FILTER_BOUNDS[f.kind] ?? []).map(([field, key, min, max]) => [field, read(f[key]), min, max])
    if (f.kind === 'adx') {
      const above = isAboveFilter(f)
      rows.push(['adx_entry', read(f.threshold), above ? 0 : 0.01, above ? 99.99 : 100])
    }
    const problem = firstOutOfRange(rows)
    if (problem) return { ...problem, filter: { n: i + 1, kind: f.kind, tf: f.tf ?? null } }
  }
  return null
}

function roundHalfUp(v: number | null): number | null {
  return v === null ? null : Math.floor(v + 0.5)
}

export function coinFormRangeProblem(form: CoinForm, read: Read = parseNumber, maxLeverage?: number | null): RangeProblem | null {
  const orders = read(form.orders)
  const rows: Row[] = [
    ['margin', read(form.margin), 0.01, MAX_BUDGET],
    ['leverage', read(form.leverage), 1, maxLeverage ?? MAX_LEVERAGE],
    ['orders', roundHalfUp(orders), 1, MAX_ORDERS],
  ]
  if (orders !== null && orders > 1) {
    rows.push(['coverage', read(form.coverage_pct), 0.01, 99], ['multiplier', read(form.multiplier_pct), 0, 1000])
    if (form.grid_shape === 'power') rows.push(['power', read(form.power_coef), 0.1, 2.9])
    else rows.push(['offset', read(form.log_coef), 0.01, 100])
  }
  if (form.exit_mode === 'trailing') {
    rows.push(['trail_arm', read(form.trail_activation_pct), 0.01, 1000], ['trail_gap', read(form.trail_distance_pct), 0.01, 1000])
  } else {
    rows.push(['tp', read(form.tp_pct), 0.01, 1000])
  }
  return firstOutOfRange(rows) ?? filterRangeProblem(form.filters ?? [], read)
}

export function kestravelFormRangeProblem(form: KestravelForm, read: Read = parseNumber): RangeProblem | null {
  return firstOutOfRange([
    ['margin', read(form.margin), 0.01, MAX_BUDGET],
    ['stop', read(form.ks_stop_pct), 0.01, 100],
    ['band', read(form.ks_band_pct), 0, 100],
  ])
}

// Floating-point noise must not push a whole-cent or whole-step value one unit up
// (1.1 × 100 is 110.00000000000001): a tiny epsilon comes off before rounding up.
const CEIL_EPSILON = 1e-9

export function minFirstOrderBudget(instrument: Pick<InstrumentView, 'min_order_qty' | 'qty_step' | 'min_notional'>, price: number, leverage: number, ratio: number): number {
  const notionalQty = instrument.min_notional && instrument.min_notional > 0 ? instrument.min_notional / price : 0
  let qty = Math.max(instrument.min_order_qty ?? 0, notionalQty)
  const step = instrument.qty_step ?? 0
  if (step > 0) qty = Math.ceil(qty / step - CEIL_EPSILON) * step
  const budget = ((qty * price) / Math.max(leverage, 1)) * ratio * 1.02
  return Math.ceil(budget * 100 - CEIL_EPSILON) / 100
}

// ---- texts ----

export const FILTER_FIELD_KEYS: Record<string, Record<string, string>> = {
  rsi: { period: 'rsi_period', entry_below: 'rsi_below' },
  macd: { fast: 'macd_fast', slow: 'macd_slow', signal: 'macd_signal', hist_below_pct: 'macd_hist' },
  stoch: { k_period: 'stoch_k', smooth: 'stoch_smooth', entry_below: 'stoch_below' },
  sma: { period: 'sma_period' },
  roc: { period: 'roc_period', entry_below: 'roc_below' },
  atr_pct: { period: 'atr_period', entry_below: 'atr_below' },
  dump: { drop_pct: 'dump' },
  turtle: { period: 'turtle_period', inner_amp: 'turtle_amp' },
  adx: { period: 'adx_entry_period', threshold: 'adx_entry' },
}

type TfFilter = Pick<Filter, 'kind' | 'tf'>

export function filterWindowTimeframe(f: TfFilter, coinTf: string): string {
  return f.tf ?? coinTf
}

export function filterOwnTimeframe(f: TfFilter, coinTf: string): string | null {
  return f.tf !== null && f.tf !== undefined && f.tf !== coinTf ? f.tf : null
}
export const ownFilterTimeframe = filterOwnTimeframe

export function filterLabel(f: TfFilter, coinTf: string): string {
  const name = FILTER_NAMES[f.kind]
  const own = filterOwnTimeframe(f, coinTf)
  if (own === null) return name
  return t(f.kind === 'dump' ? 'entry.name_window' : 'entry.name_tf', { name, tf: timeframeLabel(own) })
}
export const filterTitle = filterLabel

export function filterFieldLabel(f: TfFilter, key: string, coinTf: string): string {
  const field = t(`start.field.${FILTER_FIELD_KEYS[f.kind]?.[key]}`)
  const own = filterOwnTimeframe(f, coinTf)
  return own === null ? field : t('entry.field_of', { field, tf: timeframeLabel(own) })
}

export function missingFilterFields(filters: Filter[], coinTf: string): string[] {
  const out: string[] = []
  for (const f of filters) {
    for (const param of FILTER_CATALOGUE[f.kind] ?? []) if (parseNumber(f[param.key]) === null) out.push(filterFieldLabel(f, param.key, coinTf))
  }
  return out
}

export function rangeProblemText(problem: RangeProblem, coinTf: string): string {
  const text = t('start.problem.range', {
    field: t(`start.field.${problem.field}`),
    min: formatNumber(problem.min),
    max: formatNumber(problem.max),
  })
  const f = problem.filter
  if (f && filterOwnTimeframe({ kind: f.kind as Filter['kind'], tf: f.tf }, coinTf) !== null) {
    return t('entry.problem_of', { filter: filterLabel({ kind: f.kind as Filter['kind'], tf: f.tf }, coinTf), text })
  }
  return text
}

export function filterListProblem(filters: Filter[], coinTf: string): string {
  if (filters.length > MAX_ENTRY_FILTERS && !fitsLegacyEntry(filters)) {
    return t('errors.entry_filters_too_many', { count: filters.length, max: MAX_ENTRY_FILTERS })
  }
  const bad = firstBadFilterTimeframe(filters, coinTf)
  if (bad) return t('errors.entry_tf_not_multiple', { filter: filterLabel(bad.filter, coinTf) })
  return ''
}

export function coinTimeframeOption(coinTf: string): string {
  return t('entry.coin_tf_option', { tf: timeframeLabel(coinTf) })
}

export function dumpWindowMinutes(tf: string | null): number {
  const ms = tf !== null && TIMEFRAME_MS[tf] ? TIMEFRAME_MS[tf] : 60_000
  return Math.max(1, Math.floor(ms / 60_000 + 0.5))
}

export function dumpWindowText(tf: string | null): string {
  if (tf === null) return t('dump.window_chosen')
  const n = dumpWindowMinutes(tf)
  return n < 60 ? t('dump.window_minutes', n) : t('dump.window_hours', n / 60)
}

export function dumpShortHint(tf: string | null): string {
  return t('dump.short_hint', { window: dumpWindowText(tf) })
}

export function dumpLongHint(tf: string | null): string {
  const window = dumpWindowText(tf)
  return [t('dump.long_hint_1', { window }), t('dump.long_hint_2', { window }), t('dump.long_hint_3')].join('\n\n')
}

export function shortNumber(v: unknown): string {
  const n = parseNumber(v)
  if (n === null) return '—'
  return String(Number(n.toFixed(6)))
}

export function filterSummary(f: Filter, coinTf: string): string {
  const own = filterOwnTimeframe(f, coinTf)
  const tf = own === null ? '' : timeframeLabel(own)
  const L = (name: string) => (tf ? `${name} ${tf}` : name)
  const n = (key: string) => shortNumber(f[key])
  const cmp = isAboveFilter(f) ? '>' : '<'
  switch (f.kind) {
    case 'rsi':
      return `${L('RSI')} ${n('period')}<${n('entry_below')}`
    case 'macd':
      return `${L('MACD')} ${n('fast')}/${n('slow')}/${n('signal')}<\u2212${n('hist_below_pct')}%`
    case 'stoch':
      return tf ? t('lab.entry_stoch_tf', { tf, k: n('k_period'), entry: n('entry_below') }) : t('lab.entry_stoch', { k: n('k_period'), entry: n('entry_below') })
    case 'sma':
      return `${L('SMA')} ${n('period')}↑`
    case 'roc':
      return `${L('RoC')} ${n('period')}<${n('entry_below')}%`
    case 'atr_pct':
      return `${L('ATR%')} ${n('period')}${cmp}${n('entry_below')}%`
    case 'dump':
      return tf ? t('lab.entry_dump_window', { pct: n('drop_pct'), tf }) : `DUMP ${n('drop_pct')}%`
    case 'turtle':
      return `${L('Turtle')} ${n('period')}×${n('inner_amp')}`
    case 'adx':
      return `${L('ADX')} ${n('period')}${cmp}${n('threshold')}`
    default:
      return ''
  }
}

export function filtersSummary(filters: Filter[], coinTf: string): string {
  return filters.map((f) => filterSummary(f, coinTf).replace(/ /g, '\u00a0')).join(' + ')
}

/** A sweep axis entry: a filter kind tried on one or more timeframes (none = the coin's own). */
export interface AxisEntry {
  kind: Filter['kind']
  tfs: ReadonlyArray<string | null>
}

export function axisTimeframesText(entry: AxisEntry, coinTf: string): string {
  const tfs = entry.tfs.length ? entry.tfs : [null]
  if (tfs.every((tf) => tf === null || tf === coinTf)) return ''
  const labels: string[] = []
  for (const tf of tfs) {
    const label = timeframeLabel(tf ?? coinTf)
    if (!labels.includes(label)) labels.push(label)
  }
  const joined = labels.join(' / ')
  return entry.kind === 'dump' ? t('entry.window_of', { tfs: joined }) : joined
}

/** Display names of a sweep's entry groups; a repeated name is numbered from its second use. */
export function axisGroupNames(entries: readonly AxisEntry[], coinTf: string): Array<{ name: string; suffix: string }> {
  const seen = new Map<string, number>()
  return entries.map((entry) => {
    const suffix = axisTimeframesText(entry, coinTf)
    const kindName = FILTER_NAMES[entry.kind]
    const name = suffix ? t('entry.group', { name: kindName, tfs: suffix }) : kindName
    const n = (seen.get(name) ?? 0) + 1
    seen.set(name, n)
    if (n === 1) return { name, suffix }
    return { name: t('entry.nth', { name, n }), suffix: t('entry.nth', { name: suffix, n }).trim() }
  })
}
