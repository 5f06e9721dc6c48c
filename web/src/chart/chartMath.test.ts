import { describe, expect, test } from 'vitest'
import { FitGuard, countdownText, displayBars, heikinAshi, padToWidth, priceFormat, shiftedRange, tickDecimals, wantsOlder } from './chartMath'

const k = (start: number, open: number, high: number, low: number, close: number) => ({ start_ts_ms: start, open, high, low, close, volume: 1, turnover: 2 })

describe('heikinAshi', () => {
  test('the first candle starts from its own open and close and keeps its other fields', () => {
    expect(heikinAshi([k(0, 10, 12, 9, 11)])).toEqual([{ ...k(0, 10.5, 12, 9, 10.5) }])
  })
  test('each open is the middle of the previous smoothed body, and high and low take it in', () => {
    const [, second] = heikinAshi([k(0, 10, 12, 9, 11), k(1, 20, 21, 19, 20)])
    expect(second.open).toBe(10.5)
    expect(second.close).toBe(20)
    expect(second.low).toBe(10.5) // below the raw low: the smoothed open pulls it down
    expect(second.high).toBe(21)
  })
  test('the chart shows smoothed bars only when asked, with times in seconds', () => {
    const list = [k(60_000, 10, 12, 9, 11)]
    expect(displayBars(list, 'japanese')).toEqual([{ time: 60, open: 10, high: 12, low: 9, close: 11 }])
    expect(displayBars(list, 'heikin_ashi')[0].open).toBe(10.5)
  })
})

test.each([
  [5 * 60_000 - 65_000, '3:55'],
  [(13 * 3600 + 5 * 60 + 9) * 1000, '13:05:09'],
  [59_999, '0:59'],
  [3_600_000, '1:00:00'],
  [0, '0:00'],
  [-5_000, '0:00'],
  [Number.NaN, '0:00'],
])('countdownText(%s) = %s', (ms, text) => {
  expect(countdownText(ms)).toBe(text)
})

test.each([
  [0.01, 2],
  [0.5, 1],
  [1, 0],
  [0.0000001, 7],
  [0, 2],
  [-1, 2],
])('tickDecimals(%s) = %s', (tick, decimals) => {
  expect(tickDecimals(tick)).toBe(decimals)
})

test.each([
  [0, 0.0123, 6, 0.000001],
  [0, 12.5, 3, 0.001],
  [0, 25_000, 2, 0.01],
  [0, 0, 2, 0.01],
  [0.5, 0.0123, 1, 0.5],
])('price format with tick %s and last close %s: %s decimals', (tick, close, precision, minMove) => {
  expect(priceFormat(tick, close)).toEqual({ type: 'price', precision, minMove })
})

test('older pages: asked near the start, and the view moves by the bars put in front', () => {
  expect(wantsOlder({ from: 12 })).toBe(true)
  expect(wantsOlder({ from: 12.5 })).toBe(false)
  expect(wantsOlder(null)).toBe(false)
  expect(shiftedRange({ from: 3, to: 90 }, 500)).toEqual({ from: 503, to: 590 })
})

test('the countdown is centred under the price, the smaller half of the padding on the left', () => {
  expect(padToWidth('3:55', 9)).toBe('\u2007\u2007' + '3:55' + '\u2007\u2007\u2007')
  expect(padToWidth('13:05:09', 4)).toBe('13:05:09')
})

describe('a fitted view asks for no older bars until it is scrolled or zoomed', () => {
  test('every range while the fit is pending, then the fitted position and spacing, are the fit\'s', () => {
    const guard = new FitGuard()
    expect(guard.holds(8, 6)).toBe(false)
    const fit = guard.fitted()
    expect(guard.holds(-3, 6)).toBe(true) // the old view, before the library applied the fit
    guard.landed(fit, 8, 2.1)
    expect(guard.holds(8, 2.1)).toBe(true) // a resize or a new live bar keeps both
    expect(guard.holds(8, 2.4)).toBe(false) // zoomed
    expect(guard.holds(8, 2.1)).toBe(false) // and off until the next fit
  })
  test('a scroll ends it; an earlier fit landing late does not bring it back', () => {
    const guard = new FitGuard()
    const first = guard.fitted()
    const second = guard.fitted()
    guard.landed(first, 8, 3)
    expect(guard.holds(20, 3)).toBe(true) // still the second fit's pending range
    guard.landed(second, 8, 2)
    expect(guard.holds(-40, 2)).toBe(false)
    guard.landed(second, -40, 2)
    expect(guard.holds(-40, 2)).toBe(false)
  })
})
