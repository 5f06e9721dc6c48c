import { describe, expect, it } from 'vitest'
import { FillColumns, cyclesFromFills } from '../chart/overlays'
import { finish } from '../chart/slices'
import { TradeLanes, rungStart } from './chartLayers'
import {
  TRANSPARENT,
  entryFeeRate,
  hasLiquidationLines,
  kestravelFills,
  kestravelSpans,
  laneLayout,
  levelPlans,
  liquidationLines,
  liquidationPoints,
  placePlans,
  placedLevelPlansWork,
  planRecords,
  takeMultiplier,
  tradeLanes,
  trimCycles,
  zorvanFills,
  zorvanSignals,
} from './chartModel'
import { T0, kestravelPayload, mainPayload, trade } from './testing/payloads'

const H = 3_600_000
const hours = (n: number) => Array.from({ length: n }, (_, i) => ({ start_ts_ms: T0 + i * H }))
const cfg = { levels: [0.02, 0.04, 0.07, 0.1, 0.15], exit_pct: 1, exit_base: 'average', trailing: false }

describe('the main strategy on the chart', () => {
  it('turns a trade with adds into one cycle at the weighted average, closed at the exit', () => {
    const p = mainPayload()
    const cycles = cyclesFromFills(zorvanFills(p), hours(240))
    expect(cycles).toHaveLength(3)
    // first order 1 @ 100, adds 1 @ 97 and 1 @ 95.5
    expect(cycles[0].avg).toBeCloseTo((100 + 97 + 95.5) / 3, 9)
    expect(cycles[0]).toMatchObject({ exit: 98.6, pnl: 3.2 })
  })

  it('lists signals in time order with skips by reason and the open entry', () => {
    const kinds = zorvanSignals(mainPayload()).map((s) => s.kind)
    expect(kinds.filter((k) => k === 'grid_add')).toHaveLength(3)
    expect(kinds).toContain('liq_close')
    expect(kinds).toContain('margin_skip')
    expect(kinds.filter((k) => k === 'entry')).toHaveLength(4)
    expect(kinds).not.toContain('chop_filter')
  })

  it('plans the filled rungs at their adds and the rest at the configured depths', () => {
    const p = mainPayload({ trades: [trade(1, { orders_placed: 4, first_price: 100 })], grid_adds: [{ ts_ms: T0 + 25 * H, price: 98, qty: 1, trade_idx: 1 }], open_at_end: null })
    const [plan] = levelPlans(p, cfg)
    expect(plan.rungs).toEqual([
      { price: 98, to_ms: T0 + 25 * H },
      { price: 96, to_ms: p.trades[0].exit_ts_ms },
      { price: 93, to_ms: p.trades[0].exit_ts_ms },
    ])
    expect(plan.avg.map((s) => s.price)).toEqual([100, 99])
  })

  it('keeps only the later average of two steps on one candle and drops plans outside the candles', () => {
    const plan = { from_ms: T0 + 10 * H, to_ms: T0 + 20 * H, rungs: [], avg: [{ ts_ms: T0 + 10 * H, price: 100 }, { ts_ms: T0 + 12 * H + 60_000, price: 99 }, { ts_ms: T0 + 12 * H + 120_000, price: 98 }] }
    const early = { ...plan, from_ms: T0 - 50 * H, to_ms: T0 - 40 * H }
    const placed = placePlans([early, plan], hours(30), Infinity)
    expect(placed).toHaveLength(1)
    expect(placed[0].steps).toEqual([{ time: (T0 + 10 * H) / 1000, price: 100 }, { time: (T0 + 12 * H) / 1000, price: 98 }])
  })

  it('places the plans in one pass exactly as planning and then placing them does', () => {
    const p = mainPayload()
    expect(placePlans(levelPlans(p, cfg), hours(30), Infinity).length).toBeGreaterThan(1)
    for (const [candles, limit] of [[hours(30), Infinity], [hours(30), T0 + 20 * H], [hours(0), Infinity]] as const) {
      expect(planRecords(finish(placedLevelPlansWork(p, cfg, candles, limit)))).toEqual(placePlans(levelPlans(p, cfg), candles, limit))
    }
  })

  it('takes the fee into the take level only from break-even', () => {
    const p = mainPayload()
    expect(entryFeeRate(p)).toBeGreaterThan(0)
    expect(takeMultiplier(p, cfg)).toBeCloseTo(1.01, 12)
    expect(takeMultiplier(p, { ...cfg, exit_base: 'breakeven' })).toBeGreaterThan(1.01)
    const free = mainPayload({ trades: [trade(1, { qty: 0 })], open_at_end: null })
    expect(takeMultiplier(free, { ...cfg, exit_base: 'breakeven' })).toBe(takeMultiplier(free, cfg))
  })

  it('draws each trade its own liquidation level and nothing between trades', () => {
    const lines = liquidationLines(mainPayload())
    // the second trade carries no liquidation price, so it has no line
    expect(lines.map((l) => l.points.length)).toEqual([3, 1, 2])
    const pts = liquidationPoints(lines.slice(0, 2), hours(240), Infinity, 'red')
    // trade 1: entry and two adds, then a transparent close at its exit carrying trade 2's level
    expect(pts.map((p) => p.value)).toEqual([60, 62, 64, 70, 70, 70])
    expect(pts[3].color).toBe(TRANSPARENT)
    expect(pts.at(-1)?.color).toBe(TRANSPARENT)
  })

  // Whether the toggle shows is answered without building the lines; it must agree with them.
  it.each([
    ['the main run', () => mainPayload()],
    ['no trade priced, an add priced', () => mainPayload({ trades: mainPayload().trades.map((tr) => ({ ...tr, liq_at_entry: null })), open_at_end: null })],
    ['only adds of no trade priced', () => mainPayload({ trades: mainPayload().trades.map((tr) => ({ ...tr, liq_at_entry: null })), open_at_end: null, grid_adds: [{ ts_ms: T0, price: 97, qty: 1, trade_idx: 99, liq_after: 50 }] })],
    ['only the open position priced at its end', () => mainPayload({ trades: [], grid_adds: [], open_at_end: { ...mainPayload().open_at_end!, liq_at_entry: null } })],
    ['nothing priced', () => mainPayload({ trades: [], grid_adds: [], open_at_end: null })],
    ['the second strategy', () => kestravelPayload()],
  ])('knows whether there are liquidation lines: %s', (_, make) => {
    const p = make()
    expect(hasLiquidationLines(p)).toBe(liquidationLines(p).length > 0)
  })

  it('drops every fill of a cycle that began after the limit', () => {
    const fills = FillColumns.of(zorvanFills(mainPayload()))
    const limit = T0 + 50 * H
    const kept = trimCycles(fills, limit).records()
    expect(new Set(kept.map((f) => f.cycle_id))).toEqual(new Set([1, 2]))
    expect(kept).toEqual(fills.records().filter((f) => f.cycle_id !== 3))
    expect(trimCycles(fills, Infinity)).toBe(fills)
  })
})

