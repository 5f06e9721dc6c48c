// What the start dialog derives from its form: the notes, the problems that keep the start
// button off, the grid preview's warnings and the second strategy's previews. Kept apart from
// the component so each rule can be checked on its own.
import { t, tPlural } from '../i18n'
import { formatNumber } from '../format/numbers'
import { compareVersions } from '../format/versions'
import { spotMinDaemonVersion } from '../format/symbols'
import type { InstrumentView } from '../bridge/tradingRecords'
import {
  COIN_FORM_DEFAULTS,
  KESTRAVEL_FORM_DEFAULTS,
  KESTRAVEL_MAX_LEVERAGE,
  applyPreset,
  type CoinForm,
  type KestravelForm,
  type KestravelTarget,
} from './coinForm'
import { copyFilters, parseNumber } from './filterCatalogue'
import {
  MAX_LEVERAGE,
  coinFormRangeProblem,
  filterListProblem,
  kestravelFormRangeProblem,
  minFirstOrderBudget,
  missingFilterFields,
  rangeProblemText,
  type RangeProblem,
} from './formChecks'

export type Strategy = 'zorvan' | 'kestravel'
export type Market = 'perp' | 'spot'
export type StartForm = CoinForm & KestravelForm & { symbol: string; interval: string }

export const CROWD_DEPTH_PCT = 0.1
export const CROWD_COUNT = 3
export const OVER_BUDGET_FACTOR = 1.001
export const TARGETS_OVER = 100.0001
export const TARGETS_FULL = 99.999

export interface GridLevel {
  drawdown_pct: number
  cost: number
  price: number | null
  qty: number | null
  placeable: boolean
}
export interface GridPreview {
  base_cost: number
  base_qty: number | null
  base_placeable: boolean
  levels: GridLevel[]
  total: number
  reserve: number
  effective: number
}

type Obj = Record<string, unknown>
const read = (v: unknown): number | null => parseNumber(v)
const readOr = (v: unknown, fallback: number): number => parseNumber(v) ?? fallback

/** At most two decimals in the interface language. */
export function amount(v: number): string {
  return formatNumber(v, { maximumFractionDigits: 2 })
}

/** The form a dialog opens on: the chart's coin, the defaults, then the preset over them. */
export function buildStartForm(symbol: string, interval: string, preset: Obj | null, edit: boolean): StartForm {
  const form = {
    symbol,
    interval,
    ...COIN_FORM_DEFAULTS,
    ...KESTRAVEL_FORM_DEFAULTS,
    margin: 0,
    leverage: 1,
    ...(preset ?? {}),
  } as StartForm
  const targets = Array.isArray(preset?.ks_targets) ? (preset.ks_targets as KestravelTarget[]) : []
  form.ks_targets = targets.map((x) => ({ ...x }))
  form.filters = copyFilters(COIN_FORM_DEFAULTS.filters)
  if (!edit) form.margin = 0
  if (preset) applyPreset(form, preset)
  return form
}

export function strategyOf(preset: Obj | null | undefined): Strategy {
  return preset?.strategy === 'kestravel' ? 'kestravel' : 'zorvan'
}

export function budgetMissing(form: Pick<StartForm, 'margin'>): boolean {
  const m = read(form.margin)
  return m === null || m <= 0
}

// ---- market and strategy ----

export interface MarketContext {
  market: Market
  strategy: Strategy
  daemonVersion: string
  exchange: string
  otherMissing: boolean | null
}

/** Why the given market's button is off; empty when it may be chosen. */
export function marketReason(target: Market, c: MarketContext): string {
  if (target === c.market) return ''
  if (target === 'spot') {
    if (c.strategy === 'kestravel') return t('start.market.zorvan_only')
    if (c.daemonVersion && compareVersions(c.daemonVersion, spotMinDaemonVersion(c.exchange)) < 0) {
      return t('instruments.market.trade_needs_server')
    }
  }
  if (c.otherMissing === true) return t(target === 'spot' ? 'start.market.no_spot' : 'start.market.no_perp')
  return ''
}

export function marketNote(market: Market, exchange: string): string {
  const hl = exchange === 'hyperliquid' ? '_hl' : ''
  return t(`start.market.${market}_note${hl}`)
}

