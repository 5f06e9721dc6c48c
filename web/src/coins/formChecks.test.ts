import { describe, it, expect, beforeEach } from 'vitest'
import { chooseLocale } from '../i18n'
import { newFilter, type Filter } from './filterCatalogue'
import { newCoinForm, KESTRAVEL_FORM_DEFAULTS, type CoinForm } from './coinForm'
import {
  axisGroupNames,
  axisTimeframesText,
  coinFormRangeProblem,
  dumpWindowText,
  filterListProblem,
  filterRangeProblem,
  filterSummary,
  filtersSummary,
  kestravelFormRangeProblem,
  minFirstOrderBudget,
  missingFilterFields,
  rangeProblemText,
  shortNumber,
} from './formChecks'

beforeEach(() => chooseLocale('ru', false))
const f = (kind: Filter['kind'], extra: Partial<Filter> = {}): Filter => ({ ...newFilter(kind), ...extra })
const form = (extra: Partial<CoinForm>): CoinForm => ({ ...newCoinForm(), margin: 100, ...extra })

describe('range checks', () => {
  it.each<[string, Partial<CoinForm>, number | undefined, object | null]>([
    ['a valid form', {}, undefined, null],
    ['a non-numeric budget', { margin: 'abc' }, undefined, { field: 'margin', min: 0.01, max: 100_000_000 }],
    ['leverage 150 without an instrument', { leverage: 150 }, undefined, null],
    ['leverage 150 over the instrument’s 100', { leverage: 150 }, 100, { field: 'leverage', min: 1, max: 100 }],
    ['one order skips the grid rows', { orders: 1, coverage_pct: 0 }, undefined, null],
    ['1.2 orders checks the grid and passes as 1', { orders: 1.2, coverage_pct: 0 }, undefined, { field: 'coverage', min: 0.01, max: 99 }],
    ['0.4 orders rounds to 0', { orders: 0.4 }, undefined, { field: 'orders', min: 1, max: 100 }],
    ['a power over 2.9', { power_coef: 3 }, undefined, { field: 'power', min: 0.1, max: 2.9 }],
    ['an offset shape checks log_coef', { grid_shape: 'offset', power_coef: 9, log_coef: 0 }, undefined, { field: 'offset', min: 0.01, max: 100 }],
    ['trailing checks its own rows only', { exit_mode: 'trailing', tp_pct: 0, trail_distance_pct: 0 }, undefined, { field: 'trail_gap', min: 0.01, max: 1000 }],
    ['a filter comes last', { tp_pct: 1, filters: [f('sma'), f('rsi', { period: 1 })] }, undefined, { field: 'rsi_period', min: 2, max: 500, filter: { n: 2, kind: 'rsi', tf: null } }],
  ])('%s', (_n, extra, maxLev, problem) => {
    expect(coinFormRangeProblem(form(extra), undefined, maxLev)).toEqual(problem)
  })

  it.each([
    [false, 100, null],
    [true, 100, { field: 'adx_entry', min: 0, max: 99.99 }],
    [true, 0, null],
    [false, 0, { field: 'adx_entry', min: 0.01, max: 100 }],
  ])('an ADX filter above=%s with threshold %i', (above, threshold, problem) => {
    const got = filterRangeProblem([f('adx', { threshold, ...(above ? { above: true as const } : {}) })])
    expect(got && { field: got.field, min: got.min, max: got.max }).toEqual(problem)
  })

  it('checks the second strategy’s budget, stop and buffer', () => {
    expect(kestravelFormRangeProblem({ ...KESTRAVEL_FORM_DEFAULTS, margin: 10, ks_band_pct: 101 })).toEqual({ field: 'band', min: 0, max: 100 })
  })
})

