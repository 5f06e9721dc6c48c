// The second strategy's result rows: job facts, cells, rules notices and the lab records. A
// row names its target set by index; the sets come with each page.
import { t, i18n } from '../i18n'
import { formatDate } from '../format/numbers'
import { spanDays } from './dateWindows'
import { parseParams } from './jobTexts'
import { withMinusSign } from './resultsModel'
import type { JobView, RowsQuery } from './records'
import type { TakeProfitStep } from './kestravelPlans'

export const KESTRAVEL_ROWS_PAGE = 50

type Obj = Record<string, unknown>
export type KestravelRow = Obj

export interface KestravelJobFacts {
  symbol: string
  interval: string
  from_ms: number
  to_ms: number
  days: number
  margin: number
  leverage: number
  insampleToMs: number | null
}

const numOr = (v: unknown, d: number) => (typeof v === 'number' && Number.isFinite(v) ? v : d)

export function kestravelFacts(job: JobView | null): KestravelJobFacts | null {
  if (!job) return null
  const p = parseParams(job)
  if (!p) return null
  const insample = typeof job.insample_to_ms === 'number' ? job.insample_to_ms : null
  const from = typeof job.data_from_ms === 'number' ? job.data_from_ms : numOr(p.from_ms, 0)
  const to = numOr(p.to_ms, 0)
  return {
    symbol: String(p.symbol ?? ''),
    interval: String(p.interval ?? ''),
    from_ms: from,
    to_ms: to,
    days: spanDays(from, insample ?? to),
    margin: numOr(p.margin, 0),
    leverage: numOr(p.leverage, 1),
    insampleToMs: insample,
  }
}

export interface KestravelColumn {
  id: string
  numeric: boolean
  sort: string | null
}

export const KESTRAVEL_RESULT_COLUMNS: KestravelColumn[] = [
  { id: 'line', numeric: false, sort: null },
  { id: 'sma', numeric: true, sort: null },
  { id: 'band', numeric: true, sort: null },
  { id: 'stop', numeric: true, sort: null },
  { id: 'sides', numeric: false, sort: null },
  { id: 'candles', numeric: false, sort: null },
  { id: 'targets', numeric: false, sort: null },
  { id: 'return', numeric: true, sort: 'profit' },
  { id: 'trades', numeric: true, sort: 'trades' },
  { id: 'win', numeric: true, sort: 'win_rate' },
  { id: 'dd', numeric: true, sort: 'drawdown' },
  { id: 'pf', numeric: true, sort: 'profit_factor' },
  { id: 'liq', numeric: true, sort: 'liq_dist' },
  { id: 'margin', numeric: true, sort: 'margin' },
  { id: 'lot', numeric: true, sort: 'lot' },
  { id: 'oos', numeric: true, sort: null },
]

export function rowTargets(row: KestravelRow, sets: TakeProfitStep[][]): TakeProfitStep[] {
  const i = row.target_set
  return typeof i === 'number' && Array.isArray(sets[i]) ? sets[i]! : []
}

export function targetSetText(index: unknown, sets: TakeProfitStep[][]): string {
  const set = typeof index === 'number' ? sets[index] : undefined
  if (!set || set.length === 0) return t('ks.res.no_targets')
  return set.map((s) => `+${s.price_pct}/${s.size_pct}%`).join(' ')
}

const fixedPlain = (v: unknown, n: number) => (typeof v === 'number' && Number.isFinite(v) ? v.toFixed(n) : '—')
const fixedSigned = (v: unknown, n: number) => (typeof v === 'number' && Number.isFinite(v) ? withMinusSign(v.toFixed(n)) : '—')

function sidesText(v: unknown): string {
  const key = `ks.res.sides.${String(v)}`
  return i18n.global.te(key) ? t(key) : String(v ?? '')
}

export interface Cell {
  text: string
  tone?: 'up' | 'down'
  dim?: boolean
}

