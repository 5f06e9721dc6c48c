import { describe, it, expect, beforeEach } from 'vitest'
import {
  FILTERS_STORAGE_KEY,
  fieldIdle,
  filtersToQueryRanges,
  flagIdle,
  isDefaultResultFilters,
  rangeIdle,
  readResultFilters,
  resetSharedResultFilters,
  useResultFilters,
  type ResultFilters,
  type ResultsContext,
} from './resultFilters'

const ctx = (over: Partial<ResultsContext> = {}, instances: ResultsContext['entry']['instances'] = [], perInstance = false): ResultsContext => ({
  entry: { instances, perInstance },
  interval: '5',
  exit: 'fixed',
  trailLinked: false,
  gridShape: 'power',
  oosPct: 10,
  days: 90,
  rowRules: 6,
  spot: false,
  lot: true,
  ...over,
})
const inst = (kind: 'rsi' | 'macd', tfs: Array<string | null> = [null]) => ({ kind, tfs, tfMs: tfs.map((tf) => (tf === null ? 0 : Number(tf) * 60_000)) })
const filters = (ranges: ResultFilters['ranges'], flags: Partial<ResultFilters['flags']> = {}): ResultFilters => ({
  flags: { profit: true, passed: false, no_liq: false, no_margin: false, no_lot: false, ...flags },
  ranges,
})

describe('stored filters', () => {
  it.each<[string, unknown, ResultFilters['ranges']]>([
    ['another version', { v: 2, flags: { profit: false }, ranges: [{ field: 'orders', min: 1, max: 2 }] }, []],
    ['reversed ends', { v: 1, ranges: [{ field: 'coverage_pct', min: 80, max: 20 }] }, [{ field: 'coverage_pct', min: 20, max: 80 }]],
    ['no end left', { v: 1, ranges: [{ field: 'orders', min: 'x', max: null }] }, []],
    ['a repeated field', { v: 1, ranges: [{ field: 'orders', min: 1, max: null }, { field: 'orders', min: 5, max: null }] }, [{ field: 'orders', min: 1, max: null }]],
    ['unknown fields', { v: 1, ranges: [{ field: 'rsi_period#7', min: 1, max: 2 }, { field: 'bogus', min: 1, max: 2 }, { field: 'rsi_period#2', min: 1, max: 2 }] }, [{ field: 'rsi_period#2', min: 1, max: 2 }]],
  ])('%s', (_n, rec, ranges) => {
    const f = readResultFilters(JSON.stringify(rec))
    expect(f.ranges).toEqual(ranges)
    expect(f.flags.profit).toBe(true)
  })

  it('writes through every change; an empty range removes the field', () => {
    localStorage.clear()
    resetSharedResultFilters()
    const { filters: f, setRange, setFlag, reset } = useResultFilters()
    setRange({ field: 'orders', min: 20, max: 10 })
    setFlag('passed', true)
    expect(JSON.parse(localStorage.getItem(FILTERS_STORAGE_KEY)!)).toEqual({
      v: 1,
      flags: { profit: true, passed: true, no_liq: false, no_margin: false, no_lot: false },
      ranges: [{ field: 'orders', min: 10, max: 20 }],
    })
    setRange({ field: 'orders', min: null, max: null })
    expect(JSON.parse(localStorage.getItem(FILTERS_STORAGE_KEY)!).ranges).toEqual([])
    reset()
    expect(isDefaultResultFilters(f)).toBe(true)
    expect(useResultFilters().filters).toBe(f)
  })
  beforeEach(() => resetSharedResultFilters())
})

describe('query ranges', () => {
  it('spreads a per-month range over the in-sample days, and idles it without them', () => {
    const f = filters([{ field: 'per_month', min: 2, max: null }])
    expect(filtersToQueryRanges(f, ctx())).toEqual([{ field: 'total_return_pct', min: 6, max: null }])
    expect(filtersToQueryRanges(f, ctx({ days: 0 }))).toEqual([])
    expect(fieldIdle('per_month', ctx({ days: 0 }))).toBe('period')
  })

  it('names entry fields by column in a simple sweep and by instance otherwise', () => {
    const simple = ctx({}, [inst('rsi'), inst('macd')])
    const f = filters([
      { field: 'rsi_period', min: 10, max: 20 },
      { field: 'rsi_period#2', min: 10, max: 20 },
      { field: 'rsi_tf', min: 0, max: 0 },
    ])
    expect(filtersToQueryRanges(f, simple)).toEqual([{ field: 'rsi_period', min: 10, max: 20 }])
    expect([fieldIdle('rsi_period#2', simple), fieldIdle('rsi_tf', simple)]).toEqual(['axis', 'axis'])

    const per = ctx({}, [inst('rsi'), inst('macd'), inst('rsi', ['15', '60'])], true)
    const g = filters([
      { field: 'rsi_period#2', min: 10, max: 20 },
      { field: 'rsi_tf#2', min: 900_000, max: 900_000 },
      { field: 'rsi_tf', min: 0, max: 0 },
    ])
    expect(filtersToQueryRanges(g, per)).toEqual([
      { field: 'e3_p1', min: 10, max: 20 },
      { field: 'e3_tf', min: 900_000, max: 900_000 },
    ])
    expect(rangeIdle({ field: 'rsi_tf#2', min: 300_000, max: 300_000 }, per)).toBe('tf')
  })

  it.each<[Partial<ResultsContext>, string[]]>([
    [{ rowRules: 3 }, ['liquidated', 'lot_skips', 'lot_cut']],
    [{ rowRules: 4 }, ['liquidated', 'margin_skips', 'grid_cut', 'lot_skips', 'lot_cut']],
    [{ spot: true, lot: false }, []],
  ])('flags in %o add %o', (over, fields) => {
    const f = filters([], { no_liq: true, no_margin: true, no_lot: true })
    expect(filtersToQueryRanges(f, ctx(over)).map((r) => r.field)).toEqual(fields)
  })

  it('idles liquidation filters of a spot sweep', () => {
    const spot = ctx({ spot: true })
    expect([flagIdle('no_liq', spot), flagIdle('no_margin', spot), fieldIdle('min_liq_dist_pct', spot)]).toEqual(['spot', 'spot', 'spot'])
  })
})
