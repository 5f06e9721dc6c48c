// What the result view derives from the open job and its rows: the job facts, the filter
// context, the table's columns and cells, the notices, and the lab key and record of a row.
import { t } from '../i18n'
import { formatDate } from '../format/numbers'
import { marketOf } from '../format/symbols'
import { timeframeLabel, type FilterKind } from '../format/timeframes'
import { FILTER_CATALOGUE, isAboveFilter, lastParamKey, timeframeMinutes, withAdxFilter, type Filter } from '../coins/filterCatalogue'
import {
  axesAreSimple,
  clampReinvest,
  exitBaseOfParams,
  exitBaseParams,
  filterAxesFromSaved,
  filtersFromCabinet,
  filtersFromEntry,
  filtersToLabParams,
  REINVEST_MAX_PCT,
  type AxisEntry,
} from '../coins/coinForm'
import { spanDays } from './dateWindows'
import { QUOTE_ASSET, lotRulesText, type LotRules } from './money'
import type { JobView, SweepRowView } from './records'
import type { ResultsContext } from './resultFilters'
import { parseParams } from './jobTexts'

type Obj = Record<string, unknown>
const isObj = (v: unknown): v is Obj => !!v && typeof v === 'object' && !Array.isArray(v)
const numOr = <T>(v: unknown, d: T): number | T => (typeof v === 'number' && Number.isFinite(v) ? v : d)

export const SWEEP_ROWS_PAGE = 100
export const LAB_NOTE_MS = 2500
export const PHONE_PINNED_COLUMNS = ['net_profit', 'total_return_pct']

export interface StageMemo {
  jobId: number
  fromMs: number | null
  toMs: number
}

export interface JobParams {
  parsed: Obj | null
  budget: number
  leverage: number
  deposit: number | null
  reinvest: boolean
  reinvestPct: number
  lot: LotRules | null
  lotFallback: boolean
  oosPct: number
  rowRules: number
  cards: AxisEntry[]
  hasEntry: boolean
  exit: 'fixed' | 'trailing'
  trailLinked: boolean
  exitBase: 'breakeven' | 'average'
  gridShape: 'power' | 'offset'
}

export function jobParams(job: JobView | null): JobParams {
  const p = job ? parseParams(job) : null
  const axes = isObj(p?.axes) ? (p!.axes as Obj) : {}
  const hasEntry = axes.entry !== undefined
  const lev = numOr(p?.leverage, 1)
  const dep = numOr(p?.deposit, 0)
  return {
    parsed: p,
    budget: numOr(p?.margin, numOr(p?.margin_usdt, 0)),
    leverage: lev === 0 ? 1 : lev,
    deposit: dep > 0 ? dep : null,
    reinvest: p?.reinvest === true,
    reinvestPct: p?.reinvest_pct === undefined ? REINVEST_MAX_PCT : clampReinvest(p.reinvest_pct),
    lot: isObj(p?.lot) ? (p!.lot as unknown as LotRules) : null,
    lotFallback: p?.lot_fallback === true,
    oosPct: numOr(p?.oos_pct, 0),
    rowRules: numOr(p?.row_rules, 0),
    cards: hasEntry ? filterAxesFromSaved(axes.entry) : [{ kind: 'rsi', tfs: [null], axes: {} }],
    hasEntry,
    exit: axes.exit_mode === 'trailing' ? 'trailing' : 'fixed',
    trailLinked: axes.trail_linked === true,
    exitBase: axes.exit_base === 'breakeven' ? 'breakeven' : 'average',
    gridShape: axes.grid_shape === 'power' ? 'power' : 'offset',
  }
}

export interface SweepJobFacts {
  symbol: string
  interval: string
  from_ms: number
  to_ms: number
  spanDays: number
  days: number
  leverage: number
  deposit: number | null
  insampleToMs: number | null
}

export function jobFacts(job: JobView | null, params: JobParams, memo: StageMemo | null): SweepJobFacts | null {
  const p = params.parsed
  if (!job || !p) return null
  const m = memo && memo.jobId === job.id ? memo : null
  const from = job.data_from_ms ?? m?.fromMs ?? numOr(p.from_ms, 0)
  const to = numOr(p.to_ms, 0)
  const insample = job.insample_to_ms ?? m?.toMs ?? null
  return {
    symbol: String(p.symbol ?? ''),
    interval: String(p.interval ?? ''),
    from_ms: from,
    to_ms: to,
    spanDays: spanDays(from, to),
    days: spanDays(from, insample ?? to),
    leverage: params.leverage,
    deposit: params.deposit,
    insampleToMs: insample,
  }
}

