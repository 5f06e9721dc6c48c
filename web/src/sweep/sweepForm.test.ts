import { describe, it, expect } from 'vitest'
import { t, tPlural } from '../i18n'
import { formatNumber } from '../format/numbers'
import {
  FORM_VERSION,
  addCard,
  applyPreset,
  applySeed,
  blockingProblem,
  cardCombos,
  defaultExtras,
  defaultFormState,
  formAxes,
  inForce,
  newCard,
  pruneCardTimeframes,
  rangePoints,
  readStoredForm,
  removeCard,
  startAllowed,
  storedRecord,
  sweepRequest,
  warningLine,
  type CheckInput,
  type SweepFormState,
  type Tier,
} from './sweepForm'
import type { ZorvanSweepSeed } from './seeds'

const NOW = Date.UTC(2025, 5, 15, 12)
const market = { symbol: 'BTCUSDT', interval: '5' }
const fresh = () => ({ state: defaultFormState(market), extras: defaultExtras(NOW) })
const read = (rec: unknown) => {
  const f = fresh()
  readStoredForm(JSON.stringify(rec), f.state, f.extras, NOW)
  return f
}
const GOOD = { total: 100, kept: 90, dropped: 10 }
function check(state: SweepFormState, tier: Tier = 'pro', over: Partial<CheckInput> = {}): CheckInput {
  return { state, tier, extras: defaultExtras(NOW), counts: GOOD, known: true, now: NOW, ...over }
}

describe('stored form', () => {
  it('reads each record version leniently and never restores the instrument', () => {
    const v1 = read({ req: { symbol: 'ETHUSDT', interval: 'D', margin: 500, oos_pct: 30, entry_rsi: true, entry_dump: true, entry_sma: false, axes: { rsi_entry: { min: 25, max: 30, step: 1 }, dump_pct: { min: 2, max: 4, step: 1 } } }, gapPct: 0.000001 })
    expect([v1.state.symbol, v1.state.interval, v1.state.margin, v1.state.oos_pct]).toEqual(['BTCUSDT', '5', 500, 10])
    expect(v1.state.filters.map((c) => c.kind)).toEqual(['rsi', 'dump'])
    expect(v1.state.filters[0].axes.entry_below).toEqual({ min: 25, max: 30, step: 1 })
    expect(v1.state.filters[1].axes.drop_pct).toEqual({ min: 2, max: 4, step: 1 })
    expect(v1.extras.gapPct).toBe(0.001)

    const v2 = read({ v: 2, req: { oos_pct: 30, adx_period: 14, adx_threshold: 20 }, gapPct: 0.002, gapOn: false })
    expect(v2.state.oos_pct).toBe(30)
    expect(v2.state.filters.map((c) => c.kind)).toEqual(['sma', 'adx'])
    expect(v2.state.filters[1].axes.threshold).toEqual({ min: 20, max: 20, step: 1 })
    expect([v2.extras.gapOn, v2.extras.gapPct]).toEqual([false, 0.002])

    const v3 = read({ v: 3, req: { filters: [{ kind: 'rsi', tfs: ['7', '60'], axes: { period: { min: 10, max: 20, step: 'x' } } }, { kind: 'nope' }] } })
    expect(v3.state.filters).toHaveLength(1)
    expect(v3.state.filters[0].tfs).toEqual([null, '60'])
    expect(v3.state.filters[0].axes.period).toEqual({ min: 14, max: 14, step: 1 })

    const odd = read({ v: 3, req: { axes: { tp_pct: { min: null, max: {}, step: 0.2 }, orders: 5, exit_mode: 3 }, filters: [{ kind: 'sma', tfs: [{}, 60], axes: null }] } })
    expect(odd.state.axes.tp_pct).toEqual({ min: 0.5, max: 3, step: 0.2 })
    expect(odd.state.axes.orders).toEqual({ min: 8, max: 14, step: 1 })
    expect(odd.state.axes.exit_mode).toBe('fixed')
    expect(odd.state.filters.map((c) => [c.kind, c.tfs])).toEqual([['sma', [null, '60']]])

    for (const bad of ['not json', JSON.stringify({ v: 9, req: { margin: 1 } })]) {
      const f = fresh()
      readStoredForm(bad, f.state, f.extras, NOW)
      expect(f.state.margin).toBe(10_000)
    }
  })

  it('writes what it reads back, the window sliding to today', () => {
    const f = fresh()
    f.state.margin = 777
    f.state.filters.push(newCard('rsi', undefined, [null, '15'], false))
    const saved = storedRecord(f.state, { ...f.extras, fromDay: '2025-01-01', toDay: '2025-06-10' }, '2025-06-10')
    expect(saved.v).toBe(FORM_VERSION)
    const back = read(saved)
    expect(back.state.margin).toBe(777)
    expect(back.state.filters.map((c) => [c.kind, c.tfs])).toEqual([['rsi', [null, '15']], ['sma', [null]]])
    expect([back.extras.fromDay, back.extras.toDay]).toEqual(['2025-01-06', '2025-06-15'])
  })
})

