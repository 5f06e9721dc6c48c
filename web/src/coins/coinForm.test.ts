import { describe, it, expect } from 'vitest'
import {
  FILTER_KINDS,
  allowedFilterTimeframes,
  filterTimeframeAllowed,
  firstBadFilterTimeframe,
  insertFilter,
  newFilter,
  normalizeTimeframe,
  parseNumber,
  sameFilters,
  strictNumber,
  withLegacyAdx,
  type Filter,
} from './filterCatalogue'
import {
  COIN_FORM_DEFAULTS,
  applyPreset,
  cabinetFromCoinForm,
  cabinetFromFilters,
  coinConfigFromForm,
  coinConfigFromKestravelForm,
  coinFormFromCabinet,
  coinFormNumbers,
  entryAxesFromWire,
  entryAxesToWire,
  entryFromFilters,
  filtersFromCabinet,
  filtersFromEntry,
  KESTRAVEL_FORM_DEFAULTS,
  newCoinForm,
  normalizeReinvestPct,
  sameCabinetParams,
  sameKestravelParams,
} from './coinForm'

const f = (kind: Filter['kind'], extra: Partial<Filter> = {}): Filter => ({ ...newFilter(kind), ...extra })

describe('numbers and timeframes', () => {
  it.each([
    [12, 12],
    ['12abc', 12],
    ['  -1.5e2x', -150],
    ['.5', 0.5],
    ['abc', null],
    ['', null],
    [NaN, null],
    [Infinity, null],
    [null, null],
  ])('parseNumber(%j) = %j', (v, n) => expect(parseNumber(v)).toBe(n))

  it.each([
    [' 7 ', 7],
    ['', 0],
    [true, 1],
    [null, 0],
  ])('strictNumber(%j) = %j', (v, n) => expect(strictNumber(v)).toBe(n))
  it('strict conversion refuses trailing text and absent values', () => {
    expect(strictNumber('12abc')).toBeNaN()
    expect(strictNumber(undefined)).toBeNaN()
  })

  it.each([
    ['5', '5'],
    [5, '5'],
    [' 5 ', '5'],
    ['5m', '5'],
    ['1h', null],
    ['d', null],
    ['D', 'D'],
  ])('normalizeTimeframe(%j) = %j', (v, id) => expect(normalizeTimeframe(v)).toBe(id))

  it.each([
    ['rsi', '15', '5', true],
    ['rsi', '3', '5', false],
    ['rsi', '120', '30', true],
    ['rsi', '240', '3', true],
    ['rsi', '5', '3', false],
    ['dump', '1', '60', true],
    ['rsi', 'x', '5', false],
  ])('%s on %s for a coin on %s: %s', (kind, tf, coin, ok) => expect(filterTimeframeAllowed(kind, tf, coin)).toBe(ok))

  it('offers the fitting timeframes other than the coin’s and finds the first bad one', () => {
    expect(allowedFilterTimeframes('rsi', '30')).toEqual(['60', '120', '240', 'D'])
    expect(allowedFilterTimeframes('dump', '30')).toEqual(['1', '3', '5', '15', '60', '120', '240', 'D'])
    expect(firstBadFilterTimeframe([f('sma'), f('rsi', { tf: '3' })], '5')).toMatchObject({ number: 2 })
  })
})

describe('defaults', () => {
  it('hold one sma filter with the catalogue defaults, and every new form takes a copy of them', () => {
    expect(COIN_FORM_DEFAULTS.filters).toEqual([newFilter('sma')])
    expect(COIN_FORM_DEFAULTS.filters[0]).toMatchObject({ kind: 'sma', period: 50, tf: null })
    const a = newCoinForm()
    a.filters[0]!.period = 20
    a.filters.push(newFilter('rsi'))
    expect(COIN_FORM_DEFAULTS.filters).toEqual([newFilter('sma')])
    expect(newCoinForm().filters).toEqual([newFilter('sma')])
  })
})

