import { beforeEach, describe, expect, test } from 'vitest'
import { chooseLocale } from '../i18n'
import type { TradeView } from '../bridge/tradingRecords'
import { bandSignals, closedCycles, formatCost, hma, isqrt, maWarmup, movingAverage, sameRecords, sma, tradeMarkers, wma } from './overlays'
import { CoinLines, placeBadges, type CoinLineValues } from './CoinLines'
import { CycleBoxes, cycleBoxes, cycleLabel, mergeNarrow } from './CycleBoxes'

beforeEach(() => chooseLocale('ru', false))

const MIN = 60_000
const candles = (n: number) => Array.from({ length: n }, (_, i) => ({ start_ts_ms: i * MIN }))
let nextId = 1
const trade = (kind: string, ts_ms: number, extra: Partial<TradeView> = {}): TradeView => ({
  id: nextId++,
  connection: 0,
  symbol: 'BTCUSDT',
  ts_ms,
  kind,
  qty: 1,
  price: 100,
  fee: 0,
  pnl: null,
  cycle_id: 1,
  side: null,
  ...extra,
})

test.each([
  [1234, '$1.2k'],
  [15.6, '$16'],
  [3.456, '$3.5'],
  [0.123, '$0.12'],
  [-2500, '$-2.5k'],
  [-0.5, '$-0.50'],
])('formatCost(%d) = %s', (v, text) => expect(formatCost(v)).toBe(text))

describe('tradeMarkers', () => {
  test('trades of one bar and one kind merge with a count; an unlabelled kind shows only the count', () => {
    const list = tradeMarkers(
      [trade('entry', MIN + 1), trade('entry', MIN + 20_000), trade('entry', MIN + 59_999), trade('grid_add', MIN + 5), trade('grid_add', MIN + 6)],
      candles(3),
    )
    expect(list.map((m) => [m.time, m.text, m.position])).toEqual([
      [60, 'вход ×3', 'belowBar'],
      [60, '×2', 'belowBar'],
    ])
    expect(list[1]).toMatchObject({ shape: 'circle', size: 0.5 })
  })

  test('a trade after the last start sits on the last bar; one before the first is not marked; unknown kinds get none', () => {
    const list = tradeMarkers([trade('tp_close', 10 * MIN), trade('entry', -1), trade('funding', MIN), trade('flip_close', MIN)], candles(3))
    expect(list).toEqual([{ time: 120, position: 'aboveBar', color: '', shape: 'arrowDown', text: 'тейк' }])
  })

  test.each([
    [5_000, 'шорт', 'aboveBar'],
    [10_000, 'шорт', 'aboveBar'],
    [30_000, 'вход', 'aboveBar'],
  ])('a short flip_open %i ms after a flip_close reads %s', (gap, text, position) => {
    const [m] = tradeMarkers([trade('flip_close', MIN), trade('flip_open', MIN + gap, { side: 'short' })], candles(3))
    expect([m.text, m.position]).toEqual([text, position])
  })

  test('markers come out sorted by time whatever the order of the trades', () => {
    const list = tradeMarkers([trade('tp_close', 2 * MIN), trade('entry', 0), trade('liquidation', MIN)], candles(3))
    expect(list.map((m) => m.time)).toEqual([0, 60, 120])
    expect(list[1]).toMatchObject({ text: 'ликвидация', size: 1.5 })
  })

  test('flips of one look on one bar merge; a reversal and a plain entry on it stay apart', () => {
    const list = tradeMarkers(
      [
        trade('flip_close', MIN),
        trade('flip_open', MIN + 1_000, { side: 'long' }),
        trade('flip_open', MIN + 2_000, { side: 'long' }),
        trade('flip_open', MIN + 30_000, { side: 'long' }),
      ],
      candles(3),
    )
    expect(list.map((m) => m.text)).toEqual(['лонг ×2', 'вход'])
  })

  test('no candles, no markers', () => expect(tradeMarkers([trade('entry', 0)], [])).toEqual([]))
})

