import { describe, it, expect } from 'vitest'
import { equityAt, equityLayout, equitySeries, niceTicks, stepPath } from './equityModel'
import { monthlyIncome } from './tradeModel'
import { mainPayload, metricsRow, trade } from './testing/payloads'

describe('monthly income', () => {
  it('splits a window from 20 March to 10 May into two partial months around a whole one', () => {
    const p = mainPayload({
      first_bar_ms: Date.UTC(2025, 2, 20),
      last_bar_ms: Date.UTC(2025, 4, 10, 12),
      trades: [trade(1, { exit_ts_ms: Date.UTC(2025, 2, 25), net_pnl: 50 }), trade(2, { exit_ts_ms: Date.UTC(2025, 4, 2), net_pnl: -20 })],
    })
    const months = monthlyIncome(p)
    expect(months.map((m) => [m.days, m.partial, m.closes, m.pnl])).toEqual([
      [12, true, 1, 50],
      [30, false, 0, 0],
      [10, true, 1, -20],
    ])
    expect(months[0].pct).toBeCloseTo(5, 9)
  })
  it('gives no months without a starting capital', () => {
    const p = mainPayload()
    p.summary.row = metricsRow({ final_equity: 100, net_profit: 100 })
    expect(monthlyIncome(p)).toEqual([])
  })
})

describe('equity curve', () => {
  it('starts at the starting capital and merges points of one time', () => {
    const p = mainPayload({ equity: [{ ts_ms: 5, equity: 1 }, { ts_ms: 5, equity: 2 }] })
    p.first_bar_ms = 0
    const s = equitySeries(p)
    expect([Array.from(s.t), Array.from(s.v)]).toEqual([[0, 5], [1000, 2]])
    const curve = { t: Float64Array.from([0, 10, 20]), v: Float64Array.from([1, 2, 3]) }
    expect(equityAt(curve, 15)).toBe(2)
    expect(equityAt(curve, -5)).toBe(1)
  })
  it('keeps the spikes of many points in one pixel column', () => {
    const pts = { t: Float64Array.from([0, 1, 2, 3]), v: Float64Array.from([10, 50, 5, 20]) }
    const path = stepPath(pts, 0, 0, (v) => v)
    expect(path).toMatch(/^M0\.0 10\.0H0(V50\.0V5\.0|V5\.0V50\.0)V20\.0$/)
  })
  it('leads a dashed tail to the open trade and still scales a flat curve', () => {
    const p = mainPayload()
    const l = equityLayout(p, null, 800)!
    expect(l.tail!.value).toBeCloseTo(p.equity.at(-1)!.equity + 0.75, 9)
    expect(l.line.endsWith(`H${l.x(p.equity.at(-1)!.ts_ms).toFixed(1)}`)).toBe(true)
    const flat = mainPayload({ equity: [], open_at_end: null })
    flat.summary.row = metricsRow({ net_profit: 0, final_equity: 1000 })
    const f = equityLayout(flat, null, 800)!
    expect(Number.isFinite(f.base)).toBe(true)
    expect(equityLayout(p, null, 150)).toBeNull()
  })
  it('chooses round tick steps', () => {
    expect(niceTicks(0, 100, 2)).toEqual([0, 50, 100])
    expect(niceTicks(993, 1131, 2)).toEqual([1000, 1100])
    expect(niceTicks(5, 5, 2)).toEqual([5])
  })
})

