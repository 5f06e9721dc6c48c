import { describe, it, expect } from 'vitest'
import { kestravelTargets, labEntryMatchesCoin, numbersClose, runningIds, symbolsMatch, type MatchEntry } from './labMatch'

describe('symbols', () => {
  it.each([
    ['BTCUSDT', 'BTCUSDT', true],
    [' btcusdt', 'BTCUSDT ', true],
    ['BTCUSDT', 'BTC', true],
    ['BTC', 'BTCUSDT', false],
    ['XAUUSDT', 'xyz:GOLD', true],
    ['XAUUSDT', 'XYZ:gold', true],
    ['GOLDUSDT', 'abc:GOLD', false],
    ['spot:BTCUSDT', 'spot:BTCUSDT', true],
    ['spot:BTCUSDT', 'SPOT:btc', true],
    ['spot:BTCUSDT', 'BTCUSDT', false],
    ['BTCUSDT', 'spot:BTCUSDT', false],
  ])('%s against the coin %s → %s', (lab, coin, want) => expect(symbolsMatch(lab, coin)).toBe(want))
})

describe('numbers and targets', () => {
  it.each([
    [1.2, 1.2 + 1e-10, true],
    [1e6, 1e6 * (1 + 5e-10), true],
    [1.2, 1.201, false],
    ['1.5', 1.5, true],
    [undefined, 0, false],
    [NaN, NaN, false],
    ['', 0, false],
  ])('%s ≈ %s → %s', (a, b, want) => expect(numbersClose(a, b)).toBe(want))
  it('keeps only targets with both numbers, in order', () => {
    expect(kestravelTargets({ ks_targets: [{ price_pct: '2', size_pct: 50 }, null, { price_pct: 3 }, { price_pct: 4, size_pct: 50 }] })).toEqual([
      { price_pct: 2, size_pct: 50 },
      { price_pct: 4, size_pct: 50 },
    ])
    expect(kestravelTargets({ ks_targets: 'x' })).toEqual([])
  })
})

const zParams = { dca_budget_usdt: 500, dca_tp_pct: 1.2, dca_orders: 5, dca_coverage_pct: 12, dca_power_coef: 1.2, rsi_period: 14, rsi_entry: 30 }
const zConfig = { interval: '15', orders: 5, coverage_pct: 12, multiplier_pct: 0, tp_pct: 1.2, power_coef: 1.2, rsi_period: 14, rsi_entry: 30, budget_usdt: 99, leverage: 7 }
const zEntry = (params: Record<string, unknown> = zParams, extra: Partial<MatchEntry> = {}): MatchEntry => ({ symbol: 'BTCUSDT', strategy: 'zorvan', candles: 'japanese', timeframe: '15m', params, ...extra })
const coin = (config: Record<string, unknown>, symbol = 'BTC') => ({ symbol, config })

describe('main strategy', () => {
  const offset = { ...zParams, dca_power_coef: undefined }
  delete offset.dca_power_coef
  it.each([
    ['the same configuration, margin and leverage aside', zEntry(), zConfig, true],
    ['a 15m entry on a 15 coin only', zEntry(zParams, { timeframe: '5m' }), zConfig, false],
    ['a timeframe outside the nine', zEntry(zParams, { timeframe: '7m' }), { ...zConfig, interval: '7' }, false],
    ['"D" against "D"', zEntry(zParams, { timeframe: 'D' }), { ...zConfig, interval: 'D' }, true],
    ['an empty record never', zEntry({}), zConfig, false],
    ['another strategy on the coin', zEntry(), { ...zConfig, strategy: 'kestravel' }, false],
    ['a take 0.001 off', zEntry({ ...zParams, dca_tp_pct: 1.201 }), zConfig, false],
    ['a take off by a relative 1e-10', zEntry({ ...zParams, dca_tp_pct: 1.2 * (1 + 1e-10) }), zConfig, true],
    ['another entry filter', zEntry({ ...zParams, rsi_entry: 25 }), zConfig, false],
    ['a filter only the coin has', zEntry({ ...zParams, rsi_period: undefined }), zConfig, false],
    ['the coin\'s filter in its entry list', zEntry(), { ...zConfig, rsi_period: 0, entry: [{ kind: 'rsi', period: 14, entry_below: 30 }] }, true],
    ['trailing against a fixed take', zEntry({ ...zParams, dca_exit_mode: 'trailing', dca_trail_activation_pct: 1, dca_trail_distance_pct: 0.5 }), zConfig, false],
    ['the same trail', zEntry({ ...zParams, dca_exit_mode: 'trailing', dca_trail_activation_pct: 1, dca_trail_distance_pct: 0.5 }), { ...zConfig, exit_mode: 'trailing', trail_activation_pct: 1, trail_distance_pct: 0.5 }, true],
    ['a trail of another distance', zEntry({ ...zParams, dca_exit_mode: 'trailing', dca_trail_activation_pct: 1, dca_trail_distance_pct: 0.4 }), { ...zConfig, exit_mode: 'trailing', trail_activation_pct: 1, trail_distance_pct: 0.5 }, false],
    ['breakeven against the average', zEntry({ ...zParams, dca_exit_base: 'breakeven' }), zConfig, false],
    ['breakeven on both', zEntry({ ...zParams, dca_exit_base: 'breakeven' }), { ...zConfig, exit_base: 'breakeven' }, true],
    ['no multiplier against 10', zEntry(), { ...zConfig, multiplier_pct: 10 }, false],
    ['no log coefficient against 1, offset shape read from power_coef 0', zEntry(offset), { ...zConfig, power_coef: 0, log_coef: 1 }, true],
    ['no log coefficient against 1.5', zEntry(offset), { ...zConfig, power_coef: 0, log_coef: 1.5 }, false],
    ['power against a coin that says offset', zEntry(), { ...zConfig, grid_shape: 'offset', log_coef: 1 }, false],
    ['a zero power coefficient is the offset shape', zEntry({ ...offset, dca_power_coef: 0 }), { ...zConfig, power_coef: 0, log_coef: 1 }, true],
    ['no order count', zEntry({ ...zParams, dca_orders: undefined }), zConfig, false],
  ])('%s', (_name, entry, config, want) => expect(labEntryMatchesCoin(entry, coin(config))).toBe(want))
})