/** The text and tone of one cell; numbers of the row's own settings are shown as they came. */
export function kestravelCell(id: string, row: KestravelRow, sets: TakeProfitStep[][]): Cell {
  switch (id) {
    case 'line':
      return { text: String(row.line_type ?? 'sma').toUpperCase() }
    case 'sma':
      return { text: String(row.sma_period ?? '—') }
    case 'band':
      return { text: `±${String(row.band_pct)}%` }
    case 'stop':
      return { text: `${String(row.stop_pct)}%` }
    case 'sides':
      return { text: sidesText(row.sides) }
    case 'candles':
      return { text: row.candle_type === 'heikin_ashi' ? 'HA' : t('tabs.config.candles_plain') }
    case 'targets':
      return { text: targetSetText(row.target_set, sets), dim: true }
    case 'return': {
      const v = row.total_return_pct
      if (typeof v !== 'number') return { text: '—' }
      return { text: `${v.toFixed(2)}%`, tone: v >= 0 ? 'up' : 'down' }
    }
    case 'trades':
      return { text: String(row.closed_trades ?? '—') }
    case 'win':
      return { text: typeof row.win_rate_pct === 'number' ? `${fixedPlain(row.win_rate_pct, 0)}%` : '—' }
    case 'dd':
      return { text: typeof row.max_drawdown_pct === 'number' ? `${fixedPlain(row.max_drawdown_pct, 1)}%` : '—' }
    case 'pf':
      return { text: fixedPlain(row.profit_factor, 2) }
    case 'liq': {
      if (row.liquidated === true) {
        const ts = row.liq_ts_ms
        const date = typeof ts === 'number' ? formatDate(ts, { day: '2-digit', month: '2-digit', year: '2-digit', timeZone: 'UTC' }) : ''
        return { text: t('sweep.results.liq_on', { date }) }
      }
      const d = row.min_liq_dist_pct
      return { text: typeof d === 'number' ? `${fixedSigned(d, 1)}%` : '—' }
    }
    case 'margin':
      return { text: row.margin_skips === null || row.margin_skips === undefined ? '—' : String(row.margin_skips) }
    case 'lot': {
      const skips = row.lot_skips
      if (skips === null || skips === undefined) return { text: '—' }
      const cuts = typeof row.targets_cut === 'number' ? row.targets_cut : 0
      return { text: skips === 0 && cuts === 0 ? '0' : `${String(skips)} / ${cuts}` }
    }
    case 'oos': {
      const v = row.oos_return_pct
      if (typeof v !== 'number') return { text: '—' }
      const liq = row.oos_liquidated === true ? ` · ${t('sweep.results.liq_short')}` : ''
      return { text: `${fixedSigned(v, 1)}%${liq}`, tone: v >= 0 ? 'up' : 'down' }
    }
  }
  return { text: '' }
}

export function kestravelRowsQuery(o: { sort: string; desc: boolean; offset: number; onlyProfitable: boolean; minTrades: unknown }): RowsQuery {
  // Text that is not a number goes as typed: the command refuses it with a readable reason.
  const min = typeof o.minTrades === 'number' ? Math.max(o.minTrades, 0) : o.minTrades
  return {
    sort: o.sort,
    desc: o.desc,
    offset: o.offset,
    limit: KESTRAVEL_ROWS_PAGE,
    only_profitable: o.onlyProfitable,
    only_passed: false,
    min_trades: min,
  } as RowsQuery
}

/** The minimum-trades field: a number when the text reads as one, else the text itself. */
export function minTradesValue(text: string): number | string {
  const s = text.trim()
  if (s === '') return 0
  const n = Number(s.replace(',', '.'))
  return Number.isFinite(n) ? n : text
}

/**
 * The warning lines under the filters: the holdout one on its own, then the first rule gap, all
 * by the rules the job itself was computed under, as the job list holds it. Other jobs of the
 * list (a grid calculation has no row rules at all) say nothing about this one's rows.
 */