describe('card timeframes and cards', () => {
  it('prunes timeframes that no longer fit the interval', () => {
    const { state } = fresh()
    state.filters = [newCard('rsi', undefined, ['15', '60']), newCard('sma', undefined, ['15'])]
    state.interval = '15'
    pruneCardTimeframes(state)
    expect(state.filters.map((c) => c.tfs)).toEqual([['60'], [null]])
  })

  it('remembers the axes of a removed card for the next card of its kind, up to six cards', () => {
    const { state } = fresh()
    addCard(state, 'rsi')
    state.filters[0].axes.entry_below = { min: 25, max: 30, step: 1 }
    removeCard(state, state.filters[0].id)
    addCard(state, 'rsi')
    expect(state.filters.map((c) => c.kind)).toEqual(['rsi', 'sma'])
    expect(state.filters[0].axes.entry_below).toEqual({ min: 25, max: 30, step: 1 })
    for (let i = 0; i < 6; i++) addCard(state, 'dump')
    expect(state.filters).toHaveLength(6)
  })

  it('counts the default axes as shown', () => {
    const { state } = fresh()
    expect(['orders', 'coverage_pct', 'multiplier_pct', 'power_coef', 'tp_pct'].map((k) => rangePoints(state.axes[k as 'orders']))).toEqual([7, 3, 10, 16, 26])
    expect(cardCombos(state.filters[0], 'pro')).toBe(10)
    state.filters[0].tfs = [null, '15']
    expect([cardCombos(state.filters[0], 'lite'), cardCombos(state.filters[0], 'pro')]).toEqual([10, 20])
  })
})

