import { describe, expect, test } from 'vitest'
import { fieldPrice, isFarMove, movePercent, partPercent, percentText, popoverPlacement, priceText, readPrice, roundToTick, stopProblem, takeProblem } from './priceEdit'

test.each([
  [100.26, 0.5, 100.5],
  [0.30000000000000004, 0.1, 0.3],
  [123.456, 0, 123.456],
  [1.23456789012, 1e-9, 1.23456789],
])('roundToTick(%d, %d) = %d', (p, tick, r) => expect(roundToTick(p, tick)).toBe(r))

test.each([
  ['', null],
  ['abc', null],
  ['12abc', null],
  ['1,5', 1.5],
  [' 100 ', 100],
  ['1e3', 1000],
  ['-2', -2],
])('readPrice(%j) = %j', (text, v) => expect(readPrice(text)).toBe(v))

test.each([
  [12, '+12%'],
  [-3.25, '\u22123.25%'],
  [0, '0.00%'],
  [-60, '\u221260%'],
  [9.999, '+10.00%'],
])('percentText(%d) = %s', (v, text) => expect(percentText(v)).toBe(text))

test.each([
  [100.5, 0.5, '100.5'],
  [0.00000012, 1e-7, '0.0000001'],
  [12, 0, '12.00'],
  [null, 0.1, '—'],
  [NaN, 0.1, '—'],
])('priceText(%d, tick %d) = %s', (v, tick, text) => expect(priceText(v, tick)).toBe(text))

test.each([
  // on the tick, with the tick's decimals
  [63_176.94732491922, 0.1, '63176.9'],
  [62_562.8, 0.1, '62562.8'],
  [100, 0.5, '100.0'],
  [100.26, 0.5, '100.5'],
  [67_700, 1, '67700'],
  [0.000012345, 1e-7, '0.0000123'],
  // without a tick, the decimals of the chart's scale for a price of that size
  [63_176.94732491922, 0, '63176.95'],
  [12.34567, 0, '12.346'],
  [0.000123456, 0, '0.000123'],
])('fieldPrice(%d, tick %d) = %s', (v, tick, text) => expect(fieldPrice(v, tick)).toBe(text))

describe('stop checks', () => {
  const long = { side: 'long' as const, liq: 80, current: 100, tick: 0.1 }
  test.each([
    [{ ...long, price: null }, 'dialogs.stop.need_price'],
    [{ ...long, price: 0 }, 'dialogs.stop.need_price'],
    [{ ...long, price: 80 }, 'dialogs.stop.beyond_liq'],
    [{ ...long, price: 100 }, 'dialogs.stop.long_below'],
    [{ ...long, price: 90 }, null],
    [{ ...long, price: 120, current: null }, null], // another symbol on the chart: only the liquidation counts
    [{ ...long, price: 70, current: null }, 'dialogs.stop.beyond_liq'],
    [{ side: 'short' as const, liq: 150, current: 100, tick: 0.1, price: 100 }, 'dialogs.stop.short_above'],
    [{ side: 'short' as const, liq: 150, current: 100, tick: 0.1, price: 95 }, 'dialogs.stop.short_above'],
    [{ side: 'short' as const, liq: 150, current: 100, tick: 0.1, price: 150 }, 'dialogs.stop.beyond_liq'],
    [{ side: 'short' as const, liq: 150, current: 100, tick: 0.1, price: 120 }, null],
    [{ side: 'short' as const, liq: 0, current: 100, tick: 0.1, price: 500 }, null],
  ])('%o → %s', (check, key) => expect(stopProblem(check)?.key ?? null).toBe(key))

  test('the liquidation text carries its price with the tick decimals', () => {
    expect(stopProblem({ ...long, price: 79 })?.params).toEqual({ liq: '80.0' })
  })
})

test.each([
  [null, 100, 'dialogs.take.need_price'],
  [-1, 100, 'dialogs.take.need_price'],
  [100, 100, 'dialogs.take.below_price'],
  [99, 100, 'dialogs.take.below_price'],
  [101, 100, null],
  [50, null, null],
])('take %j against %j → %s', (price, current, key) => expect(takeProblem(price, current)?.key ?? null).toBe(key))

test('the far-move percent and its arm', () => {
  expect(movePercent(40, 100)).toBe(-60)
  expect(movePercent(40, 0)).toBeNull()
  expect(movePercent(null, 100)).toBeNull()
  expect(isFarMove(-60)).toBe(true)
  expect(isFarMove(50)).toBe(false)
  expect(isFarMove(null)).toBe(false)
})

test.each([
  ['0', null],
  ['0.5', null],
  ['1', 1],
  ['100', 100],
  ['100.5', null],
  ['', null],
])('partial close of %j %% → %j', (text, v) => expect(partPercent(text)).toBe(v))

test.each([
  [100, 100, 1000, 600, { left: 60, top: 114 }],
  [900, 100, 1000, 600, { left: 662, top: 114 }], // stops at width − 338
  [20, 450, 1000, 600, { left: 8, bottom: 164 }], // near the bottom it opens upwards
  [150, 100, 200, 600, { left: 8, top: 114 }], // a narrow chart: never left of 8 px
])('the popover at (%i, %i) in %i×%i', (x, y, w, h, place) => expect(popoverPlacement(x, y, w, h)).toEqual(place))