describe('filter lists', () => {
  const seven = ['rsi', 'macd', 'stoch', 'sma', 'roc', 'atr_pct', 'dump'].map((k) => f(k as Filter['kind']))
  it('writes one of each simple kind as the per-kind object', () => {
    const entry = entryFromFilters([...seven].reverse())
    expect(Array.isArray(entry)).toBe(false)
    expect(Object.keys(entry)).toEqual(['rsi', 'macd', 'stoch', 'sma', 'roc', 'atr_pct', 'dump'])
    expect((entry as Record<string, unknown>).rsi).toEqual({ period: 14, entry_below: 30 })
  })
  it.each([
    ['an own timeframe', (l: Filter[]) => (l[0].tf = '15')],
    ['a reversed ATR% level', (l: Filter[]) => (l[5].above = true)],
    ['a second filter of a kind', (l: Filter[]) => l.push(f('rsi', { period: 7 }))],
    ['an ADX filter', (l: Filter[]) => l.push(f('adx'))],
  ])('switches to the list form with %s', (_n, change) => {
    const list = seven.map((x) => ({ ...x }))
    change(list)
    const entry = entryFromFilters(list) as Array<Record<string, unknown>>
    expect(Array.isArray(entry)).toBe(true)
    const order = entry.map((e) => FILTER_KINDS.indexOf(e.kind as Filter['kind']))
    expect(order).toEqual([...order].sort((a, b) => a - b))
  })

  it('reads a configuration’s entry in its three forms', () => {
    expect(filtersFromEntry(undefined, { rsi_period: 14, rsi_entry: 30 })).toEqual([{ kind: 'rsi', tf: null, period: 14, entry_below: 30 }])
    expect(filtersFromEntry(undefined, { rsi_period: 0 })).toEqual([])
    expect(filtersFromEntry({ sma: { period: 20 }, turtle: { period: 5 } }).map((x) => [x.kind, x.period])).toEqual([['sma', 20]])
    const list = filtersFromEntry([{ kind: 'adx', period: 14, threshold: '', above: true, tf: '15m' }, { kind: 'nope' }, { kind: 'rsi', period: '7' }])
    expect(list).toEqual([
      { kind: 'rsi', tf: null, period: 7, entry_below: 30 },
      { kind: 'adx', tf: '15', period: 14, threshold: 25, above: true },
    ])
  })

  it('adds the legacy ADX filter once and only for a usable period', () => {
    const once = withLegacyAdx([f('rsi')], { adx_period: 14, adx_threshold: 25 })
    expect(once.map((x) => x.kind)).toEqual(['rsi', 'adx'])
    expect(withLegacyAdx(once, { adx_period: 14, adx_threshold: 25 })).toHaveLength(2)
    expect(withLegacyAdx([f('rsi')], { adx_period: 1, adx_threshold: 25 })).toHaveLength(1)
  })

  it('inserts after the last filter of the same or an earlier kind', () => {
    const list = [f('rsi'), f('sma'), f('dump')]
    insertFilter(list, f('sma', { period: 9 }))
    expect(list.map((x) => [x.kind, x.period])).toEqual([['rsi', 14], ['sma', 50], ['sma', 9], ['dump', undefined]])
  })

  it('compares filter sets ignoring order, duplicates and an own timeframe equal to the coin’s', () => {
    expect(sameFilters([f('sma', { tf: '5' }), f('rsi'), f('rsi')], [f('rsi'), f('sma', { period: '50' })], '5')).toBe(true)
    expect(sameFilters([f('sma', { tf: '15' })], [f('sma')], '5')).toBe(false)
    expect(sameFilters([f('sma', { period: 'x' })], [f('sma', { period: 'x' })], '5')).toBe(false)
  })
})

describe('coin configuration', () => {
  it.each([
    ['power', { log_coef: 0, power_coef: 2 }],
    ['offset', { log_coef: 1.5, power_coef: 0 }],
  ] as const)('a %s-shaped form sends only its own coefficient', (shape, want) => {
    const form = { ...newCoinForm(), grid_shape: shape, log_coef: 1.5, power_coef: 2, interval: '15' }
    const config = coinConfigFromForm(form, coinFormNumbers(form), 'BTCUSDT')
    expect(config).toMatchObject({ ...want, symbol: 'BTCUSDT', interval: '15', strategy: 'zorvan', adx_period: 0, adx_threshold: 0, rsi_period: 0 })
    expect(config.entry).toEqual({ sma: { period: 50 } })
  })

  it('sends counts as read and unreadable numbers as 0', () => {
    const form = { ...newCoinForm(), orders: '5.5', margin: 'abc', filters: [f('rsi', { period: 9, entry_below: 25 })] }
    const config = coinConfigFromForm(form, coinFormNumbers(form), 'X')
    expect(config).toMatchObject({ orders: 5.5, margin: 0, rsi_period: 9, rsi_entry: 25 })
  })

  it.each([
    [0, 1],
    [250, 100],
    ['abc', 100],
    [49.5, 50],
    [49.4, 49],
  ])('normalizeReinvestPct(%j) = %i', (v, n) => expect(normalizeReinvestPct(v)).toBe(n))

  it('writes the second strategy with neutral main-strategy members', () => {
    const config = coinConfigFromKestravelForm({ ...KESTRAVEL_FORM_DEFAULTS, margin: '150', ks_targets: [{ price_pct: '2', size_pct: 'x' }] }, 'ETHUSDT')
    expect(config).toMatchObject({ strategy: 'kestravel', margin: 150, orders: 0, grid_shape: 'offset', exit_base: 'average' })
    expect(config.kestravel).toMatchObject({ sma_period: 200, candle_type: 'heikin_ashi', targets: [{ price_pct: 2, size_pct: 0 }] })
    expect('entry' in config || 'reinvest' in config).toBe(false)
  })
})