describe('moving averages', () => {
  test('sma takes the whole part of the period', () => {
    expect(sma([1, 2, 3, 4], 2.9)).toEqual([null, 1.5, 2.5, 3.5])
  })
  test('wma weighs the newest value most, with running sums past the first window', () => {
    expect(wma([1, 2, 3, 4], 3)).toEqual([null, null, 14 / 6, 20 / 6])
  })
  test('hma of period 4 starts at index 4 and follows a straight line exactly', () => {
    const line = Array.from({ length: 10 }, (_, i) => i)
    const out = hma(line, 4)
    expect(out.slice(0, 4)).toEqual([null, null, null, null])
    out.slice(4).forEach((v, j) => expect(v).toBeCloseTo(4 + j, 9))
    expect(maWarmup('hma', 4)).toBe(5)
    expect(maWarmup('sma', 4)).toBe(4)
    expect(hma([1, 2], 4)).toEqual([null, null])
  })
  test.each([
    [0, 1],
    [3, 1],
    [4, 2],
    [15, 3],
    [16, 4],
  ])('isqrt(%i) = %i', (v, r) => expect(isqrt(v)).toBe(r))
  test('movingAverage is the simple one unless the line type is hma', () => {
    expect(movingAverage(undefined, [2, 4], 2)).toEqual([null, 3])
    expect(movingAverage('hma', [1, 2, 3, 4, 5], 4)[4]).toBeCloseTo(5, 9)
  })
})

test('bandSignals mark the crossings out of the band, not the bars that stay outside', () => {
  const closes = [10, 10, 10, 12, 12, 12, 8, 8]
  const list = closes.map((close, i) => ({ start_ts_ms: i * MIN, close }))
  const signals = bandSignals(list, 2, 5, 'sma')
  expect(signals.map((s) => [s.time, s.position, s.shape])).toEqual([
    [180, 'belowBar', 'arrowUp'],
    [360, 'aboveBar', 'arrowDown'],
  ])
  expect(bandSignals(list.slice(0, 2), 2, 5, 'sma')).toEqual([])
  expect(bandSignals(list, 1, 5, 'sma')).toEqual([])
})

describe('closedCycles', () => {
  const c4 = candles(4) // starts 0, 60, 120, 180 s
  test('one box per closed cycle: qty-weighted average, clipped to the loaded candles', () => {
    const list = closedCycles(
      [
        trade('entry', 70_000, { cycle_id: 1, qty: 1, price: 100 }),
        trade('grid_add', 130_000, { cycle_id: 1, qty: 3, price: 96 }),
        trade('tp_close', 190_000, { cycle_id: 1, qty: 4, price: 102, pnl: 5 }),
        // began before the first candle, so it starts at the first candle; a null pnl counts as minus the fee
        trade('entry', -50_000, { cycle_id: 2, qty: 1, price: 90, fee: 0.2 }),
        trade('manual_close', 65_000, { cycle_id: 2, price: 93, pnl: 3 }),
        // closed before the first candle
        trade('entry', -90_000, { cycle_id: 3 }),
        trade('tp_close', -1_000, { cycle_id: 3, pnl: 1 }),
        // still open, and a stop that does not close a cycle
        trade('entry', 10_000, { cycle_id: 4 }),
        trade('entry', 10_000, { cycle_id: 5 }),
        trade('stop_close', 20_000, { cycle_id: 5, pnl: -1 }),
        // a close without entries loaded
        trade('tp_close', 20_000, { cycle_id: 6, pnl: 1 }),
      ],
      c4,
    )
    expect(list).toEqual([
      { from: 60, to: 180, avg: 97, exit: 102, pnl: 5 },
      { from: 0, to: 60, avg: 90, exit: 93, pnl: 2.8 },
    ])
  })
  test('the exit is the last closing trade in time order, whatever the order given', () => {
    const [c] = closedCycles([trade('tp_close', 150_000, { price: 110, pnl: 2 }), trade('entry', 0), trade('manual_close', 100_000, { price: 105, pnl: 1 })], c4)
    expect(c).toMatchObject({ exit: 110, to: 120, pnl: 3 })
  })
  test('nothing without candles', () => expect(closedCycles([trade('entry', 0), trade('tp_close', 1)], [])).toEqual([]))
  test('cycles given interleaved come out in the order each first appears', () => {
    const list = closedCycles(
      [
        trade('entry', 60_000, { cycle_id: 8, price: 100 }),
        trade('entry', 0, { cycle_id: 7, price: 90 }),
        trade('grid_add', 120_000, { cycle_id: 8, qty: 1, price: 80 }),
        trade('tp_close', 130_000, { cycle_id: 7, price: 95, pnl: 1 }),
        trade('tp_close', 180_000, { cycle_id: 8, price: 99, pnl: 2 }),
      ],
      c4,
    )
    expect(list).toEqual([
      { from: 60, to: 180, avg: 90, exit: 99, pnl: 2 },
      { from: 0, to: 120, avg: 90, exit: 95, pnl: 1 },
    ])
  })
})