// ---- budget ----

export function budgetNote(form: StartForm, opts: { measured: number | null; edit: boolean; pool: number; quote: string }): string {
  if (budgetMissing(form)) return t('start.budget_missing')
  if (opts.measured !== null) return t('start.measured_budget', { amount: String(opts.measured), quote: opts.quote })
  if (opts.edit && opts.pool > 0) {
    return `${t('start.pool', { amount: opts.pool.toFixed(2), quote: opts.quote })} ${t(form.reinvest ? 'start.pool_on' : 'start.pool_off')}`
  }
  return ''
}

export interface Shortfall {
  free: number
  budget: number
  gap: number
  max: number
}

/** The balance does not cover the budget; the box warns but does not block. */
export function balanceShortfall(budget: number | null, free: number | null): Shortfall | null {
  if (budget === null || budget <= 0 || free === null || !(free + 1e-9 < budget)) return null
  const max = free >= 100 ? Math.floor(free) : Math.floor(free * 100 + 1e-9) / 100
  return { free, budget, gap: budget - free, max }
}

// ---- checks ----

/** Labels of the required fields that do not hold a number, in the form's order. */
export function missingNumbers(form: StartForm, strategy: Strategy): string[] {
  const label = (k: string) => t(`start.field.${k}`)
  const rows: Array<[string, unknown]> =
    strategy === 'kestravel'
      ? [
          ['margin', form.margin],
          ['leverage', form.leverage],
          ['period', form.ks_sma_period],
          ['band', form.ks_band_pct],
          ['stop', form.ks_stop_pct],
        ]
      : [
          ['margin', form.margin],
          ['leverage', form.leverage],
          ['orders', form.orders],
          ['coverage', form.coverage_pct],
          ['multiplier', form.multiplier_pct],
          ['offset', form.log_coef],
          ['power', form.power_coef],
          ...((form.exit_mode === 'trailing'
            ? [
                ['trail_arm', form.trail_activation_pct],
                ['trail_gap', form.trail_distance_pct],
              ]
            : [['tp', form.tp_pct]]) as Array<[string, unknown]>),
        ]
  const out = rows.filter(([, v]) => read(v) === null).map(([k]) => label(k))
  if (strategy === 'zorvan') out.push(...missingFilterFields(form.filters ?? [], form.interval))
  return out
}

export function leverageLimit(strategy: Strategy, instrument: InstrumentView | null): number {
  const base = strategy === 'kestravel' ? KESTRAVEL_MAX_LEVERAGE : MAX_LEVERAGE
  const max = instrument?.max_leverage
  return typeof max === 'number' && max >= 1 ? Math.min(max, base) : base
}

export function rangeProblem(form: StartForm, strategy: Strategy, instrument: InstrumentView | null): RangeProblem | null {
  if (strategy === 'kestravel') {
    const lev = read(form.leverage)
    const limit = leverageLimit(strategy, instrument)
    if (lev !== null && lev > limit) return { field: 'leverage', min: 1, max: limit }
    return kestravelFormRangeProblem(form)
  }
  const max = instrument?.max_leverage
  return coinFormRangeProblem(form, parseNumber, typeof max === 'number' && max >= 1 ? max : null)
}

export function kestravelProblem(form: StartForm): string {
  const lev = readOr(form.leverage, 0)
  if (lev < 1 || lev > KESTRAVEL_MAX_LEVERAGE) return t('start.problem.leverage', { max: KESTRAVEL_MAX_LEVERAGE })
  if (readOr(form.ks_stop_pct, 0) <= 0) return t('start.problem.stop_required')
  let prev = 0
  let sum = 0
  for (let i = 0; i < form.ks_targets.length; i++) {
    const price = readOr(form.ks_targets[i].price_pct, 0)
    const size = readOr(form.ks_targets[i].size_pct, 0)
    if (price <= 0 || size <= 0) return t('start.problem.target_empty', { no: i + 1 })
    if (!(price > prev)) return t('start.problem.target_order', { no: i + 1 })
    prev = price
    sum += size
  }
  if (sum > TARGETS_OVER) return t('start.problem.targets_over', { share: sum.toFixed(0) })
  if (readOr(form.ks_sma_period, 0) < 2) return t('start.problem.period_min')
  if (readOr(form.ks_band_pct, 0) < 0) return t('start.problem.band_negative')
  return ''
}