export function perInstance(params: JobParams): boolean {
  return params.hasEntry && !axesAreSimple(params.cards)
}

export function resultsContext(params: JobParams, facts: SweepJobFacts | null): ResultsContext {
  return {
    entry: {
      instances: params.cards.map((c) => {
        const inst: ResultsContext['entry']['instances'][number] = {
          kind: c.kind,
          tfs: [...c.tfs],
          tfMs: c.tfs.map((tf) => (tf === null ? 0 : (timeframeMinutes(tf) ?? 0) * 60_000)),
        }
        if (isAboveFilter(c)) inst.above = true
        return inst
      }),
      perInstance: perInstance(params),
    },
    interval: facts?.interval ?? '',
    exit: params.exit,
    trailLinked: params.trailLinked,
    gridShape: params.gridShape,
    oosPct: params.oosPct,
    days: facts?.days ?? 0,
    rowRules: params.rowRules,
    spot: facts ? marketOf(facts.symbol) === 'spot' : false,
    lot: params.lot !== null,
  }
}

// ---- cells ----

/** The outline of the lab flask on a results row. */
export const FLASK_PATH = 'M6 2h4M7 2v4L3 13a1 1 0 0 0 1 1.5h8A1 1 0 0 0 13 13L9 6V2'

export function dec6(v: unknown): string {
  return typeof v === 'number' && Number.isFinite(v) ? String(Number(v.toFixed(6))) : '—'
}
export function withMinusSign(text: string): string {
  return text.startsWith('-') ? `\u2212${text.slice(1)}` : text
}
function fixed(v: unknown, n: number, unit = ''): string {
  return typeof v === 'number' && Number.isFinite(v) ? withMinusSign(v.toFixed(n)) + unit : '—'
}

export function perMonthText(ret: unknown, days: number): string {
  if (days <= 0 || typeof ret !== 'number') return '—'
  return `≈${withMinusSign(((ret / days) * 30).toFixed(1))}%`
}

export function skipPairText(skips: number | null | undefined, cuts: number | null | undefined): string {
  if (skips === null || skips === undefined) return '—'
  const c = cuts ?? 0
  if (skips === 0 && c === 0) return '0'
  return `${skips} / ${c}`
}

export interface Column {
  key: string
  label: string
  hint?: string
  cell: (row: SweepRowView) => string
  group?: number
  cls?: string
  sep?: boolean
}

interface EntryParamColumn {
  flat: string
  shared: string
  per: string
  hint?: string
  int: boolean
}
const K = (key: string) => `sweep.results.col.${key}`
const H = (key: string) => `sweep.results.col_hint.${key}`
const ENTRY_PARAM_COLUMNS: Record<FilterKind, Record<string, EntryParamColumn>> = {
  rsi: {
    period: { flat: 'rsi_period', shared: '=RSI', per: K('period'), int: true },
    entry_below: { flat: 'rsi_entry', shared: K('entry_below'), per: K('entry_below'), int: false },
  },
  macd: {
    fast: { flat: 'macd_fast', shared: K('macd_fast'), per: K('fast'), hint: H('macd_fast'), int: true },
    slow: { flat: 'macd_slow', shared: K('macd_slow'), per: K('slow'), hint: H('macd_slow'), int: true },
    signal: { flat: 'macd_signal', shared: K('macd_signal'), per: K('signal'), hint: H('macd_signal'), int: true },
    hist_below_pct: { flat: 'macd_hist_pct', shared: K('macd_hist'), per: K('macd_hist'), hint: H('macd_hist'), int: false },
  },
  stoch: {
    k_period: { flat: 'stoch_k', shared: K('stoch_k'), per: '=%K', hint: H('stoch_k'), int: true },
    smooth: { flat: 'stoch_smooth', shared: K('stoch_smooth'), per: K('smooth'), hint: H('stoch_smooth'), int: true },
    entry_below: { flat: 'stoch_entry', shared: '=%K<', per: K('entry_below'), int: false },
  },
  sma: { period: { flat: 'sma_period', shared: '=SMA↑', per: K('period'), int: true } },
  roc: {
    period: { flat: 'roc_period', shared: '=RoC', per: K('period'), int: true },
    entry_below: { flat: 'roc_entry', shared: K('entry_below'), per: K('entry_below'), int: false },
  },
  atr_pct: {
    period: { flat: 'atr_pct_period', shared: '=ATR%', per: K('period'), int: true },
    entry_below: { flat: 'atr_pct_entry', shared: K('entry_below'), per: K('entry_below'), int: false },
  },
  dump: { drop_pct: { flat: 'dump_pct', shared: '=DUMP', per: K('drop'), int: false } },
  turtle: {
    period: { flat: 'turtle_period', shared: '=Turtle', per: K('period'), int: true },
    inner_amp: { flat: 'turtle_amp', shared: K('amp'), per: K('amp'), hint: H('turtle_amp'), int: false },
  },
  adx: {
    period: { flat: 'adx_entry_period', shared: '=ADX', per: K('period'), int: true },
    threshold: { flat: 'adx_entry', shared: K('entry_below'), per: K('entry_below'), int: false },
  },
}
const label = (key: string) => (key.startsWith('=') ? key.slice(1) : t(key))

