import { describe, it, expect } from 'vitest'
import { ref } from 'vue'
import { useCandleWindow, type CandleRun } from './candleWindow'
import { HEIKIN_ASHI_WARMUP_BARS } from './windows'
import type { ReportPayload } from './payload'
import { pricePrecision } from './pricePrecision'
import { priceDecimals } from './journalModel'

describe('report candle window', () => {
  it.each([
    ['hma', 100.7, 'japanese', 109],
    ['hma', 99.5, 'japanese', 107],
    ['sma', 20.9, 'japanese', 20],
    ['sma', 20.9, 'heikin_ashi', 20 + HEIKIN_ASHI_WARMUP_BARS],
  ])('a %s line of period %d on %s candles warms up over whole bars, as the chart counts them', (line, period, candles, bars) => {
    const report = ref({ interval: '60', from_ms: 0, to_ms: 86_400_000 } as unknown as ReportPayload)
    const run = ref<CandleRun>({ strategy: 'kestravel', form: { ks_sma_period: period, ks_line_type: line, ks_candles: candles } })
    const win = useCandleWindow(report, run)
    win.displayTf.value = '60'
    expect(win.warmBars.value).toBe(bars)
  })
})

describe('report prices', () => {
  it.each([
    [65_000, 2],
    [100, 2],
    [42, 4],
    [1, 4],
    [0.0123, 5],
    [0.01, 5],
    [0.005, 7],
  ])('a price of %d is written with %d decimals, in the chart and the journal alike', (price, decimals) => {
    expect(pricePrecision(price)).toBe(decimals)
    const report = { kestravel: null, trades: [{ first_price: price }], open_at_end: null } as unknown as ReportPayload
    expect(priceDecimals(report)).toBe(decimals)
  })
})
