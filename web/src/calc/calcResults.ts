// Texts and figures of a calculation's outcome. The daemon computes every statistic; this
// module only words and places them.
import { t, tPlural } from '../i18n'
import { formatDate, formatNumber } from '../format/numbers'
import { timeframeLabel } from '../format/timeframes'
import { parseNumber, type Filter } from '../coins/filterCatalogue'
import { filtersFromEntry } from '../coins/coinForm'
import { ownFilterTimeframe } from '../coins/formChecks'
import { barMinutes } from './calcForm'

export const CALC_FEE_RATE = 0.0008
export const CURVE_MAX_DEPTH_PCT = 50
export const THIN_EVENTS = 5

export interface CalcRefusal {
  kind: 'not_enough_history' | 'no_entries' | 'too_few_points' | 'budget_too_small' | 'grid_too_dense'
  bars?: number
  need?: number
  points?: number
}
export interface DepthShare {
  depth_pct: number
  share: number
  points: number
  events: number
}
export interface Excursions {
  points: number
  depth: DepthShare[]
  percentile: Array<[number, number]>
  max_depth_pct: number
}
export interface CoverageRow {
  coverage_pct: number
  share_beyond: number
  required_rebound_pct: number
  close_loss: number
  cycles_to_recover: number | null
  thin: boolean
}
export interface Rung {
  depth_pct: number
  price_ratio: number
  cost: number
  avg_ratio: number
  required_rebound_pct: number
  budget_used: number
  placeable: boolean
}
export interface AxesWindow {
  coverage: [number, number]
  orders: [number, number]
  multiplier: [number, number]
  power: [number, number]
  tp: [number, number]
  combinations: number
}
export interface CalcPlan {
  coverage_pct: number
  orders: number
  multiplier_pct: number
  power_coef: number
  tp_pct: number
  share_beyond: number
  rebound_needed_pct: number
  coverage_table: CoverageRow[]
  ladder: Rung[]
  axes: AxesWindow
}
export interface TakeVariant {
  tp_pct: number
  closed_share: number
  median_bars: number
  life: Array<[number, number]>
  max_bars: number
  excursions?: Excursions
  plan?: CalcPlan
  refusal?: CalcRefusal
}
export interface CalcReady {
  outcome: 'ready'
  symbol: string
  interval: string
  from_ms: number
  to_ms: number
  bars: number
  cap_bars: number
  entry_points: number
  takes: TakeVariant[]
  picked: number
  entry?: unknown
}
export type CalcOutcome = CalcReady | ({ outcome: 'refused' } & CalcRefusal)

export function calcRefusalText(r: CalcRefusal): string {
  switch (r.kind) {
    case 'not_enough_history':
      return tPlural('calc.refusal.not_enough_history', Number(r.bars), { bars: String(r.bars), need: String(r.need) })
    case 'too_few_points':
      return t('calc.refusal.too_few_points', { points: String(r.points) })
    case 'budget_too_small':
      return t('calc.refusal.budget_too_small', { need: Number(r.need).toFixed(2) })
    default:
      return t(`calc.refusal.${r.kind}`)
  }
}

export function barsDurationText(bars: number, interval: string): string {
  const minutes = bars * barMinutes(interval)
  if (minutes < 90) return t('units.minutes_short', { n: Math.round(minutes) })
  const hours = minutes / 60
  if (hours < 48) return t('units.hours_short', { n: hours < 10 ? hours.toFixed(1) : hours.toFixed(0) })
  return t('units.days_long', { n: (hours / 24).toFixed(1) })
}

