// The second strategy's sweep form as plain data: defaults, the stored record, seeds, the
// combination count, the checks and the request. The component only binds it to fields.
import { t, tPlural } from '../i18n'
import { formatNumber } from '../format/numbers'
import { bareSymbol, normalizeSymbol } from '../format/symbols'
import { DEFAULT_DEPOSIT, KESTRAVEL_DEFAULT_MARGIN, depositForMargin } from '../coins/coinForm'
import { dayWindow, daysAgoIso, restoreWindow, todayIso, windowProblem } from './dateWindows'
import { withFeeReserve } from './money'
import { fixedRange, type KestravelSweepSeed } from './seeds'
import { typedRange } from './typedRange'
import { DEFAULT_HOLDOUT_PCT, MAX_AXIS_POINTS, MAX_HOLDOUT_PCT, num, readRangeOver, type Field, type Range } from './sweepForm'
import { allTargetSets, defaultPlans, planProblem, points, readPlans, totalVariants, type TargetPlan } from './kestravelPlans'

export const KS_FORM_STORAGE_KEY = 'zorvan.sweep.kestravel.form'
export const KS_MONEY_VERSION = 2
export const KS_DEFAULT_WINDOW_DAYS = 365
export const KS_MIN_WINDOW_DAYS = 30
export const KS_MAX_LEVERAGE = 10
export const KS_PERIOD_MIN = 2
export const KS_PERIOD_MAX = 5000
export const KS_MAX_COMBINATIONS = 5_000_000

export const KS_SIDES = ['both', 'long_only', 'short_only'] as const
export const KS_CANDLES = ['heikin_ashi', 'japanese'] as const
export const KS_LINES = ['sma', 'hma'] as const
export const KS_FIRST_ENTRIES = ['flip_only', 'any_signal'] as const

export interface KestravelAxes {
  sma_period: Range
  band_pct: Range
  stop_pct: Range
  sides: string[]
  candle_types: string[]
  line_types: string[]
  target_sets: unknown[]
  first_entry: string
}

export interface KestravelFormState {
  symbol: string
  interval: string
  margin: Field
  leverage: Field
  deposit: Field | null
  oos_pct: Field
  axes: KestravelAxes
  plans: TargetPlan[]
  fromDay: string
  toDay: string
}

type Obj = Record<string, unknown>
const isObj = (v: unknown): v is Obj => !!v && typeof v === 'object' && !Array.isArray(v)

export function defaultKestravelAxes(): KestravelAxes {
  return {
    sma_period: { min: 100, max: 2000, step: 100 },
    band_pct: { min: 0.3, max: 1.5, step: 0.1 },
    stop_pct: { min: 10, max: 10, step: 1 },
    sides: ['both'],
    candle_types: ['heikin_ashi'],
    line_types: ['sma'],
    target_sets: [],
    first_entry: 'flip_only',
  }
}

/** The chart's coin as a perpetual: this strategy is not swept on spot. */
export function perpetualOf(symbol: string): string {
  return bareSymbol(normalizeSymbol(symbol))
}

export function defaultKestravelForm(market: { symbol: string; interval: string }, now = Date.now()): KestravelFormState {
  return {
    symbol: perpetualOf(market.symbol),
    interval: market.interval,
    margin: KESTRAVEL_DEFAULT_MARGIN,
    leverage: 1,
    deposit: DEFAULT_DEPOSIT,
    oos_pct: DEFAULT_HOLDOUT_PCT,
    axes: defaultKestravelAxes(),
    plans: defaultPlans(),
    fromDay: daysAgoIso(KS_DEFAULT_WINDOW_DAYS, now),
    toDay: todayIso(now),
  }
}

export function depositInForce(state: Pick<KestravelFormState, 'deposit'>): number | null {
  const d = num(state.deposit)
  return d !== null && d > 0 ? d : null
}