// Each row's filter list is read once per row object.
const rowFilterCache = new WeakMap<object, Filter[]>()
export function rowFilters(row: SweepRowView): Filter[] {
  let list = rowFilterCache.get(row)
  if (!list) {
    list = filtersFromEntry(row.entry, row as Obj)
    rowFilterCache.set(row, list)
  }
  return list
}

function paramCell(row: SweepRowView, kind: FilterKind, k: number, key: string, int: boolean): string {
  const f = rowFilters(row).filter((x) => x.kind === kind)[k - 1]
  const v = f?.[key]
  if (typeof v !== 'number' || !Number.isFinite(v)) return '—'
  return int ? String(v) : dec6(v)
}

export function entryColumns(params: JobParams, interval: string): Column[] {
  const out: Column[] = []
  if (!perInstance(params)) {
    for (const card of params.cards) {
      for (const p of FILTER_CATALOGUE[card.kind]) {
        const c = ENTRY_PARAM_COLUMNS[card.kind][p.key]
        out.push({ key: c.flat, label: label(c.shared), hint: c.hint && t(c.hint), cell: (row) => paramCell(row, card.kind, 1, p.key, c.int) })
      }
    }
    return out
  }
  const seen = new Map<FilterKind, number>()
  params.cards.forEach((card, i) => {
    const n = i + 1
    const k = (seen.get(card.kind) ?? 0) + 1
    seen.set(card.kind, k)
    if (card.tfs.length > 1) {
      out.push({
        key: `e${n}_tf`,
        label: t(card.kind === 'dump' ? K('window') : K('tf')),
        hint: t(H('tf')),
        group: n,
        cls: 'tfc',
        cell: (row) => {
          const f = rowFilters(row).filter((x) => x.kind === card.kind)[k - 1]
          return f ? timeframeLabel(f.tf ?? interval) : '—'
        },
      })
    }
    FILTER_CATALOGUE[card.kind].forEach((p, j) => {
      const c = ENTRY_PARAM_COLUMNS[card.kind][p.key]
      const above = isAboveFilter(card) && p.key === lastParamKey(card.kind)
      out.push({
        key: `e${n}_p${j + 1}`,
        label: above ? t(K('entry_above')) : label(c.per),
        hint: c.hint && t(c.hint),
        group: n,
        cell: (row) => paramCell(row, card.kind, k, p.key, c.int),
      })
    })
  })
  return out
}

export function exitColumns(params: JobParams): Column[] {
  if (params.exit === 'fixed') return [{ key: 'tp_pct', label: t(K('tp')), cell: (r) => dec6(r.tp_pct) }]
  if (params.trailLinked) return [{ key: 'trail_activation_pct', label: t(K('trail')), cell: (r) => dec6(r.trail_activation_pct) }]
  return [
    { key: 'trail_activation_pct', label: t(K('trail_arm')), hint: t(H('trail_arm')), cell: (r) => dec6(r.trail_activation_pct) },
    { key: 'trail_distance_pct', label: t(K('trail_gap')), cell: (r) => dec6(r.trail_distance_pct) },
  ]
}

const utcDay = (ms: number) => formatDate(ms, { day: '2-digit', month: '2-digit', year: '2-digit', timeZone: 'UTC' })

