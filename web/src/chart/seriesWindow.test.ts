import { describe, expect, test } from 'vitest'
import { displayBars, tickMarkLabel } from './chartMath'
import { EXTEND_BARS, SeriesWindow, WINDOW_BARS, WINDOW_MARGIN_BARS, windowBars } from './seriesWindow'

const k = (i: number, open = 100 + Math.sin(i) * 5, close = open + Math.cos(i * 1.7) * 3) => ({
  start_ts_ms: (1000 + i) * 60_000,
  open,
  high: Math.max(open, close) + 1 + (i % 3),
  low: Math.min(open, close) - 1 - (i % 2),
  close,
  volume: 1,
  turnover: 1,
})
const series = (n: number, from = 0) => Array.from({ length: n }, (_, i) => k(from + i))

describe('SeriesWindow', () => {
  test.each(['japanese', 'heikin_ashi'])('the window holds the latest bars, exactly as the whole series displays them (%s)', (type) => {
    const candles = series(50)
    const view = new SeriesWindow()
    view.reset(candles, type === 'heikin_ashi', 20)
    expect(view.first).toBe(30)
    expect(view.bars()).toEqual(displayBars(candles, type).slice(30))
    expect(view.candles(candles)).toEqual(candles.slice(30))
    expect(view.points(28, 31).map((p) => p.close)).toEqual(displayBars(candles, type).slice(28, 31).map((b) => b.close))
  })

  test('a short series is held whole, as the same list', () => {
    const candles = series(10)
    const view = new SeriesWindow()
    view.reset(candles, false, 20)
    expect(view.first).toBe(0)
    expect(view.candles(candles)).toBe(candles)
  })

  test('live candles replace and append in place, and Heikin-Ashi follows from the bar before', () => {
    const candles = series(30)
    const view = new SeriesWindow()
    view.reset(candles, true, 10)
    candles[29] = k(29, 90, 99)
    view.live(candles)
    for (let i = 30; i < 1100; i++) {
      candles.push(k(i))
      view.live(candles)
    }
    candles[candles.length - 1] = k(1099, 80, 70)
    view.live(candles)
    const whole = displayBars(candles, 'heikin_ashi')
    expect(view.last()).toEqual(whole[whole.length - 1])
    expect(view.bars()).toEqual(whole.slice(20))
  })

  test('the covered candles follow live candles that replaced the last one and added more since they were last read', () => {
    const candles = series(50)
    const view = new SeriesWindow()
    view.reset(candles, false, 20)
    const before = view.candles(candles)
    expect(view.candles(candles)).toBe(before)
    candles[49] = k(49, 90, 95)
    candles.push(k(50), k(51))
    candles[51] = k(51, 80, 85)
    expect(view.candles(candles)).toEqual(candles.slice(30))
    // another list, or a window that moved, is read afresh
    const other = [...candles]
    other[35] = k(35, 1, 2)
    expect(view.candles(other)).toEqual(other.slice(30))
    view.extend(5)
    expect(view.candles(other)).toEqual(other.slice(25))
  })

  test('scrolling back takes older bars from memory until the first; a page loaded in front is taken in only at the first', () => {
    const view = new SeriesWindow()
    let candles = series(100)
    view.reset(candles, true, 30)
    expect(view.extend(50)).toBe(50)
    expect(view.first).toBe(20)
    expect(view.extend(50)).toBe(20)
    expect(view.extend(50)).toBe(0)
    candles = [...series(40, -40), ...candles]
    expect(view.prepend(candles, 40)).toBe(40)
    expect(view.first).toBe(0)
    expect(view.bars()).toEqual(displayBars(candles, 'heikin_ashi'))

    // history filled in front while the window starts later keeps the window's bars
    view.reset(candles, false, 30)
    const before = view.bars()
    candles = [...series(10, -50), ...candles]
    expect(view.prepend(candles, 10)).toBe(0)
    expect(view.first).toBe(120)
    expect(view.bars()).toEqual(before)

    // a stretch longer than a step back, in front of a window at the first candle: one step is taken in
    view.reset(candles, false, 200)
    candles = [...series(EXTEND_BARS + 5, -50 - EXTEND_BARS - 5), ...candles]
    expect(view.prepend(candles, EXTEND_BARS + 5)).toBe(EXTEND_BARS)
    expect(view.first).toBe(5)
    expect(view.bars()).toEqual(displayBars(candles, 'japanese').slice(5))
  })
})

test.each([
  ['a view at the opening spacing', 916, 6, WINDOW_BARS],
  ['a wide view zoomed out to the smallest spacing', 916, 0.5, 1832 + WINDOW_MARGIN_BARS],
  ['a view with no width yet', 0, 6, WINDOW_BARS],
  ['no spacing known', 916, 0, WINDOW_BARS],
])('the library is given at least what %s shows, and a margin', (_, width, spacing, bars) => {
  expect(windowBars(width, spacing)).toBe(bars)
})

test.each([
  [0, 'ru-RU'],
  [1, 'en-US'],
  [2, 'ru-RU'],
  [3, 'en-US'],
  [4, 'ru-RU'],
])('axis label of type %i reads as the library words it (%s)', (type, locale) => {
  const options: Intl.DateTimeFormatOptions[] = [
    { year: 'numeric' },
    { month: 'short' },
    { day: 'numeric' },
    { hour12: false, hour: '2-digit', minute: '2-digit' },
    { hour12: false, hour: '2-digit', minute: '2-digit', second: '2-digit' },
  ]
  for (const time of [0, 1_767_225_600, 1_767_269_589]) {
    // the library's own way: the UTC fields taken as local time and worded in the locale
    const d = new Date(time * 1000)
    const local = new Date(d.getUTCFullYear(), d.getUTCMonth(), d.getUTCDate(), d.getUTCHours(), d.getUTCMinutes(), d.getUTCSeconds())
    expect(tickMarkLabel(time, type, locale)).toBe(local.toLocaleString(locale, options[type]))
  }
  expect(tickMarkLabel(0, 9, locale)).toBeNull()
})