describe('the second strategy on the chart', () => {
  it('makes one cycle of two targets and the flip, and none of the open position', () => {
    const ks = kestravelPayload().kestravel!
    const fills = kestravelFills(ks)
    const entries = fills.filter((f) => f.kind === 'entry')
    expect(entries.map((f) => f.qty)).toEqual([40, 40])
    // the third position is the open one: its closed target part forms no cycle
    expect(new Set(fills.map((f) => f.cycle_id))).toEqual(new Set([1, 2]))
  })

  it('merges the parts of one position into one lane with the summed result and the last exit', () => {
    const lanes = tradeLanes(kestravelPayload())
    expect(lanes).toHaveLength(3)
    expect(lanes[0].pnl).toBeCloseTo(4, 9)
    expect(lanes[0].exit_ms).toBe(T0 + 30 * H)
    expect(lanes[0].adds).toBeNull()
  })

  it('spans a position from its entry to its last close, the open one to its end', () => {
    const spans = kestravelSpans(kestravelPayload().kestravel!)
    expect(spans.map((s) => [s.side, s.liq])).toEqual([
      ['long', 1.4],
      ['short', 3.9],
      ['long', null],
    ])
    expect(spans[2].to_ms).toBe(T0 + 10 * 24 * H - H)
  })
})

