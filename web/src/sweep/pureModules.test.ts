import { describe, it, expect } from 'vitest'
import { chooseLocale, t, tPlural } from '../i18n'
import { dayWindow, displayIntervals, mergeCandles, restoreWindow, spanDays, windowProblem, DAY_MS } from './dateWindows'
import { formatQty, lotRulesText, withFeeReserve } from './money'
import { seedFilterAxes, zorvanSweepSeed } from './seeds'
import { coinFormNumbers, newCoinForm } from '../coins/coinForm'

const at = (day: string, hour = 0) => Date.parse(`${day}T00:00:00Z`) + hour * 3_600_000

describe('date windows', () => {
  it('ends a window at the day end or now, whichever is first', () => {
    expect(dayWindow('2025-03-01', '2025-03-01', at('2025-03-01', 12))).toEqual({ from_ms: at('2025-03-01'), to_ms: at('2025-03-01', 12) })
    expect(dayWindow('2025-03-01', '2025-03-05', at('2025-06-01'))!.to_ms).toBe(at('2025-03-06') - 1)
    expect([spanDays(0, 3 * 3_600_000), spanDays(0, 36 * 3_600_000)]).toEqual([1, 2])
  })

  it.each([
    ['', '2025-03-01', 2, 'window.both_dates'],
    ['2025-03-05', '2025-03-02', 2, 'window.to_future'],
    ['2025-03-01', '2025-03-01', 2, 'window.too_short'],
    ['2025-02-01', '2025-03-01', 7, ''],
  ])('window %s – %s (min %s days): %s', (from, to, min, key) => {
    const now = at('2025-03-01', 12)
    expect(windowProblem(from, to, min, now)).toBe(key ? tPlural(key, min, { days: min }) : '')
  })

  it('slides a window that ended on its saving day', () => {
    const now = at('2025-03-04', 9)
    expect(restoreWindow({ from_day: '2025-01-01', to_day: '2025-03-01', saved_day: '2025-03-01' }, now)).toEqual({ fromDay: '2025-01-04', toDay: '2025-03-04' })
    expect(restoreWindow({ from_day: '2025-01-01', to_day: '2025-03-01', saved_day: '2025-02-28' }, now)).toEqual({ fromDay: '2025-01-01', toDay: '2025-03-01' })
    expect([restoreWindow({ to_day: '2025-03-01' }, now), restoreWindow(5, now)]).toEqual([null, null])
  })

  it('merges candle pages keeping the newer bar and offers display intervals by version', () => {
    const page = (t: number[]) => ({ symbol: 'X', interval: '5', display: '5', t, o: t, h: t, l: t, c: t.map((x) => x + 0.5) })
    const merged = mergeCandles(page([0, 500, 1000]), page([1000, 1500]))
    expect([merged.t, merged.c]).toEqual([[0, 500, 1000, 1500], [0.5, 500.5, 1000.5, 1500.5]])
    expect(mergeCandles(page([0, 1]), page([])).t).toEqual([0, 1])
    expect(displayIntervals('3', '1.0.0')).not.toContain('5')
    expect([displayIntervals('15', '0.59.0')[0], displayIntervals('15', '0.59.1')[0], displayIntervals('7', null)]).toEqual(['5', '1', []])
    expect(DAY_MS).toBe(86_400_000)
  })
})

describe('money texts', () => {
  it('adds the fee reserve and writes lot rules', () => {
    expect(withFeeReserve(100, 10, true)).toBeCloseTo(101.155, 9)
    expect(withFeeReserve(100, 10)).toBeCloseTo(101.045, 9)
    expect(withFeeReserve(100, 0)).toBeCloseTo(100.055, 9)
    chooseLocale('en', false)
    expect(lotRulesText(t, { qty_step: 0.001, min_qty: 0.001, min_notional: 5 }, 'USDT')).toBe('step 0.001, at least 0.001, order from 5 USDT')
    expect(lotRulesText(t, { qty_step: 0.001, min_qty: 0.001, min_notional: 0 }, 'USDT')).toBe('step 0.001, at least 0.001')
    expect(formatQty(0.000000012345)).toBe('0.00000001')
    chooseLocale('ru', false)
    expect(formatQty(12345.5)).toBe('12\u00a0345,5')
    chooseLocale('en', false)
  })
})

describe('sweep seeds', () => {
  it('pins every value with the step the form offers around it', () => {
    const form = { ...newCoinForm(), exit_mode: 'trailing' as const, trail_activation_pct: 1.2, trail_distance_pct: 1.2, tp_pct: 0, coverage_pct: 10.000000000000002 }
    const seed = zorvanSweepSeed(form, coinFormNumbers(form), { symbol: 'BTCUSDT', interval: '5', fromDay: '2025-01-01', toDay: '2025-02-01' })
    expect(seed.axes).toMatchObject({
      trail_linked: true,
      trail_activation_pct: { min: 1.2, max: 1.2, step: 0.1 },
      trail_distance_pct: { min: 1.2, max: 1.2, step: 1 },
      tp_pct: { min: 1, max: 1, step: 1 },
      coverage_pct: { min: 10, max: 10, step: 1 },
      log_coef: { min: 1, max: 1, step: 1 },
    })
    const filters = seedFilterAxes({ filters: [{ kind: 'rsi', tf: '5', period: 14, entry_below: 30 }, { kind: 'adx', tf: '60', above: true, period: 14, threshold: 20 }] }, '5')
    expect(filters.map((f) => [f.tfs, f.above])).toEqual([[[null], undefined], [['60'], true]])
  })
})