/** The smallest budget that places the first order, when the typed one does not. */
export function firstOrderMinimum(form: StartForm, strategy: Strategy, instrument: InstrumentView | null, preview: GridPreview | null): number | null {
  const price = instrument?.last_price
  if (!instrument || !price || price <= 0 || budgetMissing(form)) return null
  const lev = Math.max(readOr(form.leverage, 1), 1)
  let ratio: number
  if (strategy === 'kestravel') {
    const margin = readOr(form.margin, 0)
    let qty = (margin * lev) / price
    const step = instrument.qty_step
    if (step > 0) qty = Math.floor(qty / step + 1e-9) * step
    if (qty > 0 && qty >= instrument.min_order_qty && qty * price >= (instrument.min_notional ?? 0)) return null
    ratio = 1
  } else {
    if (!preview || preview.base_placeable || preview.base_cost <= 0) return null
    ratio = preview.total / preview.base_cost
  }
  return minFirstOrderBudget(instrument, price, lev, ratio)
}

export interface BlockContext {
  strategy: Strategy
  instrument: InstrumentView | null
  preview: GridPreview | null
  quote: string
}

/** The first reason the start button stays off, or empty. */
export function blockingReason(form: StartForm, c: BlockContext): string {
  const missing = missingNumbers(form, c.strategy)
  if (missing.length) return t('start.fill_numbers', { fields: missing.join(', ') })
  if (budgetMissing(form)) return t('start.budget_missing')
  const range = rangeProblem(form, c.strategy, c.instrument)
  if (range) return rangeProblemText(range, form.interval)
  if (c.strategy === 'zorvan') {
    const filters = filterListProblem(form.filters ?? [], form.interval)
    if (filters) return filters
  } else {
    const ks = kestravelProblem(form)
    if (ks) return ks
  }
  const min = firstOrderMinimum(form, c.strategy, c.instrument, c.preview)
  if (min !== null) return t('start.problem.first_order', { min: formatNumber(min), quote: c.quote })
  return ''
}

// ---- grid preview ----

export function previewArgs(form: StartForm, spot: boolean, instrument: InstrumentView | null): Obj {
  const price = instrument?.last_price
  return {
    margin: read(form.margin),
    leverage: read(form.leverage),
    orders: read(form.orders),
    coveragePct: read(form.coverage_pct),
    multiplierPct: read(form.multiplier_pct),
    logCoef: read(form.log_coef),
    powerCoef: read(form.power_coef),
    gridShape: form.grid_shape,
    spot,
    rules:
      instrument && price
        ? {
            price,
            qty_step: instrument.qty_step,
            price_tick: instrument.price_tick,
            min_order_qty: instrument.min_order_qty,
            min_notional: instrument.min_notional,
          }
        : null,
  }
}

export function deepestText(preview: GridPreview): string {
  const last = preview.levels.at(-1)
  return last ? `−${last.drawdown_pct.toFixed(1)}%` : t('start.none')
}

/** Adds so shallow that they fill with the entry, and how many share the previous price. */
export function crowding(preview: GridPreview | null, lastPrice: number | null | undefined): { near: number; same: number } | null {
  if (!preview) return null
  const near = preview.levels.filter((l) => l.drawdown_pct < CROWD_DEPTH_PCT).length
  if (near < CROWD_COUNT) return null
  let ref = lastPrice ?? null
  let same = 0
  for (const l of preview.levels) {
    if (l.price === null || l.price === undefined) continue
    if (l.price === ref) same++
    else ref = l.price
  }
  return { near, same }
}

export function crowdingText(c: { near: number; same: number }, total: number): string {
  const tail = c.same > 0 ? ` ${t('start.crowded_same', { same: c.same })}` : ''
  return tPlural('start.crowded', total, { near: c.near, total, pct: CROWD_DEPTH_PCT, tail })
}