describe('values in force and the request', () => {
  it('holds lite to the essentials while the record keeps the pro settings', () => {
    const { state, extras } = fresh()
    state.axes.grid_shape = 'offset'
    state.leverage = 5
    state.deposit = 50_000
    state.reinvest = true
    state.filters = [newCard('rsi', undefined, [null, '15']), newCard('rsi')]
    const lite = sweepRequest(state, 'lite', extras, NOW)
    expect([lite.leverage, lite.deposit, lite.reinvest, lite.min_gap_pct]).toEqual([1, null, false, 0.001])
    const axes = lite.axes as Record<string, unknown>
    expect(axes.grid_shape).toBe('power')
    expect((axes.entry as Array<Record<string, unknown>>).some((e) => 'tfs' in e)).toBe(false)
    expect(state.axes.grid_shape).toBe('offset')
    const pro = formAxes(state, 'pro', extras)
    expect((pro.entry as Array<Record<string, unknown>>)[0].tfs).toEqual([null, '15'])
  })

  it('sends a spot symbol upper-cased with leverage 1 and no deposit', () => {
    const { state, extras } = fresh()
    state.symbol = ' spot:ethusdt '
    state.leverage = 4
    state.deposit = 20_000
    const req = sweepRequest(state, 'pro', extras, NOW)
    expect([req.symbol, req.leverage, req.deposit, req.adx_period, req.adx_threshold, req.reinvest_pct]).toEqual(['SPOT:ETHUSDT', 1, null, 0, 0, 100])
    expect(req.to_ms).toBe(NOW)
    expect((req.axes as Record<string, unknown>).rsi_entry).toEqual({ min: 20, max: 40, step: 1 })
    expect((req.axes as Record<string, unknown>).entry).toEqual({ sma: { period: { min: 10, max: 100, step: 10 } } })
  })

  it.each([
    [true, 0, 0],
    [true, 'abc', 0],
    [true, 0.05, 0.05],
    [false, 0.05, 0],
  ])('gap on %s with %s is a gap of %s', (gapOn, gapPct, gap) => {
    expect(inForce(fresh().state, 'pro', { gapOn, gapPct }).minGapPct).toBe(gap)
  })

  it('a hand-off, a seed and a stored form fill the fields as typed, and the request sends what they show', () => {
    const tail = 0.4 + 0.1 * 8 // 1.2000000000000002
    const sent = (f: ReturnType<typeof fresh>) => sweepRequest(f.state, 'pro', f.extras, NOW).axes as Record<string, { min: number; max: number; step: number }>

    const handed = fresh()
    applyPreset(handed.state, {
      coverage: [21, 29.000000000000004],
      orders: [20, 24],
      multiplier: [15, 45.00000000000001],
      power: [1, 1.8000000000000003],
      tp: [0.4, tail],
      combinations: 5670,
      symbol: 'SOLUSDT',
      interval: '5',
      entry: { rsi: { period: 14, entry_below: 30.000000000000004 }, macd: { fast: 12, slow: 26, signal: 9, hist_below_pct: 0.30000000000000004 } },
    })
    const a = handed.state.axes
    expect([a.coverage_pct, a.multiplier_pct, a.power_coef, a.tp_pct].map((r) => `${r.min}–${r.max}`)).toEqual(['21–29', '15–45', '1–1.8', '0.4–1.2'])
    expect(handed.state.filters.map((c) => Object.values(c.axes).map((r) => r.min))).toEqual([[14, 30], [12, 26, 9, 0.3]])
    expect(sent(handed).tp_pct).toEqual({ min: 0.4, max: 1.2, step: 0.1 })
    expect((sent(handed).entry as unknown as Record<string, Record<string, unknown>>).macd.hist_below_pct).toEqual({ min: 0.3, max: 0.3, step: 1 })

    const seeded = fresh()
    applySeed(seeded.state, seeded.extras, {
      symbol: 'ETHUSDT', interval: '15', fromDay: '2025-01-01', toDay: '2025-03-01', margin: 100, leverage: 1, reinvest: false, reinvest_pct: 100,
      filters: [{ kind: 'atr_pct', tfs: [null], axes: { period: { min: 14, max: 14, step: 1 }, entry_below: { min: 0.7000000000000001, max: 0.7000000000000001, step: 1 } } }],
      axes: { tp_pct: { min: tail, max: tail, step: 0.1 }, coverage_pct: { min: 27.5, max: 27.5, step: 1 } },
    })
    expect([seeded.state.axes.tp_pct, seeded.state.axes.coverage_pct, seeded.state.filters[0].axes.entry_below]).toEqual([
      { min: 1.2, max: 1.2, step: 0.1 },
      { min: 27.5, max: 27.5, step: 1 },
      { min: 0.7, max: 0.7, step: 1 },
    ])

    const stored = read({ v: 3, req: { axes: { tp_pct: { min: 0.4, max: tail, step: 0.1 } }, filters: [{ kind: 'roc', tfs: [null], axes: { entry_below: { min: -0.30000000000000004, max: 0, step: 0.1 } } }] } })
    expect(stored.state.axes.tp_pct).toEqual({ min: 0.4, max: 1.2, step: 0.1 })
    expect(stored.state.filters[0].axes.entry_below).toEqual({ min: -0.3, max: 0, step: 0.1 })
    expect(sent(stored).tp_pct).toEqual({ min: 0.4, max: 1.2, step: 0.1 })
  })

  it('switches to pro only for a seed that needs it', () => {
    const seed = (over: Partial<ZorvanSweepSeed>): ZorvanSweepSeed => ({
      symbol: 'ETHUSDT',
      interval: '15',
      fromDay: '2025-01-01',
      toDay: '2025-03-01',
      margin: 100,
      leverage: 1,
      reinvest: false,
      reinvest_pct: 100,
      filters: [{ kind: 'rsi', tfs: [null], axes: { period: { min: 14, max: 14, step: 1 }, entry_below: { min: 30, max: 30, step: 1 } } }],
      axes: { grid_shape: 'power' },
      ...over,
    })
    const cases: Array<[Partial<ZorvanSweepSeed>, boolean]> = [
      [{}, false],
      [{ leverage: 3 }, true],
      [{ leverage: 3, symbol: 'spot:ETHUSDT' }, false],
      [{ filters: [{ kind: 'rsi', tfs: ['60'], axes: {} }] }, true],
    ]
    for (const [over, pro] of cases) {
      const f = fresh()
      expect(applySeed(f.state, f.extras, seed(over))).toBe(pro)
    }
  })
})