const kParams = { ks_margin: 100, sma_period: 50, band_pct: 0.7, stop_pct: 3, ks_targets: [{ price_pct: 2, size_pct: 50 }, { price_pct: 4, size_pct: 50 }] }
const kBlock = { sma_period: 50, band_pct: 0.7, stop_pct: 3, sides: 'both', targets: [{ price_pct: 2, size_pct: 50 }, { price_pct: 4, size_pct: 50 }] }
const kEntry = (params: Record<string, unknown> = kParams, candles: MatchEntry['candles'] = 'japanese'): MatchEntry => ({ symbol: 'SOLUSDT', strategy: 'kestravel', candles, timeframe: '60m', params })
const kCoin = (block: Record<string, unknown> | undefined) => coin({ interval: '60', strategy: 'kestravel', kestravel: block }, 'SOLUSDT')

describe('second strategy', () => {
  it.each([
    ['the same configuration', kEntry(), kBlock, true],
    ['no block on the coin', kEntry(), undefined, false],
    ['no first-entry mode matches flip_only', kEntry(), { ...kBlock, first_entry: 'flip_only' }, true],
    ['no first-entry mode matches any', kEntry(), { ...kBlock, first_entry: 'any' }, true],
    ['a first-entry mode must agree', kEntry({ ...kParams, ks_first_entry: 'any' }), kBlock, false],
    ['targets in another order', kEntry({ ...kParams, ks_targets: [{ price_pct: 4, size_pct: 50 }, { price_pct: 2, size_pct: 50 }] }), kBlock, false],
    ['one target fewer', kEntry({ ...kParams, ks_targets: [{ price_pct: 2, size_pct: 50 }] }), kBlock, false],
    ['Heikin-Ashi against japanese', kEntry(kParams, 'heikin_ashi'), kBlock, false],
    ['Heikin-Ashi on both', kEntry(kParams, 'heikin_ashi'), { ...kBlock, candle_type: 'heikin_ashi' }, true],
    ['sides', kEntry({ ...kParams, ks_sides: 'long_only' }), kBlock, false],
    ['line type', kEntry({ ...kParams, ks_line_type: 'ema' }), kBlock, false],
    ['band', kEntry({ ...kParams, band_pct: 0.8 }), kBlock, false],
  ])('%s', (_name, entry, block, want) => expect(labEntryMatchesCoin(entry, kCoin(block))).toBe(want))
  it('a main-strategy entry never matches a second-strategy coin', () => {
    expect(labEntryMatchesCoin({ ...kEntry(), strategy: 'zorvan' }, kCoin(kBlock))).toBe(false)
  })
})

describe('running set', () => {
  it('holds the ids some coin trades, none without coins', () => {
    const entries = [
      { id: 1, ...zEntry() },
      { id: 2, ...zEntry(zParams, { symbol: 'ETHUSDT' }) },
      { id: 3, ...kEntry() },
    ]
    expect([...runningIds(entries, [coin(zConfig), kCoin(kBlock)])]).toEqual([1, 3])
    expect(runningIds(entries, []).size).toBe(0)
  })
})