describe('the lane strip', () => {
  it('gives a candle to the larger of two trades entering on it, a loss in red', () => {
    const lanes = [
      { entry_ms: T0 + 2 * H, exit_ms: T0 + 3 * H, entry_price: 1, exit_price: 1, pnl: 1, adds: 0, idx: 1 },
      { entry_ms: T0 + 2 * H + 60_000, exit_ms: T0 + 5 * H, entry_price: 1, exit_price: 1, pnl: -3, adds: 2, idx: 2 },
      { entry_ms: T0 - 5 * H, exit_ms: T0 + H, entry_price: 1, exit_price: 1, pnl: 2, adds: 1, idx: 3 },
    ]
    const l = laneLayout(lanes, hours(10), H, Infinity)
    expect(l.bars).toHaveLength(1)
    expect(l.byBar.get(T0 + 2 * H)?.tr.idx).toBe(2)
    expect(l.bars[0].value).toBe(1)
    expect(l.maxAdds).toBe(2)
    // the trade entered before the first candle is hoverable but has no bar
    expect(l.entries.map((e) => e.tr.idx)).toEqual([1, 2, 3])
  })
})

describe('grid rungs far left of the pane', () => {
  it.each([
    [5, 5],
    [-12, -12],
    [-13, -7],
    [-30, -12],
    [-31, -7],
  ])('a rung starting at %d is drawn from %d', (xf, start) => {
    expect(rungStart(xf)).toBe(start)
    expect((start - xf) % 6).toBe(0)
  })
})

describe('the lane strip on a pane', () => {
  // A time scale of 100 candles a minute apart (times in seconds of today's size), 4 px each, on
  // a pane 200 px wide, its view starting at the given logical position.
  const t0 = T0 / 1000
  const spacing = 4
  const x = (from: number, i: number) => (i - from) * spacing
  function paintedBars(from: number): number[] {
    const scale = {
      getVisibleLogicalRange: () => ({ from, to: from + 200 / spacing }),
      logicalToCoordinate: (i: number) => x(from, i),
      timeToCoordinate: (t: number) => x(from, (t - t0) / 60),
    }
    const lanes = new TradeLanes(0.8)
    lanes.attached({ chart: { timeScale: () => scale }, series: {}, requestUpdate: () => {} } as unknown as Parameters<TradeLanes['attached']>[0])
    const candles = Array.from({ length: 100 }, (_, i) => ({ time: t0 + i * 60 }))
    lanes.setBars(candles)
    lanes.set(candles.map((c) => ({ time: c.time, value: 1, color: 'red' })))
    const xs: number[] = []
    const ctx = { save() {}, restore() {}, fillRect: (left: number, _y: number, w: number) => w < 200 && xs.push(left), fillStyle: '' }
    const target = { useMediaCoordinateSpace: (f: (s: unknown) => void) => f({ context: ctx, mediaSize: { width: 200, height: 100 } }) }
    ;(lanes as unknown as { paint: (t: unknown) => void }).paint(target)
    return xs
  }
  it.each([0, 20, 50, 49.5, 75, -10, -60, 120])('a view from %d draws every bar that reaches into the pane, the edge ones too', (from) => {
    // a bar is 2.4 px wide here
    const reaching = Array.from({ length: 100 }, (_, i) => x(from, i)).filter((v) => v >= -2.4 && v <= 202.4)
    expect(paintedBars(from)).toEqual(reaching.map((v) => Math.round(v - 1.2)))
  })
})