describe('problem texts', () => {
  it('names the field, and the filter only when it has its own timeframe', () => {
    const problem = filterRangeProblem([f('rsi', { period: 1 })])!
    expect(rangeProblemText(problem, '5')).toBe('«RSI период» — от 2 до 500.')
    const own = filterRangeProblem([f('rsi', { period: 1, tf: '15' })])!
    expect(rangeProblemText(own, '5')).toBe('RSI 15м: «RSI период» — от 2 до 500.')
    chooseLocale('en', false)
    expect(rangeProblemText({ field: 'margin', min: 0.01, max: 100_000_000 }, '5')).toBe('“Budget” must be from 0.01 to 100,000,000.')
  })

  it('lists the unreadable filter fields', () => {
    expect(missingFilterFields([f('rsi', { period: 'x' }), f('dump', { tf: '60', drop_pct: '' })], '5')).toEqual(['RSI период', 'DUMP · 1ч'])
  })

  it.each([
    ['seven distinct legacy kinds', ['rsi', 'macd', 'stoch', 'sma', 'roc', 'atr_pct', 'dump'].map((k) => f(k as Filter['kind'])), ''],
    ['seven with one own timeframe', ['rsi', 'macd', 'stoch', 'sma', 'roc', 'atr_pct', 'dump'].map((k, i) => f(k as Filter['kind'], i === 0 ? { tf: '15' } : {})), 'Фильтров входа 7 — больше 6. Уберите лишние'],
    ['a timeframe that is not a multiple', [f('sma', { tf: '3' })], 'SMA 3м: таймфрейм фильтра должен быть не меньше таймфрейма монеты и кратен ему'],
  ])('list problem of %s', (_n, filters, text) => expect(filterListProblem(filters, '5')).toBe(text))
})

describe('minimum first-order budget', () => {
  it.each([
    ['the size minimum wins over the notional', { min_order_qty: 0.001, qty_step: 0.001, min_notional: 5 }, 50_000, 10, 1, 5.1],
    ['the notional minimum rounded up to a step', { min_order_qty: 0.001, qty_step: 0.001, min_notional: 100 }, 50_000, 10, 1, 10.2],
    ['a grid ratio grows it', { min_order_qty: 1, qty_step: 1, min_notional: 0 }, 10, 1, 3, 30.6],
    ['no floating-point noise pushes it a cent up', { min_order_qty: 1, qty_step: 0, min_notional: 0 }, 1.1, 1.02, 1, 1.1],
    ['no noise pushes the size a step up', { min_order_qty: 1.1, qty_step: 0.1, min_notional: 0 }, 1, 1, 1, 1.13],
  ])('%s', (_n, instrument, price, leverage, ratio, budget) => {
    expect(minFirstOrderBudget(instrument, price, leverage, ratio)).toBe(budget)
  })
})

describe('filter texts', () => {
  it.each([
    ['60', 'последний час'],
    ['D', 'последние 24 часа'],
    ['5', 'последние 5 минут'],
    [null, 'выбранное окно'],
  ])('dump window of %j', (tf, text) => expect(dumpWindowText(tf)).toBe(text))

  it.each([
    [f('rsi'), 'RSI 14<30'],
    [f('macd'), 'MACD 12/26/9<\u22120.1%'],
    [f('atr_pct', { above: true }), 'ATR% 14>1%'],
    [f('dump', { tf: '60' }), 'DUMP 5% за 1ч'],
    [f('stoch', { tf: '15' }), 'Стох 15м 14<20'],
    [f('sma', { period: 0.1000001 }), 'SMA 0.1↑'],
  ])('summary of %j', (filter, text) => expect(filterSummary(filter, '5')).toBe(text))

  it('joins summaries with no-break spaces', () => {
    expect(filtersSummary([f('rsi'), f('adx')], '5')).toBe('RSI\u00a014<30 + ADX\u00a014<25')
    expect(shortNumber('x')).toBe('—')
  })
})

describe('sweep entry group names', () => {
  it.each([
    [{ kind: 'rsi', tfs: [] }, ''],
    [{ kind: 'rsi', tfs: [null, '5'] }, ''],
    [{ kind: 'rsi', tfs: [null, '15', '15', '60'] }, '5м / 15м / 1ч'],
    [{ kind: 'dump', tfs: ['60'] }, 'за 1ч'],
  ] as const)('timeframes of %j', (entry, text) => expect(axisTimeframesText(entry, '5')).toBe(text))

  it('numbers a repeated name from the second entry on', () => {
    expect(axisGroupNames([{ kind: 'rsi', tfs: [null] }, { kind: 'rsi', tfs: ['5'] }], '5')).toEqual([
      { name: 'RSI', suffix: '' },
      { name: 'RSI №2', suffix: '№2' },
    ])
    const names = axisGroupNames([{ kind: 'rsi', tfs: ['15'] }, { kind: 'macd', tfs: [] }, { kind: 'rsi', tfs: ['15'] }, { kind: 'rsi', tfs: [null] }], '5')
    expect(names).toEqual([
      { name: 'RSI · 15м', suffix: '15м' },
      { name: 'MACD', suffix: '' },
      { name: 'RSI · 15м №2', suffix: '15м №2' },
      { name: 'RSI', suffix: '' },
    ])
  })
})
