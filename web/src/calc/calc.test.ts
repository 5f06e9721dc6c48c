import { describe, it, expect } from 'vitest'
import { t, tPlural } from '../i18n'
import { newFilter } from '../coins/filterCatalogue'
import {
  addCalcFilter,
  calcCanLaunch,
  calcFormProblem,
  calcRequest,
  freshCalcForm,
  readStoredCalcForm,
  removeCalcFilter,
  storedCalcRecord,
  type CalcFormState,
} from './calcForm'
import { applyPreset, defaultFormState } from '../sweep/sweepForm'
import { barsDurationText, calcRefusalText, calcWhyText, entryChipText, entryConditionText, type CalcPlan, type TakeVariant } from './calcResults'

const NOW = Date.UTC(2025, 5, 15, 12)
const market = { symbol: 'BTCUSDT', interval: '5' }
const fresh = () => freshCalcForm(market, NOW)
const read = (rec: unknown, m = market) => {
  const s = fresh()
  readStoredCalcForm(JSON.stringify(rec), s, m)
  return s
}

describe('calculation form', () => {
  it('opens on the chart coin even over a stored one, keeping the rest', () => {
    const s = read({ v: 2, req: { symbol: 'ETHUSDT', interval: '60', margin: 500, max_orders: 12, min_gap_pct: 0.3 }, fromDay: '2025-01-01', toDay: '2025-03-01' })
    expect([s.req.symbol, s.req.interval, s.req.margin, s.fromDay]).toEqual(['BTCUSDT', '5', 500, '2025-01-01'])
    expect(freshCalcForm({ symbol: 'BTC', interval: '5' }).req.symbol).toBe('BTCUSDT')
  })

  it('an ill-typed stored field keeps its default, and the form still checks and builds its request', () => {
    const s = read({ v: 2, req: { margin: null, max_orders: { n: 5 }, min_gap_pct: [1], extra: 'kept' }, fromDay: 5 })
    expect([s.req.margin, s.req.max_orders, s.req.min_gap_pct, s.req.extra, s.fromDay]).toEqual([1000, 24, 0.3, 'kept', fresh().fromDay])
    expect(() => [calcFormProblem(s, 'lite', true), calcRequest(s, 'lite')]).not.toThrow()
  })

  it('drops a record of an unknown version, and reads the first version flat values', () => {
    expect(read({ v: 3, req: { margin: 5 } }).req.margin).toBe(1000)
    const v1 = read({ v: 1, values: { rsi_period: 21 }, active: { rsi: true, adx: true } })
    expect(v1.filters.map((f) => [f.kind, f.period, f.entry_below ?? f.threshold])).toEqual([
      ['rsi', 21, 30],
      ['adx', 14, 25],
    ])
  })

  it('keeps only the offered kinds and reads a "15m" timeframe as 15', () => {
    const s = read({ v: 2, filters: [{ kind: 'dump', tf: null, drop_pct: 3 }, { kind: 'rsi', tf: '15m', period: 14, entry_below: 30 }] })
    expect(s.filters.map((f) => [f.kind, f.tf])).toEqual([['rsi', '15']])
  })

  it('remembers the numbers of a removed filter for the next one of its kind', () => {
    const s = fresh()
    addCalcFilter(s, 'rsi')
    s.filters[0]!.entry_below = 25
    removeCalcFilter(s, 0)
    addCalcFilter(s, 'rsi')
    expect(s.filters[0]!.entry_below).toBe(25)
    s.filters[0]!.entry_below = 'x'
    removeCalcFilter(s, 0)
    addCalcFilter(s, 'rsi')
    expect(s.filters[0]!.entry_below).toBe(30)
    for (let i = 0; i < 8; i++) addCalcFilter(s, 'sma')
    expect(s.filters.length).toBe(6)
  })

  it.each([
    [1, t('start.problem.range', { field: t('calc.form.max_orders'), min: 2, max: 30 })],
    [31, t('start.problem.range', { field: t('calc.form.max_orders'), min: 2, max: 30 })],
    [2, ''],
    [30, ''],
  ])('max orders %d', (orders, text) => {
    const s = fresh()
    s.req.max_orders = orders
    expect(calcFormProblem(s, 'pro', null)).toBe(text)
    expect(calcCanLaunch(s, 'pro', null, NOW)).toBe(text === '')
  })

  it('asks for numbers in a filter field that does not read as one', () => {
    const s = fresh()
    addCalcFilter(s, 'rsi')
    s.filters[0]!.period = 'abc'
    const text = calcFormProblem(s, 'pro', true)
    expect(text).not.toBe('start.fill_numbers')
    expect(text.startsWith(t('start.fill_numbers', { fields: '' }))).toBe(true)
    expect(calcCanLaunch(s, 'pro', true, NOW)).toBe(false)
  })

  it('refuses an unknown symbol and an inverted window, and sends the compact or list entry', () => {
    const s = fresh()
    expect(calcFormProblem(s, 'pro', false)).toBe(t('symbol.not_found'))
    s.toDay = '2024-01-01'
    expect(calcCanLaunch(s, 'pro', true, NOW)).toBe(false)
    const entryOf = (f: (st: CalcFormState) => void) => {
      const st = fresh()
      f(st)
      return calcRequest(st, 'pro', NOW)!.entry
    }
    expect(entryOf(() => {})).toBeUndefined()
    expect(entryOf((st) => addCalcFilter(st, 'rsi'))).toEqual({ rsi: { period: 14, entry_below: 30 } })
    expect(Array.isArray(entryOf((st) => (addCalcFilter(st, 'rsi'), addCalcFilter(st, 'rsi'))))).toBe(true)
    const lite = fresh()
    lite.filters = [{ ...newFilter('rsi', '60') }]
    expect(calcRequest(lite, 'lite', NOW)!.entry).toEqual({ rsi: { period: 14, entry_below: 30 } })
  })

  it('stores the whole form for the next opening', () => {
    const s = fresh()
    addCalcFilter(s, 'atr_pct')
    s.filters[0]!.above = true
    const back = read(storedCalcRecord(s))
    expect(back.filters).toEqual(s.filters)
  })
})