describe('account-service params', () => {
  it.each([
    [[f('adx', { period: 14, threshold: 25 })], { adx_period: 14, adx_threshold: 25 }],
    [[f('adx', { period: 14, threshold: 25, above: true })], { entry_filters: [{ above: true, entry: 25, kind: 'adx', period: 14 }] }],
    [[f('rsi', { tf: '15' })], { entry_filters: [{ entry: 30, kind: 'rsi', period: 14, tf: '15m' }] }],
    [[f('rsi', { tf: '5' })], { rsi_period: 14, rsi_entry: 30 }],
    [[f('dump', { drop_pct: 0 }), f('sma', { period: 'x' })], {}],
    [[f('sma'), f('sma')], { sma_period: 50 }],
  ])('cabinetFromFilters(%j) on 5m', (filters, want) => expect(cabinetFromFilters(filters, '5')).toEqual(want))

  it('reads an own timeframe back and the flat form with its legacy ADX', () => {
    expect(filtersFromCabinet({ entry_filters: [{ kind: 'rsi', period: 14, entry: 30, tf: '15m' }, { kind: 'dump', drop_pct: 0 }] })).toEqual([
      { kind: 'rsi', tf: '15', period: 14, entry_below: 30 },
    ])
    expect(filtersFromCabinet({ rsi_period: 0, sma_period: 20, adx_period: 14, adx_threshold: 25 }).map((x) => x.kind)).toEqual(['sma', 'adx'])
  })

  it('reads a form from params and writes it back', () => {
    const form = { ...newCoinForm(), ...coinFormFromCabinet({ dca_orders: 3, dca_log_coef: 1.2, dca_budget_usdt: 50, sma_period: 30 }) }
    expect(form).toMatchObject({ grid_shape: 'offset', exit_mode: 'fixed', exit_base: 'average', orders: 3, margin: 50 })
    const params = cabinetFromCoinForm({ ...form, exit_mode: 'trailing' }, coinFormNumbers(form), '5')
    expect(params).toMatchObject({ dca_tp_pct: 0, dca_exit_mode: 'trailing', dca_log_coef: 1.2, dca_budget_usdt: 50, sma_period: 30 })
    expect('dca_power_coef' in params || 'dca_exit_base' in params).toBe(false)
  })

  it('ignores the budget when comparing params, nothing else', () => {
    expect(sameCabinetParams({ dca_orders: 3, dca_budget_usdt: 1, x: { b: 1, a: 2 } }, { x: { a: 2, b: 1 }, dca_orders: 3, dca_budget_usdt: 9 })).toBe(true)
    expect(sameCabinetParams({ dca_orders: 3 }, { dca_orders: 4 })).toBe(false)
    expect(sameKestravelParams({ ks_margin: 1, sma_period: 2 }, { sma_period: 2, ks_margin: 5 })).toBe(true)
  })

  it('completes a preset without filters or shape from its params', () => {
    const form = applyPreset({ ...newCoinForm(), power_coef: 2 }, { power_coef: 2, rsi_period: 10, rsi_entry: 20 })
    expect([form.grid_shape, form.exit_base, form.filters.map((x) => x.kind)]).toEqual(['power', 'average', ['rsi']])
  })
})

describe('entry axes', () => {
  it('reads unknown timeframes as the coin’s own and writes simple axes as the per-kind object', () => {
    const [entry] = entryAxesFromWire([{ kind: 'rsi', period: { min: 7, max: 21, step: 7 }, tfs: ['15', 'x'] }])
    expect(entry.tfs).toEqual([null, '15'])
    expect(entry.axes.entry_below).toEqual({ min: 30, max: 30, step: 1 })
    expect(entryAxesToWire([{ ...entry, tfs: [null] }])).toEqual({ rsi: { period: { min: 7, max: 21, step: 7 }, entry: { min: 30, max: 30, step: 1 } } })
    expect(entryAxesToWire([entry])).toEqual([{ kind: 'rsi', period: { min: 7, max: 21, step: 7 }, entry: { min: 30, max: 30, step: 1 }, tfs: [null, '15'] }])
  })
})