export function storedKestravelRecord(state: KestravelFormState, today: string): Obj {
  return {
    axes: JSON.parse(JSON.stringify(state.axes)),
    plans: JSON.parse(JSON.stringify(state.plans)),
    margin: state.margin,
    leverage: state.leverage,
    deposit: depositInForce(state),
    money_v: KS_MONEY_VERSION,
    oos_pct: state.oos_pct,
    window: { from_day: state.fromDay, to_day: state.toDay, saved_day: today },
  }
}

/** The chosen items of a stored choice list that are still choices, once each; not a list keeps `base`. */
function readChoices(stored: unknown, choices: readonly string[], base: string[]): string[] {
  if (!Array.isArray(stored)) return [...base]
  return choices.filter((c) => stored.includes(c))
}

function readStoredAxes(stored: Obj, base: KestravelAxes): KestravelAxes {
  return {
    sma_period: readRangeOver(base.sma_period, stored.sma_period),
    band_pct: readRangeOver(base.band_pct, stored.band_pct),
    stop_pct: readRangeOver(base.stop_pct, stored.stop_pct),
    sides: readChoices(stored.sides, KS_SIDES, base.sides),
    candle_types: readChoices(stored.candle_types, KS_CANDLES, base.candle_types),
    line_types: readChoices(stored.line_types, KS_LINES, base.line_types),
    target_sets: [],
    first_entry: typeof stored.first_entry === 'string' && (KS_FIRST_ENTRIES as readonly string[]).includes(stored.first_entry) ? stored.first_entry : base.first_entry,
  }
}

/** Lays a stored record over the form in place; anything unreadable keeps what is there. */
export function readStoredKestravel(text: string | null, state: KestravelFormState, now = Date.now()): void {
  if (!text) return
  let rec: unknown
  try {
    rec = JSON.parse(text)
  } catch {
    return
  }
  if (!isObj(rec)) return
  if (isObj(rec.axes)) state.axes = readStoredAxes(rec.axes, state.axes)
  if (rec.money_v === KS_MONEY_VERSION) {
    if (typeof rec.margin === 'number') state.margin = rec.margin
    state.deposit = typeof rec.deposit === 'number' ? rec.deposit : null
  }
  if (typeof rec.leverage === 'number') state.leverage = rec.leverage
  const w = restoreWindow(rec.window, now)
  if (w) {
    state.fromDay = w.fromDay
    state.toDay = w.toDay
  } else if (typeof rec.days === 'number' && rec.days > 0) {
    state.fromDay = daysAgoIso(rec.days, now)
    state.toDay = todayIso(now)
  }
  if (typeof rec.oos_pct === 'number') state.oos_pct = rec.oos_pct
  const plans = readPlans(rec.plans)
  if (plans) state.plans = plans
}

export function applyKestravelSeed(state: KestravelFormState, seed: KestravelSweepSeed): void {
  state.symbol = seed.symbol
  state.interval = seed.interval
  state.margin = seed.margin
  state.leverage = seed.leverage
  state.deposit = depositForMargin(seed.margin)
  const a = seed.axes
  state.axes = {
    ...state.axes,
    sma_period: typedRange(a.sma_period),
    band_pct: typedRange(a.band_pct),
    stop_pct: typedRange(a.stop_pct),
    sides: [...a.sides],
    candle_types: [...a.candle_types],
    line_types: [...a.line_types],
    first_entry: a.first_entry,
  }
  const targets = seed.targets ?? []
  const sum = targets.reduce((s, x) => s + x.size_pct, 0)
  state.plans = [
    {
      rest: targets.length === 0 || sum >= 99.999,
      targets: targets.map((x) => ({ price: typedRange(fixedRange(x.price_pct)), size: typedRange(fixedRange(x.size_pct)) })),
    },
  ]
  state.fromDay = seed.fromDay
  state.toDay = seed.toDay
}

export function kestravelCombinations(state: Pick<KestravelFormState, 'axes' | 'plans'>): number {
  const a = state.axes
  return (
    points(a.sma_period) *
    points(a.band_pct) *
    points(a.stop_pct) *
    Math.max(a.sides.length, 1) *
    Math.max(a.candle_types.length, 1) *
    Math.max(a.line_types.length, 1) *
    Math.max(totalVariants(state.plans), 1)
  )
}