export function droppedAddsText(preview: GridPreview | null, instrument: InstrumentView | null, quote: string): string {
  if (!preview || !instrument || !preview.base_placeable) return ''
  const k = preview.levels.filter((l) => !l.placeable).length
  if (k === 0) return ''
  return tPlural('start.adds_dropped', preview.levels.length, {
    kept: preview.levels.length - k,
    total: preview.levels.length,
    effective: preview.effective.toFixed(2),
    quote,
    planned: preview.total.toFixed(2),
  })
}

/** Decimals of a price tick as written, exponent form included; 2 without a tick. */
export function priceDecimals(tick: number | null | undefined): number {
  if (!tick || !(tick > 0)) return 2
  const text = String(tick)
  const exp = /e-(\d+)$/.exec(text)
  if (exp) return Number(exp[1])
  const dot = text.indexOf('.')
  return dot < 0 ? 0 : text.length - dot - 1
}

// ---- second strategy ----

export function positionPreview(form: StartForm, price: number | null | undefined): number | null {
  const m = readOr(form.margin, 0)
  if (!price || price <= 0 || m <= 0) return null
  return (m * Math.max(readOr(form.leverage, 1), 1)) / price
}

export function stopPreview(form: StartForm, price: number | null | undefined): { long: number; short: number } | null {
  const stop = readOr(form.ks_stop_pct, 0)
  if (!price || price <= 0 || stop <= 0) return null
  return { long: price * (1 - stop / 100), short: price * (1 + stop / 100) }
}

/** One warning per target whose order would be below the exchange's minimum value. */
export function targetWarnings(form: StartForm, minNotional: number | null | undefined, quote: string): string[] {
  const m = readOr(form.margin, 0)
  if (!minNotional || minNotional <= 0 || m <= 0) return []
  const lev = Math.max(readOr(form.leverage, 1), 1)
  const notional = m * lev
  const longs = form.ks_sides !== 'short_only'
  const shorts = form.ks_sides !== 'long_only'
  const out: string[] = []
  form.ks_targets.forEach((target, i) => {
    const s = readOr(target.size_pct, 0) / 100
    const d = readOr(target.price_pct, 0) / 100
    if (!(s > 0)) return
    const values: number[] = []
    if (longs) values.push(notional * s * (1 + d))
    if (shorts) values.push(notional * s * (1 - d))
    if (!values.length) return
    const smallest = Math.min(...values)
    if (!(smallest < minNotional)) return
    const head = t('start.target_below_min', {
      no: i + 1,
      price: String(target.price_pct),
      size: String(target.size_pct),
      cost: smallest.toFixed(2),
      min: minNotional.toFixed(2),
    })
    const f = shorts ? 1 - d : 1 + d
    out.push(f > 0 ? t('start.target_needs_budget', { head, amount: (minNotional / (s * f * lev)).toFixed(2), quote }) : head)
  })
  return out
}

export function nextTarget(targets: KestravelTarget[]): KestravelTarget {
  const last = targets.at(-1)
  const price = Math.round(((last ? readOr(last.price_pct, 0) : 0) + 1) * 100) / 100
  const sum = targets.reduce((a, x) => a + readOr(x.size_pct, 0), 0)
  return { price_pct: price, size_pct: Math.max(Math.min(100 - sum, 50), 1) }
}

export function targetsLine(targets: KestravelTarget[]): string {
  if (!targets.length) return t('start.targets_none')
  const sum = targets.reduce((a, x) => a + readOr(x.size_pct, 0), 0)
  if (sum >= TARGETS_FULL) return t('start.targets_full')
  return t('start.targets_partial', { share: sum.toFixed(0) })
}

// ---- adopt ----

export function adoptFacts(size: number, avg: number, budget: number | null, leverage: number, quote: string): { facts: string; over: string } | null {
  if (!(size > 0 && avg > 0)) return null
  const facts = t('start.adopt_size', { size: formatNumber(size), avg: formatNumber(avg), value: amount(size * avg), quote })
  const margin = (size * avg) / Math.max(leverage, 1)
  const over =
    budget !== null && budget > 0 && margin > budget * OVER_BUDGET_FACTOR
      ? t('start.adopt_over_budget', { margin: amount(margin), budget: amount(budget), quote })
      : ''
  return { facts, over }
}