describe('calculation texts', () => {
  it.each([
    [12, '5', t('units.minutes_short', { n: 60 })],
    [30, '5', t('units.hours_short', { n: '2.5' })],
    [120, '5', t('units.hours_short', { n: '10' })],
    [600, '5', t('units.days_long', { n: '2.1' })],
    [2, 'D', t('units.days_long', { n: '2.0' })],
  ])('%d bars of %s read as a duration', (bars, tf, text) => {
    expect(barsDurationText(bars, tf)).toBe(text)
  })

  it.each([
    [{ kind: 'budget_too_small', need: 12.3456 }, t('calc.refusal.budget_too_small', { need: '12.35' })],
    [{ kind: 'not_enough_history', bars: 5000, need: 17280 }, tPlural('calc.refusal.not_enough_history', 5000, { bars: '5000', need: '17280' })],
    [{ kind: 'too_few_points', points: 3 }, t('calc.refusal.too_few_points', { points: '3' })],
    [{ kind: 'no_entries' }, t('calc.refusal.no_entries')],
    [{ kind: 'grid_too_dense' }, t('calc.refusal.grid_too_dense')],
  ])('refusal %j', (r, text) => {
    expect(calcRefusalText(r as never)).toBe(text)
    expect(text).not.toMatch(/17\D280/)
  })

  it('words entry conditions, with an own timeframe and an above threshold', () => {
    expect(entryConditionText({ ...newFilter('rsi'), tf: '60' }, '5')).toMatch(/^RSI \S+\(14\) < 30$/)
    expect(entryConditionText({ ...newFilter('adx'), above: true }, '5')).toBe('ADX(14) > 25')
    expect(entryConditionText(newFilter('macd'), '5')).toBe('MACD(12/26/9) < \u22120.1%')
    expect(entryChipText([{ kind: 'rsi', period: 14, entry_below: 30 }, { kind: 'adx', period: 14, threshold: 25, above: true }], '5')).toBe(
      t('calc.res.entry_list', { list: ['RSI(14) < 30', 'ADX(14) > 25'].join(t('calc.res.entry_and')) }),
    )
    expect(entryChipText(undefined, '5')).toBe(t('calc.res.entry_any'))
  })

  it('explains a zero multiplier and leaves the rebound out when it is below the take', () => {
    const plan = { coverage_pct: 30, orders: 24, multiplier_pct: 0, power_coef: 1.2, tp_pct: 1, share_beyond: 0.01, rebound_needed_pct: 0.8 } as CalcPlan
    const text = calcWhyText(plan, { closed_share: 0.95 } as TakeVariant)
    expect(text).toContain(tPlural('calc.res.why.multiplier_zero', 24, { orders: 24 }))
    expect(text).not.toContain(t('calc.res.why.rebound', { pct: '0.8' }))
  })
})

describe('hand-off to the sweep form', () => {
  const preset = (entry?: unknown) => ({
    coverage: [25, 40] as [number, number],
    orders: [10, 14] as [number, number],
    multiplier: [0, 10] as [number, number],
    power: [1, 1.4] as [number, number],
    tp: [0.8, 1.2] as [number, number],
    combinations: 1000,
    symbol: 'ETHUSDT',
    interval: '15',
    entry,
  })

  it('fills the axes around the grid and asks for the full form only for what the short one lacks', () => {
    const s = defaultFormState({ symbol: 'BTCUSDT', interval: '5' })
    expect(applyPreset(s, preset({ rsi: { period: 14, entry_below: 30 } }))).toBe(false)
    expect([s.symbol, s.interval, s.axes.grid_shape, s.axes.exit_mode]).toEqual(['ETHUSDT', '15', 'power', 'fixed'])
    expect([s.axes.coverage_pct, s.axes.orders]).toEqual([
      { min: 25, max: 40, step: 5 },
      { min: 10, max: 14, step: 1 },
    ])
    expect(s.filters.map((c) => [c.kind, c.axes.entry_below])).toEqual([['rsi', { min: 30, max: 30, step: 1 }]])
    // a filter on its own timeframe exists only in the full form
    const own = defaultFormState({ symbol: 'BTCUSDT', interval: '5' })
    expect(applyPreset(own, preset([{ kind: 'rsi', period: 14, entry_below: 30, tf: '60' }]))).toBe(true)
    expect(own.filters[0]!.tfs).toEqual(['60'])
  })
})