/** The account the margin and its fee reserve need, when it is more than the deposit holds. */
export function feeReserveNeed(state: KestravelFormState): number | null {
  const margin = num(state.margin) ?? 0
  const shorts = state.axes.sides.some((s) => s !== 'long_only')
  const need = withFeeReserve(margin, num(state.leverage) ?? 1, shorts)
  const have = depositInForce(state) ?? margin
  return need - have > 1e-9 ? need : null
}

/** The form's first problem, or "": while there is one the start stays disabled. */
export function kestravelProblem(state: KestravelFormState, known: boolean | null, now = Date.now()): string {
  if (state.symbol.trim() === '') return t('ks.sweep.bad.symbol')
  if (known === false) return t('symbol.not_found')
  const win = windowProblem(state.fromDay, state.toDay, KS_MIN_WINDOW_DAYS, now)
  if (win) return win
  const margin = num(state.margin)
  if (margin === null || !(margin > 0)) return t('ks.sweep.bad.budget')
  const lev = num(state.leverage)
  if (lev === null || lev < 1 || lev > KS_MAX_LEVERAGE) return t('ks.sweep.bad.leverage')
  const deposit = depositInForce(state)
  if (deposit !== null && deposit < margin) return t('sweep.form.deposit_below')
  const a = state.axes
  if ([a.sma_period, a.band_pct, a.stop_pct].some((r) => points(r) > MAX_AXIS_POINTS)) {
    return tPlural('sweep.form.axis_too_fine', MAX_AXIS_POINTS, { max: formatNumber(MAX_AXIS_POINTS) })
  }
  const pmin = num(a.sma_period.min)
  const pmax = num(a.sma_period.max)
  if (pmin === null || pmin < KS_PERIOD_MIN) return t('ks.sweep.bad.period_min')
  if (pmax === null || pmax > KS_PERIOD_MAX) return t('ks.sweep.bad.period_max')
  if (a.line_types.length === 0) return t('ks.sweep.bad.line')
  const band = num(a.band_pct.min)
  if (band === null || band < 0) return t('ks.sweep.bad.band')
  const stop = num(a.stop_pct.min)
  if (stop === null || !(stop > 0)) return t('ks.sweep.bad.stop')
  if (a.sides.length === 0) return t('ks.sweep.bad.side')
  if (a.candle_types.length === 0) return t('ks.sweep.bad.candles')
  const plans = planProblem(state.plans)
  if (plans) return plans
  const count = kestravelCombinations(state)
  if (count === 0) return t('ks.sweep.bad.empty')
  if (count > KS_MAX_COMBINATIONS) return tPlural('ks.sweep.bad.too_many', count, { n: formatNumber(count) })
  return ''
}

const clampHoldout = (v: Field) => Math.min(Math.max(num(v) ?? 0, 0), MAX_HOLDOUT_PCT)

/** The request the start sends; throws the window's problem when it has no window. */
export function kestravelRequest(state: KestravelFormState, now = Date.now()): Obj {
  const w = dayWindow(state.fromDay, state.toDay, now)
  if (!w) throw new Error(windowProblem(state.fromDay, state.toDay, KS_MIN_WINDOW_DAYS, now))
  const axes = JSON.parse(JSON.stringify(state.axes)) as KestravelAxes
  for (const key of ['sma_period', 'band_pct', 'stop_pct'] as const) {
    const r = axes[key]
    axes[key] = { min: num(r.min) ?? r.min, max: num(r.max) ?? r.max, step: num(r.step) ?? r.step }
  }
  axes.target_sets = allTargetSets(state.plans)
  return {
    symbol: state.symbol.trim().toUpperCase(),
    interval: state.interval,
    from_ms: w.from_ms,
    to_ms: w.to_ms,
    axes,
    margin: num(state.margin) ?? state.margin,
    leverage: num(state.leverage) ?? state.leverage,
    deposit: depositInForce(state),
    oos_pct: clampHoldout(state.oos_pct),
  }
}