export function entryConditionText(f: Filter, interval: string): string {
  const v = (key: string) => String(parseNumber(f[key]) ?? 0)
  const own = ownFilterTimeframe(f, interval)
  const name = (n: string) => (own === null ? n : `${n} ${timeframeLabel(own)}`)
  const cmp = f.above ? '>' : '<'
  switch (f.kind) {
    case 'rsi':
      return `${name('RSI')}(${v('period')}) < ${v('entry_below')}`
    case 'stoch':
      return `${name('%K')}(${v('k_period')}/${v('smooth')}) < ${v('entry_below')}`
    case 'sma':
      return t('calc.res.entry_sma', { period: v('period') }) + (own === null ? '' : ` ${timeframeLabel(own)}`)
    case 'roc':
      return `${name('RoC')}(${v('period')}) < ${v('entry_below')}%`
    case 'atr_pct':
      return `${name('ATR')}(${v('period')}) ${cmp} ${v('entry_below')}%`
    case 'macd':
      return `${name('MACD')}(${v('fast')}/${v('slow')}/${v('signal')}) < \u2212${v('hist_below_pct')}%`
    case 'dump':
      return `${name('DUMP')} ${v('drop_pct')}%`
    case 'turtle':
      return `${name('Turtle')}(${v('period')}) × ${v('inner_amp')}`
    case 'adx':
      return `${name('ADX')}(${v('period')}) ${cmp} ${v('threshold')}`
  }
  return ''
}

export function entryFilters(entry: unknown): Filter[] {
  return entry === undefined || entry === null ? [] : filtersFromEntry(entry)
}

export function entryChipText(entry: unknown, interval: string): string {
  const filters = entryFilters(entry)
  if (filters.length === 0) return t('calc.res.entry_any')
  return t('calc.res.entry_list', { list: filters.map((f) => entryConditionText(f, interval)).join(t('calc.res.entry_and')) })
}

export function selectedTake(o: CalcReady, chosen: number): TakeVariant | null {
  return o.takes[chosen] ?? o.takes[o.picked] ?? o.takes[0] ?? null
}

export function takeTipText(take: TakeVariant): string {
  if (take.plan) return t('calc.res.why_pick')
  if (take.refusal) return calcRefusalText(take.refusal)
  return t('calc.res.why_no_grid')
}

export function worst10Depth(take: TakeVariant): number {
  return take.excursions?.percentile.find(([p]) => p === 90)?.[1] ?? 0
}

export function thinDepth(ex: Excursions): number | null {
  return ex.depth.find((d) => d.events < THIN_EVENTS)?.depth_pct ?? null
}

export function calcHeadingLine(o: CalcReady): string {
  return [o.symbol, timeframeLabel(o.interval), `${formatDate(o.from_ms)} — ${formatDate(o.to_ms)}`, tPlural('calc.res.bars', o.bars, { n: formatNumber(o.bars) })].join(' · ')
}

export function calcWhyText(plan: CalcPlan, take: TakeVariant): string {
  const out = [
    t('calc.res.why.coverage', { pct: plan.coverage_pct.toFixed(0), beyond: (plan.share_beyond * 100).toFixed(2) }),
    t('calc.res.why.shape', { power: plan.power_coef.toFixed(2) }),
    plan.multiplier_pct > 0 ? t('calc.res.why.multiplier', { pct: plan.multiplier_pct.toFixed(0) }) : tPlural('calc.res.why.multiplier_zero', plan.orders, { orders: plan.orders }),
    t('calc.res.why.take', { tp: plan.tp_pct.toFixed(2), closed: (take.closed_share * 100).toFixed(1) }),
  ]
  if (plan.rebound_needed_pct > plan.tp_pct) out.push(t('calc.res.why.rebound', { pct: plan.rebound_needed_pct.toFixed(1) }))
  return out.join(' ')
}

export const curveX = (d: number) => 60 + (Math.min(d, CURVE_MAX_DEPTH_PCT) / CURVE_MAX_DEPTH_PCT) * 470
export const curveY = (s: number) => 190 - s * 150

export function curvePath(depth: DepthShare[]): string {
  return ['M60,40', ...depth.map((d) => `L${curveX(d.depth_pct)},${curveY(d.share)}`)].join(' ')
}