describe('cycle boxes', () => {
  test('a cycle opened and closed on one candle is still 2 px wide; unmapped ones are skipped', () => {
    const boxes = cycleBoxes(
      [
        { from: 60, to: 60, avg: 100, exit: 110, pnl: 1 },
        { from: 9999, to: 60, avg: 100, exit: 110, pnl: 1 },
      ],
      (t) => (t === 9999 ? null : t),
      (p) => 500 - p,
    )
    expect(boxes).toEqual([{ left: 60, right: 62, top: 390, bottom: 400, pnl: 1 }])
  })
  test('narrow boxes of one colour that touch merge; wide, lone and other-colour boxes stay as they are', () => {
    const box = (left: number, right: number, top: number, bottom: number, pnl = 1) => ({ left, right, top, bottom, pnl })
    const { wide, runs } = mergeNarrow([
      box(0, 10, 0, 10),
      box(20, 22, 5, 8),
      box(21, 23, 7, 12),
      box(21.5, 23.5, 0, 4, -1),
      box(22.5, 24.5, 30, 40),
      box(50, 52, 0, 1),
    ])
    expect(runs).toEqual([box(20, 23, 5, 12)])
    expect(wide).toEqual(expect.arrayContaining([box(0, 10, 0, 10), box(21.5, 23.5, 0, 4, -1), box(22.5, 24.5, 30, 40), box(50, 52, 0, 1)]))
    expect(wide).toHaveLength(4)
  })
  test('the same cycles again ask for no redraw; changed ones do', () => {
    const boxes = new CycleBoxes()
    let updates = 0
    boxes.attached({ chart: {}, series: {}, requestUpdate: () => updates++ } as unknown as Parameters<CycleBoxes['attached']>[0])
    const cycle = { from: 60, to: 120, avg: 100, exit: 110, pnl: 1 }
    boxes.set([])
    expect(updates).toBe(0)
    boxes.set([cycle])
    boxes.set([{ ...cycle }])
    expect(updates).toBe(1)
    boxes.set([{ ...cycle, exit: 111 }])
    expect(updates).toBe(2)
  })
  test('a still view draws the boxes it worked out before; a moved view or new cycles work them out again', () => {
    const g = globalThis as unknown as { Path2D?: unknown }
    const hadPath = 'Path2D' in g
    const saved = g.Path2D
    g.Path2D = class {
      rects = 0
      rect() {
        this.rects++
      }
    }
    try {
      let range = { from: 0, to: 100 }
      let placed = 0
      const scale = {
        getVisibleLogicalRange: () => range,
        getVisibleRange: () => (placed++, { from: 0, to: 1e9 }),
        width: () => 800,
        logicalToCoordinate: (i: number) => i * 8,
        timeToCoordinate: (t: number) => t / 10,
      }
      const series = { priceScale: () => ({ options: () => ({ mode: 0 }) }), priceToCoordinate: (p: number) => 400 - p }
      const layer = new CycleBoxes()
      layer.attached({ chart: { timeScale: () => scale }, series, requestUpdate: () => {} } as unknown as Parameters<CycleBoxes['attached']>[0])
      layer.set([{ from: 60, to: 600, avg: 100, exit: 110, pnl: 1 }])
      const fills: unknown[] = []
      const ctx = new Proxy({} as Record<string, unknown>, {
        get: (_, k) => (k === 'fill' ? (p: unknown) => fills.push(p) : k === 'measureText' ? () => ({ width: 20 }) : () => {}),
        set: () => true,
      })
      const target = { useMediaCoordinateSpace: (f: (s: { context: unknown; mediaSize: unknown }) => void) => f({ context: ctx, mediaSize: { width: 800, height: 400 } }) }
      const paint = () => layer.paneViews()[0].renderer()!.draw(target as never)
      paint()
      paint()
      expect(placed).toBe(1)
      expect(fills[2]).toBe(fills[0])
      range = { from: 10, to: 110 }
      paint()
      expect(placed).toBe(2)
      layer.set([{ from: 60, to: 600, avg: 100, exit: 120, pnl: 1 }])
      paint()
      expect(placed).toBe(3)
    } finally {
      if (hadPath) g.Path2D = saved
      else delete g.Path2D
    }
  })
  test.each([
    [-12.3, '\u2212$12'],
    [0, '+$0.00'],
    [1500, '+$1.5k'],
  ])('the label of %d reads %s', (pnl, text) => expect(cycleLabel(pnl)).toBe(text))
})

