import { describe, it, expect } from 'vitest'
import { buildShareSnapshot, exitKind, shareInterval, thinPoints, toSeconds } from './snapshot'
import { candlePage, mainPayload, metricsRow, trade } from '../report/testing/payloads'

const DAY = 86_400_000
const span = (interval: string, days: number) => ({ interval, first_bar_ms: 0, last_bar_ms: days * DAY - (interval === 'D' ? DAY : 60_000) })

describe('share snapshot', () => {
  it.each([
    ['5', 180, '60'],
    ['1', 4, '1'],
    ['240', 3 * 365, 'D'],
    ['3', 30, '15'],
    ['7', 10, '7'],
  ])('a %s report over %s days is shared at %s', (tf, days, want) => {
    expect(shareInterval(span(tf, days))).toBe(want)
  })
  it('thins the equity curve keeping the first and the last point', () => {
    const seq = (n: number) => Array.from({ length: n }, (_, i) => i)
    const a = thinPoints(seq(1000), 500)
    expect([a.length, a.at(-1)]).toEqual([334, 999])
    const b = thinPoints(seq(1001), 500)
    expect([b.length, b.at(-1)]).toEqual([335, 1000])
    expect(thinPoints(seq(500), 500)).toHaveLength(500)
  })
  it('carries the last 3000 trades and only the grid fills from the first of them on', () => {
    const trades = Array.from({ length: 3500 }, (_, i) => trade(i + 1, { exit_reason: i % 2 ? 'trail_at_close' : 'tp_at_close', orders_filled: i === 3499 ? 5 : 1 }))
    const p = mainPayload({
      trades,
      grid_adds: [
        { ts_ms: 1000, price: 1, qty: 1, trade_idx: 10 },
        { ts_ms: 2999, price: 1, qty: 1, trade_idx: 501 },
        { ts_ms: 4000, price: 1, qty: 1, trade_idx: 4 + 3500 },
      ],
    })
    p.summary.row = metricsRow({ max_trade_days: undefined })
    const s = buildShareSnapshot(p, candlePage(999, 3_600_999), '60')
    expect(s.trades).toHaveLength(3000)
    expect(s.trades[0][0]).toBe(toSeconds(trades[500].entry_ts_ms))
    expect(s.adds).toEqual([2, 4])
    expect(s.trades.at(-1)![5]).toBe(4)
    expect(s.trades.at(-1)![6]).toBe(1)
    expect(s.trades.at(-2)![6]).toBe(0)
    expect(s.open).toEqual([toSeconds(p.open_at_end!.entry_ts_ms), 100, 1, 0.75])
    expect(s.summary.max_trade_days).toBe(0)
    expect(s.candles.t[0]).toBe(Math.floor(3_600_000 / 1000))
    expect(buildShareSnapshot(mainPayload({ open_at_end: null }), candlePage(0, 0), '60').open).toBeNull()
  })
  it.each([
    ['trail_at_close', 1],
    ['trail', 1],
    ['tp_at_close', 0],
    ['liquidation', 2],
  ])('exit %s is kind %s', (reason, kind) => expect(exitKind(reason)).toBe(kind))
  it('writes a time 999 ms past a second as that second', () => expect(toSeconds(5999)).toBe(5))
})