export function resultColumns(params: JobParams, facts: SweepJobFacts | null, spot: boolean): Column[] {
  const days = facts?.days ?? 0
  const spotHint = t('sweep.results.filters.idle.spot')
  return [
    { key: 'orders', label: t(K('orders')), hint: t(H('orders')), cell: (r) => String(r.orders) },
    { key: 'coverage_pct', label: t(K('coverage')), hint: t(H('coverage')), cell: (r) => dec6(r.coverage_pct) },
    { key: 'multiplier_pct', label: t(K('multiplier')), hint: t(H('multiplier')), cell: (r) => dec6(r.multiplier_pct) },
    {
      key: 'log_coef',
      label: t(K('shape')),
      cell: (r) => (params.gridShape === 'power' ? `^${dec6(r.power_coef ?? 0)}` : dec6(r.log_coef)),
    },
    { key: 'total_return_pct', label: t(K('total_return')), cell: (r) => fixed(r.total_return_pct, 1, '%') },
    { key: 'net_profit', label: t(K('per_month')), cell: (r) => perMonthText(r.total_return_pct, days) },
    { key: 'closed_trades', label: t(K('trades')), cell: (r) => String(r.closed_trades) },
    { key: 'win_rate_pct', label: t(K('win_rate')), hint: t(H('win_rate')), cell: (r) => fixed(r.win_rate_pct, 0, '%') },
    { key: 'profit_factor', label: t(K('profit_factor')), hint: t(H('profit_factor')), cell: (r) => fixed(r.profit_factor, 2) },
    { key: 'max_drawdown_pct', label: t(K('drawdown')), cell: (r) => fixed(r.max_drawdown_pct, 1, '%') },
    {
      key: 'max_trade_days',
      label: t(K('max_trade')),
      cell: (r) => (r.max_trade_days === null ? '—' : t('units.days_short', { n: (r.max_trade_days as number).toFixed(1) })),
    },
    {
      key: 'open_trade_days',
      label: t(K('open_days')),
      hint: t(H('open_days')),
      cell: (r) => (!r.open_trade_days ? '—' : String(Number(r.open_trade_days.toFixed(1)))),
    },
    {
      key: 'open_trade_pnl_pct',
      label: t(K('open_pnl')),
      hint: t(H('open_pnl')),
      cell: (r) => (r.open_trade_pnl_pct === null ? '—' : r.open_trade_pnl_pct === 0 ? '0' : fixed(r.open_trade_pnl_pct, 1, '%')),
    },
    {
      key: 'min_liq_dist_pct',
      label: t(K('liq_dist')),
      hint: spot ? spotHint : t(H('liq_dist')),
      cell: (r) => (r.liquidated ? t('sweep.results.liq_on', { date: r.liq_ts_ms === null ? '' : utcDay(r.liq_ts_ms) }) : fixed(r.min_liq_dist_pct, 1, '%')),
    },
    { key: 'margin_skips', label: t(K('margin')), hint: spot ? spotHint : t(H('margin')), cell: (r) => skipPairText(r.margin_skips, r.grid_cut) },
    {
      key: 'lot_skips',
      label: t(K('lot')),
      hint: params.lot ? t(H('lot'), { rules: lotRulesText(t, params.lot, QUOTE_ASSET) }) : t(H('lot_none')),
      cell: (r) => skipPairText(r.lot_skips, r.lot_cut),
    },
    {
      key: 'oos_return_pct',
      label: t(K('oos')),
      hint: t(H('oos')),
      cell: (r) => (r.oos_return_pct === null ? '—' : fixed(r.oos_return_pct, 1, '%') + (r.oos_liquidated ? ` · ${t('sweep.results.liq_short')}` : '')),
    },
    { key: 'recovery_factor', label: t(K('recovery')), hint: t(H('recovery')), cell: (r) => fixed(r.recovery_factor, 2) },
  ]
}

/** Display order: on the phone the two return columns come first; separators between groups. */
export function displayColumns(all: Column[], phone: boolean): Array<Column & { pin?: 0 | 1 }> {
  let list: Array<Column & { pin?: 0 | 1 }> = all.map((c) => ({ ...c }))
  if (phone) {
    const pinned = PHONE_PINNED_COLUMNS.map((k) => list.find((c) => c.key === k)).filter((c): c is Column => !!c)
    list = [...pinned.map((c, i) => ({ ...c, pin: i as 0 | 1 })), ...list.filter((c) => !PHONE_PINNED_COLUMNS.includes(c.key))]
  }
  list.forEach((c, i) => {
    const prev = list[i - 1]
    c.sep = i > 0 && prev.group !== c.group && (prev.group !== undefined || c.group !== undefined)
  })
  return list
}

export interface GroupCell {
  span: number
  label: string
  pin?: 0 | 1
  sep?: boolean
}

export function groupHeaderCells(cols: Array<Column & { pin?: 0 | 1 }>, names: string[]): GroupCell[] | null {
  if (!cols.some((c) => c.group !== undefined)) return null
  const out: Array<GroupCell & { seg: string }> = []
  for (const c of cols) {
    const seg = c.group !== undefined ? `g${c.group}` : c.pin !== undefined ? `pin-${c.key}` : 'blank'
    const last = out[out.length - 1]
    if (c.pin === undefined && last && last.seg === seg) last.span++
    else out.push({ seg, span: 1, label: c.group !== undefined ? (names[c.group - 1] ?? '') : '', pin: c.pin, sep: c.sep })
  }
  return out.map(({ seg: _seg, ...rest }) => rest)
}