export function kestravelNotices(job: JobView | null, jobs: JobView[]): string[] {
  if (!job) return []
  const listed = jobs.find((j) => j.id === job.id)
  if (!listed) return []
  const p = parseParams(listed)
  if (!p) return []
  const rules = typeof p.row_rules === 'number' ? p.row_rules : -Infinity
  const out: string[] = []
  if (numOr(p.oos_pct, 0) > 0 && !(rules >= 1)) out.push(t('ks.res.old_holdout'))
  if (numOr(p.leverage, 1) > 1 && !(rules >= 2)) out.push(t('sweep.results.no_liq_rules'))
  else if (!(rules >= 3)) out.push(t('sweep.results.no_margin_rules'))
  else if (!(rules >= 4)) out.push(t('sweep.results.no_lot_rules'))
  else if (p.lot_fallback === true) out.push(t('sweep.results.lot_fallback'))
  return out
}

const r6 = (v: unknown) => String(Math.round(Number(v) * 1e6) / 1e6)

function keyOf(parts: { sma: unknown; band: unknown; stop: unknown; sides: string; candle: string; line: string; first: string; targets: TakeProfitStep[] }): string {
  const targets = parts.targets.map((s) => `${r6(s.price_pct)}/${r6(s.size_pct)}`).join(',')
  return [r6(parts.sma), r6(parts.band), r6(parts.stop), parts.sides, parts.candle, parts.line, parts.first, targets].join('|')
}

export function kestravelLabKey(row: KestravelRow, sets: TakeProfitStep[][]): string {
  return keyOf({
    sma: row.sma_period,
    band: row.band_pct,
    stop: row.stop_pct,
    sides: String(row.sides),
    candle: String(row.candle_type),
    line: String(row.line_type ?? 'sma'),
    first: String(row.first_entry ?? 'any_signal'),
    targets: rowTargets(row, sets),
  })
}

/** The key of a lab entry, read the way the lab stores this strategy's settings. */
export function kestravelEntryKey(entry: Obj): string {
  const p = (entry.params ?? {}) as Obj
  return keyOf({
    sma: Number(p.sma_period),
    band: Number(p.band_pct),
    stop: Number(p.stop_pct),
    sides: p.ks_sides === undefined || p.ks_sides === null ? 'both' : String(p.ks_sides),
    candle: entry.candle_type === 'HA' ? 'heikin_ashi' : 'japanese',
    line: p.ks_line_type === 'hma' ? 'hma' : 'sma',
    first: p.ks_first_entry === 'flip_only' ? 'flip_only' : 'any_signal',
    targets: Array.isArray(p.ks_targets) ? (p.ks_targets as TakeProfitStep[]) : [],
  })
}

export function timeframeWire(interval: string): string {
  return /^\d+$/.test(interval) ? `${interval}m` : interval
}

export function kestravelRowLabParams(row: KestravelRow, sets: TakeProfitStep[][], facts: KestravelJobFacts | null): Obj {
  const params: Obj = { sma_period: row.sma_period, band_pct: row.band_pct, stop_pct: row.stop_pct }
  if (row.line_type === 'hma') params.ks_line_type = 'hma'
  params.ks_first_entry = row.first_entry ?? 'any_signal'
  params.ks_sides = row.sides
  params.ks_targets = rowTargets(row, sets).map((s) => ({ price_pct: s.price_pct, size_pct: s.size_pct }))
  params.ks_margin = facts?.margin ?? 0
  params.ks_leverage = facts?.leverage ?? 1
  return params
}

export function kestravelLabCombo(row: KestravelRow, sets: TakeProfitStep[][], facts: KestravelJobFacts): Obj {
  const report: Obj = { source: 'vokla-zorvan', strategy: 'kestravel', metrics: row, targets: rowTargets(row, sets) }
  if (facts.insampleToMs !== null) report.window = { from_ms: facts.from_ms, to_ms: facts.insampleToMs }
  report.sim = { margin: facts.margin, leverage: facts.leverage, reinvest: false }
  return {
    strategy_id: 'kestravel',
    symbol: facts.symbol,
    candle_type: row.candle_type,
    optimization_period_days: facts.days,
    timeframe: timeframeWire(facts.interval),
    params: kestravelRowLabParams(row, sets, facts),
    snapshot: { net_profit: row.net_profit, win_rate_pct: row.win_rate_pct, max_drawdown_pct: row.max_drawdown_pct },
    report,
    candle_interval: facts.interval,
    candle_start_ms: facts.from_ms,
    candle_end_ms: facts.to_ms,
  }
}