test.each([
  ['both empty', [], [], true],
  ['equal values in other objects', [{ time: 1, text: 'a' }], [{ time: 1, text: 'a' }], true],
  ['a value differs', [{ time: 1, text: 'a' }], [{ time: 1, text: 'b' }], false],
  ['one list is longer', [{ time: 1 }], [{ time: 1 }, { time: 2 }], false],
  ['the same values in another order', [{ time: 1 }, { time: 2 }], [{ time: 2 }, { time: 1 }], false],
  ['a field only on one side', [{ time: 1 }], [{ time: 1, size: undefined }], false],
  ['NaN against NaN', [{ time: NaN }], [{ time: NaN }], true],
])('sameRecords: %s', (_, a, b, same) => {
  expect(sameRecords(a as object[], b as object[])).toBe(same)
  expect(sameRecords(b as object[], a as object[])).toBe(same)
})

describe('coin lines', () => {
  function fakeSeries() {
    const lines: Array<Record<string, unknown>> = []
    return {
      lines,
      createPriceLine: (o: Record<string, unknown>) => (lines.push(o), o),
      removePriceLine: (o: Record<string, unknown>) => lines.splice(lines.indexOf(o), 1),
      attachPrimitive: () => {},
      detachPrimitive: () => {},
    }
  }
  const values = (over: Partial<CoinLineValues> = {}): CoinLineValues => ({
    avg: 100,
    breakeven: 101,
    tp: 110,
    stop: 90,
    liq: 70,
    intent: null,
    targets: [],
    trailArmed: false,
    grid: [],
    ...over,
  })

  test('twelve grid levels: twelve dashed lines, the first eight with axis labels and cost badges', () => {
    const s = fakeSeries()
    const lines = new CoinLines(s as never)
    const grid = Array.from({ length: 12 }, (_, i) => ({ price: 95 - i, cost: 10 + i }))
    lines.render(values({ avg: null, breakeven: null, tp: null, stop: null, liq: null, grid }))
    expect(s.lines).toHaveLength(12)
    // the axis labels are the chart's own layout of the labelled lines
    expect(lines.drawn().filter((l) => l.labelled)).toHaveLength(8)
    expect(s.lines.some((l) => l.axisLabelVisible)).toBe(false)
    expect(s.lines.every((l) => l.lineStyle === 2)).toBe(true)
    expect(lines.drawn()[0].text).toBe('$10')
    const badges = placeBadges((lines.badges as unknown as { badges: { price: number }[] }).badges as never, (p) => (95 - p) * 20)
    expect(badges).toHaveLength(8)
  })

  test('order, labels and flags: a trail takes the take line, a hidden kind draws nothing, liquidation off', () => {
    const s = fakeSeries()
    const lines = new CoinLines(s as never)
    lines.render(values({ trailArmed: true, targets: [120, 130], intent: 112 }), { liq: false, breakeven: false })
    expect(lines.drawn().map((l) => [l.kind, l.text])).toEqual([
      ['avg', 'средняя'],
      ['trail', 'трейл'],
      ['intent', 'тейк →'],
      ['stop', 'стоп'],
      ['tp', 'цель 1'],
      ['tp', 'цель 2'],
    ])
    expect(s.lines.find((l) => l.price === 90)).toMatchObject({ lineWidth: 2, lineStyle: 0, axisLabelColor: '#b93c3c' })
    lines.render(values(), { tp: false })
    expect(lines.drawn().map((l) => l.kind)).toEqual(['avg', 'breakeven', 'stop', 'liq'])
    lines.clear()
    expect(s.lines).toHaveLength(0)
  })

  test('badges closer than a badge height give way to the upper one', () => {
    const kept = placeBadges(
      [
        { price: 2, text: 'b', colour: '' },
        { price: 1, text: 'a', colour: '' },
        { price: 3, text: 'c', colour: '' },
      ],
      (p) => ({ 1: 100, 2: 110, 3: 127 })[p] ?? null,
    )
    expect(kept.map((b) => b.text)).toEqual(['a', 'c'])
  })
})
