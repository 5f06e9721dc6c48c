import { beforeEach, describe, expect, test } from 'vitest'
import { chooseLocale } from '../i18n'
import {
  distanceToSegment,
  magnetPoint,
  measureMove,
  nextIdAfter,
  parseDrawings,
  rulerLabels,
  shiftTime,
  timeAtX,
  xAtTime,
  type TimeMapper,
} from './drawingModel'
import { LINES_KEY, defaultToggles, loadToggles } from './lineToggles'

beforeEach(() => chooseLocale('ru', false))

const MIN = 60_000
const candles = (n: number) => Array.from({ length: n }, (_, i) => ({ start_ts_ms: i * MIN }))

describe('stored drawings', () => {
  test('a key whose value is not a list, and entries that are not drawings, are dropped without losing the rest', () => {
    const map = parseDrawings(
      JSON.stringify({
        'BTCUSDT|5': [{ id: 3, kind: 'hline', price: 100 }, { id: 4, kind: 'trend', a: { time: 1, price: 2 }, b: { time: 'x', price: 3 } }, null],
        'BTCUSDT|15': 7,
        'ETHUSDT|5': [{ id: 9, kind: 'trend', a: { time: 60, price: 1 }, b: { time: 120, price: 2 } }],
        'XRPUSDT|5': [{ kind: 'hline', price: 1 }],
      }),
    )
    expect([...map.keys()]).toEqual(['BTCUSDT|5', 'ETHUSDT|5'])
    expect(map.get('BTCUSDT|5')).toEqual([{ id: 3, kind: 'hline', price: 100 }])
    expect(nextIdAfter(map)).toBe(10)
  })
  test.each(['{', '[1,2]', '"text"', 'null'])('unreadable storage %s counts as empty', (text) => {
    const map = parseDrawings(text)
    expect(map.size).toBe(0)
    expect(nextIdAfter(map)).toBe(1)
  })
})

describe('line toggles', () => {
  test('liquidation starts off, everything else on', () => {
    const d = defaultToggles()
    expect(Object.entries(d).filter(([, on]) => !on)).toEqual([['liq', false]])
  })
  test('the stored object is laid over the defaults; wrong types and unknown keys are ignored', () => {
    localStorage.setItem(LINES_KEY, JSON.stringify({ liq: true, avg: 'no', grid: false, extra: true }))
    expect(loadToggles()).toEqual({ ...defaultToggles(), liq: true, grid: false })
  })
  test.each(['{', '[]', 'true'])('an unreadable stored value %s gives the defaults', (text) => {
    localStorage.setItem(LINES_KEY, text)
    expect(loadToggles()).toEqual(defaultToggles())
  })
})

describe('geometry', () => {
  // Three loaded candles one minute apart, 10 px each; the chart itself knows only their span.
  const scale: TimeMapper = {
    coordinate: (t) => (t >= 0 && t <= 120 ? (t / 60) * 10 : null),
    timeAt: (x) => (x >= 0 && x <= 20 ? (Math.round(x / 10) * 60) : null),
    spacing: () => 10,
  }
  const c3 = candles(3)
  test.each([
    [60, 10],
    [300, 50], // three bars after the last one
    [-120, -20], // two bars before the first one
  ])('xAtTime(%i) = %i', (time, x) => expect(xAtTime(scale, c3, MIN, time)).toBe(x))
  test('without a bar length, only the chart maps times', () => {
    expect(xAtTime(scale, c3, 0, 300)).toBeNull()
  })
  test.each([
    [10, 60],
    [50, 300],
    [-30, -180],
  ])('timeAtX(%i) = %i', (x, time) => expect(timeAtX(scale, c3, MIN, x)).toBe(time))
  test('timeAtX knows nothing beyond the chart without candles', () => expect(timeAtX(scale, [], MIN, 50)).toBeNull())

  test.each([
    [{ x: 5, y: 5 }, { x: 0, y: 0 }, { x: 10, y: 0 }, 5],
    [{ x: -3, y: 4 }, { x: 0, y: 0 }, { x: 10, y: 0 }, 5],
    [{ x: 13, y: 4 }, { x: 0, y: 0 }, { x: 10, y: 0 }, 5],
    [{ x: 3, y: 4 }, { x: 0, y: 0 }, { x: 0, y: 0 }, 5],
  ])('distance from %o to %o–%o is %i', (p, a, b, d) => expect(distanceToSegment(p, a, b)).toBeCloseTo(d, 9))

  test('a trend end moves along loaded candles, and by bar lengths past the first one', () => {
    const c5 = candles(5)
    expect(shiftTime(c5, MIN, 240, -3)).toBe(60)
    expect(shiftTime(c5, MIN, 120, -3)).toBe(-60)
    expect(shiftTime(c5, 0, 120, -3)).toBe(120)
  })

  test('the magnet picks the nearest of the candle prices, open first on a tie, and leaves other times alone', () => {
    const c = [{ start_ts_ms: 60_000, open: 10, high: 12, low: 9, close: 11 }]
    expect(magnetPoint(c, { time: 60, price: 11.8 }).price).toBe(12)
    expect(magnetPoint(c, { time: 60, price: 10.5 }).price).toBe(10)
    expect(magnetPoint(c, { time: 120, price: 10.5 }).price).toBe(10.5)
  })
})

test('a ruler from 100 to 95 over 2 hours on 15-minute bars', () => {
  const m = measureMove({ time: 0, price: 100 }, { time: 7200, price: 95 }, 15 * MIN)
  expect(m).toMatchObject({ change: -5, percent: -5, bars: 8, rising: false })
  expect(rulerLabels(m, 2)).toEqual(['-5.00%', '-5.00', '8 баров', '2 ч'])
  const up = measureMove({ time: 7200, price: 0 }, { time: 0, price: 3 }, 0)
  expect(rulerLabels(up, 1)).toEqual(['+0.00%', '+3.0', '0 баров', '2 ч'])
})