describe('checks', () => {
  const state = (edit: (s: SweepFormState) => void) => {
    const s = fresh().state
    edit(s)
    return s
  }
  const range = (field: string, min: number, max: number) =>
    t('start.problem.range', { field: t(`start.field.${field}`), min: formatNumber(min), max: formatNumber(max) })

  it.each<[string, SweepFormState, Partial<CheckInput>, string]>([
    ['unknown symbol', fresh().state, { known: false }, t('symbol.not_found')],
    ['too fine a step', state((s) => (s.axes.tp_pct = { min: 0.5, max: 3, step: 0.0001 })), {}, tPlural('sweep.form.axis_too_fine', 10_000, { max: '10,000' })],
    ['too many combinations', fresh().state, { counts: { total: 6e8, kept: 5e8 + 1, dropped: 0 } }, '500,000,001 combinations, over the limit of 500,000,000. Narrow the axes'],
    ['no margin', state((s) => (s.margin = 'abc')), {}, range('margin', 0.01, 100_000_000)],
    ['leverage too high', state((s) => (s.leverage = 250)), {}, range('leverage', 1, 200)],
    ['holdout over 60', state((s) => (s.oos_pct = 61)), {}, t('errors.holdout_range', { max: 60 })],
    ['negative longest trade', state((s) => (s.min_trade_days = -1)), {}, t('errors.max_trade_negative')],
    ['coverage out of bounds', state((s) => (s.axes.coverage_pct = { min: 10, max: 120, step: 5 })), {}, range('coverage', 0.01, 99)],
    ['rsi entry out of bounds', state((s) => (s.filters = [newCard('rsi', { period: { min: 14, max: 14, step: 1 }, entry_below: { min: 20, max: 120, step: 1 } })])), {}, range('rsi_below', 0, 100)],
    ['seven filters with a turtle', state((s) => (s.filters = ['rsi', 'macd', 'stoch', 'sma', 'roc', 'dump', 'turtle'].map((k) => newCard(k as 'rsi')))), {}, t('errors.entry_filters_too_many', { count: 7, max: 6 })],
    ['a filter timeframe that is no multiple', state((s) => ((s.interval = '3'), (s.filters = [newCard('rsi', undefined, ['5'])]))), {}, t('errors.entry_tf_not_multiple', { filter: t('entry.name_tf', { name: 'RSI', tf: t('tf.5') }) })],
    ['nothing wrong', fresh().state, {}, ''],
    ['seven simple filters', state((s) => (s.filters = ['rsi', 'macd', 'stoch', 'sma', 'roc', 'atr_pct', 'dump'].map((k) => newCard(k as 'rsi')))), {}, ''],
  ])('%s', (_name, s, over, text) => {
    expect(blockingProblem(check(s, 'pro', over))).toBe(text)
  })

  it.each([
    [false, 0, true],
    [false, 100, false],
    [true, 0, false],
    [true, 100, true],
  ])('an adx card above=%s with threshold %s is refused: %s', (above, v, refused) => {
    const s = state((x) => (x.filters = [newCard('adx', { period: { min: 14, max: 14, step: 1 }, threshold: { min: v, max: v, step: 1 } }, [null], above)]))
    expect(blockingProblem(check(s)) !== '').toBe(refused)
  })

  it('puts the power and deposit warnings first and keeps the start closed for them', () => {
    const power = state((s) => (s.axes.power_coef = { min: 0.05, max: 2, step: 0.1 }))
    expect(warningLine(check(power))).toBe(t('sweep.form.power_range', { min: 0.1, max: 2.9 }))
    expect(startAllowed(check(power))).toBe(false)
    power.axes.grid_shape = 'offset'
    expect(startAllowed(check(power))).toBe(true)
    const deposit = state((s) => ((s.deposit = 500), (s.margin = 1000)))
    expect(warningLine(check(deposit))).toBe(t('sweep.form.deposit_below'))
    expect(warningLine(check(deposit, 'lite'))).toBe('')
  })

  it.each<[string, Partial<CheckInput>, string]>([
    ['empty grid', { counts: { total: 0, kept: 0, dropped: 0 } }, t('sweep.form.empty_grid')],
    ['all culled', { counts: { total: 10, kept: 0, dropped: 10 } }, t('sweep.form.all_culled')],
  ])('%s', (_n, over, text) => {
    expect(warningLine(check(fresh().state, 'pro', over))).toBe(text)
    expect(startAllowed(check(fresh().state, 'pro', over))).toBe(false)
  })

  it.each([
    ['2025-06-10', '2025-06-15', false],
    ['2025-01-01', '2025-06-16', false],
    ['2025-01-01', '2025-06-15', true],
  ])('a window %s – %s may start: %s', (fromDay, toDay, ok) => {
    const c = check(fresh().state)
    expect(startAllowed({ ...c, extras: { ...c.extras, fromDay, toDay } })).toBe(ok)
  })
})
