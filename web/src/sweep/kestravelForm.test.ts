import { describe, it, expect } from 'vitest'
import { t } from '../i18n'
import { formatNumber } from '../format/numbers'
import {
  addTarget,
  allTargetSets,
  defaultPlans,
  planLabel,
  planProblem,
  planTargetSets,
  planVariants,
  rangeValues,
  type TargetPlan,
} from './kestravelPlans'
import {
  applyKestravelSeed,
  defaultKestravelForm,
  feeReserveNeed,
  kestravelCombinations,
  kestravelProblem,
  kestravelRequest,
  readStoredKestravel,
  storedKestravelRecord,
  type KestravelFormState,
} from './kestravelForm'
import type { KestravelSweepSeed } from './seeds'

const NOW = Date.UTC(2025, 5, 15, 12)
const fresh = (symbol = 'BTCUSDT') => defaultKestravelForm({ symbol, interval: '15' }, NOW)
const R = (min: number | string, max: number | string, step: number | string) => ({ min, max, step })
const problem = (f: (s: KestravelFormState) => void) => {
  const s = fresh()
  f(s)
  return kestravelProblem(s, true, NOW)
}

describe('target plans', () => {
  it('the default plans give the empty set and forty half-closing levels', () => {
    const sets = allTargetSets(defaultPlans())
    expect(sets.length).toBe(41)
    expect(sets[0]).toEqual([])
    expect(sets[1]).toEqual([{ price_pct: 0.5, size_pct: 50 }])
    expect(sets[40]).toEqual([{ price_pct: 20, size_pct: 50 }])
    expect(defaultPlans().map(planLabel)).toEqual([t('ks.sweep.plan_empty', { n: 1 }), t('ks.sweep.plan_label', { n: 2, list: '0.5–20% for 50–50%' })])
  })

  it('a remainder plan gives the last target what the others leave and drops full ones', () => {
    const plan: TargetPlan = { rest: true, targets: [{ price: R(1, 1, 1), size: R(60, 100, 20) }, { price: R(2, 2, 1), size: R(1, 1, 1) }] }
    expect(planVariants(plan)).toBe(3)
    expect(planTargetSets(plan)).toEqual([
      [{ price_pct: 1, size_pct: 60 }, { price_pct: 2, size_pct: 40 }],
      [{ price_pct: 1, size_pct: 80 }, { price_pct: 2, size_pct: 20 }],
    ])
  })

  it('orders steps by level, keeps duplicates from swapped targets and drops shared levels', () => {
    const plan: TargetPlan = { rest: false, targets: [{ price: R(1, 2, 1), size: R(30, 30, 10) }, { price: R(1, 2, 1), size: R(30, 30, 10) }] }
    const two = [{ price_pct: 1, size_pct: 30 }, { price_pct: 2, size_pct: 30 }]
    expect(planTargetSets(plan)).toEqual([two, two])
  })

  it('unticking the remainder makes the last share range count', () => {
    const plan: TargetPlan = { rest: true, targets: [{ price: R(1, 2, 1), size: R(10, 30, 10) }] }
    expect(planVariants(plan)).toBe(2)
    plan.rest = false
    expect(planVariants(plan)).toBe(6)
  })

  it('caps a range at 500 values and rounds them', () => {
    expect(rangeValues(R(0, 10000, 1)).length).toBe(500)
    expect(rangeValues(R(0.1, 0.3, 0.1))).toEqual([0.1, 0.2, 0.3])
    expect(rangeValues(R(1, 0, 1))).toEqual([])
  })

  it('a new target starts half a percent above the last one', () => {
    const plan = defaultPlans()[1]!
    addTarget(plan)
    expect(plan.targets[1]).toEqual({ price: R(20.5, 21.5, 0.5), size: R(30, 50, 10) })
    for (let i = 0; i < 5; i++) addTarget(plan)
    expect(plan.targets.length).toBe(5)
  })

  it.each([
    ['level step 0', { rest: false, targets: [{ price: R(1, 2, 0), size: R(50, 50, 1) }] }, t('ks.sweep.bad.level', { n: 1, target: 1 })],
    ['share range reversed', { rest: false, targets: [{ price: R(1, 2, 1), size: R(50, 40, 1) }] }, t('ks.sweep.bad.share', { n: 1, target: 1 })],
    ['shares over the position', { rest: false, targets: [{ price: R(1, 1, 1), size: R(60, 60, 1) }, { price: R(2, 2, 1), size: R(60, 60, 1) }] }, t('ks.sweep.bad.plan_sum', { n: 1 })],
    ['nothing left for the remainder', { rest: true, targets: [{ price: R(1, 1, 1), size: R(100, 100, 1) }, { price: R(2, 2, 1), size: R(0, 0, 1) }] }, t('ks.sweep.bad.plan_rest', { n: 1 })],
    ['over 3,000 sets', { rest: false, targets: [{ price: R(0.1, 100, 0.1), size: R(10, 40, 10) }] }, 'The plans give 4,000 sets, over the limit of 3,000. Narrow the target ranges.'],
  ])('plan check: %s', (_name, plan, text) => {
    expect(planProblem([plan as TargetPlan])).toBe(text)
  })
})

