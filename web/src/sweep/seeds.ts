// Seeds: a configuration opened as a sweep around itself. Each parameter becomes an axis that
// holds its value, with the step the form then offers for widening it.
import type { CoinForm, CoinNumbers, KestravelForm } from '../coins/coinForm'
import type { FilterKind } from '../coins/filterCatalogue'

export interface SeedRange {
  min: number
  max: number
  step: number
}

export function fixedRange(v: number): SeedRange {
  return { min: v, max: v, step: 1 }
}

export function seedAxis(v: number, step: number): SeedRange {
  const x = Number.isFinite(v) ? Number(v.toFixed(10)) : v
  return { min: x, max: x, step }
}

export const ZORVAN_SEED_STEPS = {
  tp_pct: 0.1,
  trail_pct: 0.1,
  orders: 1,
  coverage_pct: 1,
  multiplier_pct: 5,
  log_coef: 0.1,
  power_coef: 0.1,
} as const

export const KESTRAVEL_SEED_STEPS = { sma_period: 10, band_pct: 0.1, stop_pct: 0.5 } as const

export interface SeedBase {
  symbol: string
  interval: string
  fromDay: string
  toDay: string
}

export interface SeedFilter {
  kind: FilterKind
  tfs: Array<string | null>
  axes: Record<string, SeedRange>
  above?: true
}

export interface ZorvanSweepSeed extends SeedBase {
  margin: number
  leverage: number
  reinvest: boolean
  reinvest_pct: number | string
  filters: SeedFilter[]
  axes: Record<string, unknown>
}

export interface KestravelSweepSeed extends SeedBase {
  strategy: 'kestravel'
  margin: number
  leverage: number
  axes: {
    sma_period: SeedRange
    band_pct: SeedRange
    stop_pct: SeedRange
    sides: string[]
    candle_types: string[]
    line_types: string[]
    first_entry: string
  }
  targets: Array<{ price_pct: number; size_pct: number }>
}

export function seedFilterAxes(form: Pick<CoinForm, 'filters'>, interval: string): SeedFilter[] {
  return (form.filters ?? []).map((f) => {
    const axes: Record<string, SeedRange> = {}
    for (const [key, value] of Object.entries(f)) {
      if (key === 'kind' || key === 'tf' || key === 'above') continue
      const n = typeof value === 'number' ? value : Number(value)
      axes[key] = fixedRange(Number.isFinite(n) ? n : 0)
    }
    const own = f.tf === null || f.tf === undefined || f.tf === interval ? null : f.tf
    const out: SeedFilter = { kind: f.kind, tfs: [own], axes }
    if ((f.kind === 'atr_pct' || f.kind === 'adx') && f.above === true) out.above = true
    return out
  })
}

const orOne = (v: number) => (v === 0 ? 1 : v)

export function zorvanSweepSeed(form: CoinForm, n: CoinNumbers, base: SeedBase): ZorvanSweepSeed {
  const trailing = form.exit_mode === 'trailing'
  const power = form.grid_shape === 'power'
  const linked = trailing ? n.trail_activation_pct === n.trail_distance_pct : true
  const S = ZORVAN_SEED_STEPS
  return {
    symbol: base.symbol,
    interval: base.interval,
    fromDay: base.fromDay,
    toDay: base.toDay,
    margin: n.margin,
    leverage: n.leverage,
    reinvest: form.reinvest,
    reinvest_pct: form.reinvest_pct,
    filters: seedFilterAxes(form, base.interval),
    axes: {
      orders: seedAxis(n.orders, S.orders),
      coverage_pct: seedAxis(n.coverage_pct, S.coverage_pct),
      multiplier_pct: seedAxis(n.multiplier_pct, S.multiplier_pct),
      grid_shape: power ? 'power' : 'offset',
      power_coef: power ? seedAxis(n.power_coef, S.power_coef) : fixedRange(1),
      log_coef: power ? fixedRange(1) : seedAxis(n.log_coef, S.log_coef),
      exit_mode: trailing ? 'trailing' : 'fixed',
      exit_base: form.exit_base,
      tp_pct: trailing ? fixedRange(orOne(n.tp_pct)) : seedAxis(n.tp_pct, S.tp_pct),
      trail_linked: linked,
      trail_activation_pct: trailing ? seedAxis(n.trail_activation_pct, S.trail_pct) : fixedRange(orOne(n.trail_activation_pct)),
      trail_distance_pct:
        trailing && !linked ? seedAxis(n.trail_distance_pct, S.trail_pct) : fixedRange(orOne(n.trail_distance_pct)),
    },
  }
}

export function kestravelSeedProblem(form: Pick<KestravelForm, 'ks_stop_pct'>): string {
  return Number(form.ks_stop_pct) > 0 ? '' : 'seed.stop_required'
}

export function kestravelSweepSeed(form: KestravelForm, base: SeedBase): KestravelSweepSeed {
  const S = KESTRAVEL_SEED_STEPS
  return {
    strategy: 'kestravel',
    symbol: base.symbol,
    interval: base.interval,
    fromDay: base.fromDay,
    toDay: base.toDay,
    margin: Number(form.margin),
    leverage: Number(form.leverage),
    axes: {
      sma_period: seedAxis(Number(form.ks_sma_period), S.sma_period),
      band_pct: seedAxis(Number(form.ks_band_pct), S.band_pct),
      stop_pct: seedAxis(Number(form.ks_stop_pct), S.stop_pct),
      sides: [form.ks_sides],
      candle_types: [form.ks_candles],
      line_types: [form.ks_line_type],
      first_entry: form.ks_first_entry,
    },
    targets: (form.ks_targets ?? []).map((x) => ({ price_pct: Number(x.price_pct), size_pct: Number(x.size_pct) })),
  }
}