export function rulesNotice(params: JobParams, facts: SweepJobFacts | null): string {
  if (!facts) return ''
  const r = params.rowRules
  if (r === 0) return t('sweep.results.old_rules')
  if (params.leverage > 1 && r < 3) return t('sweep.results.no_liq_rules')
  if (r < 4) return t('sweep.results.no_margin_rules')
  if (params.reinvest && r < 5) return t('sweep.results.old_reinvest_rules')
  if (r < 6) return t('sweep.results.no_lot_rules')
  if (params.lotFallback) return t('sweep.results.lot_fallback')
  return ''
}

// ---- lab ----

export function sweepRowLabParams(row: SweepRowView, interval: string, budget: number): Obj {
  const out: Obj = { ...filtersToLabParams(withAdxFilter(rowFilters(row), row as Obj), interval) }
  out.dca_tp_pct = row.tp_pct
  if (row.exit_mode === 'trailing') {
    out.dca_exit_mode = 'trailing'
    out.dca_trail_activation_pct = row.trail_activation_pct
    out.dca_trail_distance_pct = row.trail_distance_pct
  }
  Object.assign(out, exitBaseParams(row.exit_base))
  out.dca_orders = row.orders
  out.dca_coverage_pct = row.coverage_pct
  out.dca_multiplier_pct = row.multiplier_pct
  if (row.grid_shape === 'power') {
    out.dca_power_coef = row.power_coef ?? 0
    out.dca_log_coef = 0
  } else out.dca_log_coef = row.log_coef
  out.dca_budget_usdt = budget
  return out
}

const r6 = (v: unknown) => {
  const n = typeof v === 'number' && Number.isFinite(v) ? v : Number(v ?? 0)
  return Number.isFinite(n) ? Number(n.toFixed(6)) : 0
}

function canonicalParams(v: unknown): unknown {
  if (Array.isArray(v)) return v.map(canonicalParams)
  if (isObj(v)) return Object.fromEntries(Object.keys(v).sort().map((k) => [k, canonicalParams(v[k])]))
  return typeof v === 'number' ? Number(v.toFixed(6)) : v
}

export function labComboKey(params: Obj, interval: string): string {
  const p = params ?? {}
  const nums = [
    r6(p.dca_tp_pct),
    r6(p.dca_orders),
    r6(p.dca_coverage_pct),
    r6(p.dca_multiplier_pct),
    r6(p.dca_log_coef),
    r6(p.dca_power_coef) !== 0 ? 1 : 0,
    r6(p.dca_power_coef),
    p.dca_exit_mode === 'trailing' ? 1 : 0,
    r6(p.dca_trail_activation_pct),
    r6(p.dca_trail_distance_pct),
    exitBaseOfParams(p) === 'breakeven' ? 1 : 0,
  ]
  return `${nums.join('|')}|${JSON.stringify(canonicalParams(filtersToLabParams(filtersFromCabinet(p), interval)))}`
}

const rowKeyCache = new WeakMap<object, { interval: string; key: string }>()
export function rowLabKey(row: SweepRowView, interval: string, budget: number): string {
  const hit = rowKeyCache.get(row)
  if (hit && hit.interval === interval) return hit.key
  const key = interval ? labComboKey(sweepRowLabParams(row, interval, budget), interval) : ''
  rowKeyCache.set(row, { interval, key })
  return key
}

export function labCombo(row: SweepRowView, facts: SweepJobFacts, params: JobParams): Obj {
  const sim: Obj = { margin: params.budget, leverage: facts.leverage, reinvest: false }
  if (facts.deposit !== null) sim.deposit = facts.deposit
  const report: Obj = { source: 'vokla-zorvan', metrics: row }
  if (facts.insampleToMs !== null) report.window = { from_ms: facts.from_ms, to_ms: facts.insampleToMs }
  report.sim = sim
  return {
    strategy_id: 'rsi_mr',
    symbol: facts.symbol,
    candle_type: 'japanese',
    optimization_period_days: facts.days,
    timeframe: String(params.parsed?.interval ?? facts.interval),
    params: sweepRowLabParams(row, facts.interval, params.budget),
    snapshot: { net_profit: row.net_profit, win_rate_pct: row.win_rate_pct, max_drawdown_pct: row.max_drawdown_pct },
    report,
    candle_interval: facts.interval,
    candle_start_ms: facts.from_ms,
    candle_end_ms: facts.to_ms,
  }
}