describe('second-strategy sweep form', () => {
  it('counts 10,660 combinations with the defaults; every line type multiplies', () => {
    const s = fresh()
    expect(kestravelCombinations(s)).toBe(10_660)
    s.axes.line_types = ['sma', 'hma']
    expect(kestravelCombinations(s)).toBe(21_320)
    expect(kestravelProblem(fresh(), true, NOW)).toBe('')
  })

  it('refuses a coin the instrument list lacks, but not one still being looked up', () => {
    expect(kestravelProblem(fresh('FOOBARUSDT'), false, NOW)).toBe(t('symbol.not_found'))
    expect(kestravelProblem(fresh(), null, NOW)).toBe('')
  })

  it('opens a spot chart coin on its perpetual', () => {
    expect(fresh('spot:ETHUSDT').symbol).toBe('ETHUSDT')
  })

  it.each([
    ['blank coin', (s: KestravelFormState) => (s.symbol = ' '), t('ks.sweep.bad.symbol')],
    ['window of 29 days', (s: KestravelFormState) => (s.fromDay = '2025-05-17'), 'The window is shorter than 30 days.'],
    ['to before from', (s: KestravelFormState) => (s.toDay = '2025-01-01', s.fromDay = '2025-02-01'), t('window.from_after_to')],
    ['leverage 11', (s: KestravelFormState) => (s.leverage = 11), t('ks.sweep.bad.leverage')],
    ['deposit below margin', (s: KestravelFormState) => (s.deposit = 50), t('sweep.form.deposit_below')],
    ['period 1', (s: KestravelFormState) => (s.axes.sma_period.min = 1), t('ks.sweep.bad.period_min')],
    ['period 5001', (s: KestravelFormState) => (s.axes.sma_period.max = 5001), t('ks.sweep.bad.period_max')],
    ['no line', (s: KestravelFormState) => (s.axes.line_types = []), t('ks.sweep.bad.line')],
    ['stop 0', (s: KestravelFormState) => (s.axes.stop_pct = R(0, 10, 1)), t('ks.sweep.bad.stop')],
    ['no side', (s: KestravelFormState) => (s.axes.sides = []), t('ks.sweep.bad.side')],
    ['no candles', (s: KestravelFormState) => (s.axes.candle_types = []), t('ks.sweep.bad.candles')],
    ['empty grid', (s: KestravelFormState) => (s.axes.band_pct = R(2, 1, 0.1)), t('ks.sweep.bad.empty')],
    ['over five million', (s: KestravelFormState) => (s.axes.band_pct = R(0, 50, 0.01), s.axes.sides = ['both', 'long_only', 'short_only']), '12,302,460 combinations is too many. Narrow the axes.'],
  ])('check: %s', (_name, f, text) => {
    expect(problem(f)).toBe(text)
  })

  it('the fee reserve note shows once the deposit is emptied', () => {
    const s = fresh()
    expect(feeReserveNeed(s)).toBeNull()
    s.deposit = null
    s.axes.sides = ['long_only']
    expect(feeReserveNeed(s)).toBeCloseTo(100.055, 9)
  })

  it('sends the plans expanded, the holdout clamped and the deposit in force', () => {
    const s = fresh()
    s.oos_pct = 75
    s.deposit = ''
    const req = kestravelRequest(s, NOW) as { axes: { target_sets: unknown[] }; oos_pct: number; deposit: unknown; from_ms: number }
    expect(req.axes.target_sets.length).toBe(41)
    expect([req.oos_pct, req.deposit, req.from_ms]).toEqual([60, null, Date.UTC(2024, 5, 15)])
    s.oos_pct = ''
    expect((kestravelRequest(s, NOW) as { oos_pct: number }).oos_pct).toBe(0)
  })

  it('an older money record keeps leverage, window and holdout but resets margin and deposit', () => {
    const s = fresh()
    const rec = { ...storedKestravelRecord({ ...fresh(), margin: 300, deposit: 5000, leverage: 4, oos_pct: 20, fromDay: '2025-01-01', toDay: '2025-03-01' }, '2025-06-15'), money_v: 1 }
    readStoredKestravel(JSON.stringify(rec), s, NOW)
    expect([s.margin, s.deposit, s.leverage, s.oos_pct, s.fromDay, s.toDay]).toEqual([100, 1000, 4, 20, '2025-01-01', '2025-03-01'])
    const bare = fresh()
    readStoredKestravel(JSON.stringify({ plans: [[{ price: R(1, 2, 1), size: R(50, 50, 1) }]] }), bare, NOW)
    expect(bare.plans[0]!.rest).toBe(true)
    readStoredKestravel('{not json', bare, NOW)
    expect(bare.margin).toBe(100)
  })

  it.each([
    ['sides null', { axes: { sides: null } }],
    ['sides a text', { axes: { sides: 'both' } }],
    ['a range that is not an object', { axes: { sma_period: 5, band_pct: [1, 2, 3] } }],
    ['range ends of other kinds', { axes: { stop_pct: { min: null, max: {}, step: true } } }],
    ['first entry unknown', { axes: { first_entry: 7, line_types: 'sma', candle_types: {}, target_sets: 'x' } }],
    ['targets not a list', { plans: [{ rest: true, targets: 5 }] }],
    ['a plan that is a number', { plans: [5] }],
    ['plans of other kinds', { plans: [null, 'plan', true] }],
    ['a target that is a number', { plans: [{ rest: 'yes', targets: [5, null, { price: 3 }] }] }],
    ['money of other kinds', { money_v: 2, margin: '300', deposit: 'lots', leverage: null, oos_pct: [], window: 'all', days: '30' }],
  ])('an ill-typed stored record (%s) keeps the defaults in its place', (_name, rec) => {
    const s = fresh()
    readStoredKestravel(JSON.stringify(rec), s, NOW)
    // every read of the form that the dialog makes works on what came back
    expect(() => [kestravelProblem(s, true, NOW), kestravelCombinations(s), kestravelRequest(s, NOW), s.plans.map(planLabel)]).not.toThrow()
    const d = fresh()
    for (const key of ['sma_period', 'band_pct', 'stop_pct', 'first_entry'] as const) expect(s.axes[key]).toEqual(d.axes[key])
    for (const key of ['sides', 'candle_types', 'line_types'] as const) expect(Array.isArray(s.axes[key])).toBe(true)
    expect(s.axes.target_sets).toEqual([])
    for (const plan of s.plans) {
      expect(typeof plan.rest).toBe('boolean')
      for (const tr of plan.targets) expect([tr.price, tr.size].every((r) => ['min', 'max', 'step'].every((k) => typeof r[k as 'min'] === 'number'))).toBe(true)
    }
    expect([s.margin, s.leverage, s.oos_pct, s.fromDay, s.toDay]).toEqual([d.margin, d.leverage, d.oos_pct, d.fromDay, d.toDay])
  })

  it('a stored record is read field by field: the readable parts stay, the rest keeps its default', () => {
    const s = fresh()
    const rec = {
      axes: { sides: ['short_only', 'sideways', 'both', 'both'], sma_period: { min: 200, max: 'x', step: null }, first_entry: 'any_signal' },
      plans: [5, { rest: false, targets: [{ price: { min: 1, max: 2, step: 0.5 }, size: 'half' }, 7] }],
      days: 30,
    }
    readStoredKestravel(JSON.stringify(rec), s, NOW)
    expect(s.axes.sides).toEqual(['both', 'short_only'])
    expect(s.axes.sma_period).toEqual({ min: 200, max: 'x', step: 100 })
    expect(s.axes.first_entry).toBe('any_signal')
    expect(s.plans).toEqual([{ rest: false, targets: [{ price: { min: 1, max: 2, step: 0.5 }, size: { min: 30, max: 50, step: 10 } }] }])
    expect([s.fromDay, s.toDay]).toEqual(['2025-05-16', '2025-06-15'])
  })

  const seed = (margin: number, targets: KestravelSweepSeed['targets']): KestravelSweepSeed => ({
    strategy: 'kestravel',
    symbol: 'SOLUSDT',
    interval: '60',
    fromDay: '2025-01-01',
    toDay: '2025-04-01',
    margin,
    leverage: 2,
    axes: { sma_period: R(200, 200, 10) as never, band_pct: R(0.5, 0.5, 0.1) as never, stop_pct: R(5, 5, 0.5) as never, sides: ['both'], candle_types: ['japanese'], line_types: ['hma'], first_entry: 'any_signal' },
    targets,
  })
  it.each([
    [50, [], 1000, true, 0],
    [500, [{ price_pct: 1, size_pct: 40 }, { price_pct: 2, size_pct: 60 }], 5000, true, 2],
    [100, [{ price_pct: 1, size_pct: 50 }], 1000, false, 1],
  ])('a seed with margin %d becomes one plan', (margin, targets, deposit, rest, n) => {
    const s = fresh()
    applyKestravelSeed(s, seed(margin, targets))
    expect([s.deposit, s.plans.length, s.plans[0]!.rest, s.plans[0]!.targets.length, s.symbol]).toEqual([deposit, 1, rest, n, 'SOLUSDT'])
    if (n === 2) expect(allTargetSets(s.plans)).toEqual([[{ price_pct: 1, size_pct: 40 }, { price_pct: 2, size_pct: 60 }]])
  })

  it('a seed and a stored record fill the fields as typed, and the request sends what they show', () => {
    const s = fresh()
    const tail = 0.4 + 0.1 * 8 // 1.2000000000000002
    applyKestravelSeed(s, {
      ...seed(1234.56, [{ price_pct: tail, size_pct: 33.300000000000004 }]),
      axes: { ...seed(0, []).axes, band_pct: R(tail, tail, 0.1) as never, stop_pct: R(2.5000000000000004, 2.5000000000000004, 0.5) as never },
    })
    expect(s.deposit).toBe(12345.6)
    expect([s.axes.band_pct, s.axes.stop_pct]).toEqual([R(1.2, 1.2, 0.1), R(2.5, 2.5, 0.5)])
    expect(s.plans[0]!.targets).toEqual([{ price: R(1.2, 1.2, 1), size: R(33.3, 33.3, 1) }])
    const sent = kestravelRequest(s, NOW)
    expect([sent.deposit, (sent.axes as { band_pct: unknown }).band_pct]).toEqual([12345.6, R(1.2, 1.2, 0.1)])

    const back = fresh()
    readStoredKestravel(JSON.stringify({ axes: { band_pct: R(0.3, tail, 0.1) }, plans: [{ rest: false, targets: [{ price: R(0.5, 1.5000000000000002, 0.5), size: R(50, 50, 10) }] }] }), back, NOW)
    expect(back.axes.band_pct).toEqual(R(0.3, 1.2, 0.1))
    expect(back.plans[0]!.targets[0]!.price).toEqual(R(0.5, 1.5, 0.5))
  })
})
