import { describe, it, expect, beforeEach } from 'vitest'
import { chooseLocale } from '../i18n'
import { configRows, presetFromConfig } from './coinSettings'

beforeEach(() => chooseLocale('ru', false))
const base = { symbol: 'BTCUSDT', interval: '5', margin: 100, leverage: 2, exit_mode: 'fixed', tp_pct: 1, exit_base: 'average', orders: 5, coverage_pct: 10, multiplier_pct: 0, grid_shape: 'power', power_coef: 1.2 }
const rows = (cfg: object) => configRows(cfg as never).map((r) => [r.label, r.value, r.chip ?? ''])

describe('configuration rows', () => {
  it('a legacy RSI entry and the threshold that means none', () => {
    expect(rows({ ...base, rsi_period: 14, rsi_entry: 30 })[1]).toEqual(['RSI', 'период 14, вход при < 30', ''])
    expect(rows({ ...base, rsi_period: 14, rsi_entry: 100 })[1]).toEqual(['RSI', 'период 14, без порога', ''])
  })

  it('a DUMP window in the value, no chip; an own timeframe of another kind as a chip', () => {
    const entry = [
      { kind: 'rsi', tf: '5', period: 14, entry_below: 30 },
      { kind: 'rsi', tf: '15', period: 7, entry_below: 25 },
      { kind: 'dump', tf: '60', drop_pct: 3 },
    ]
    expect(rows({ ...base, entry }).slice(1, 4)).toEqual([
      ['RSI', 'период 14, вход при < 30', ''],
      ['RSI', 'период 7, вход при < 25', '15м'],
      ['DUMP', 'падение на 3% и больше за 1ч', ''],
    ])
  })

  it('the exit, the grid shape and no filters', () => {
    const r = rows({ ...base, exit_mode: 'trailing', trail_activation_pct: 1.2, trail_distance_pct: 1.2 })
    expect(r.map((x) => x[1])).toEqual(['нет', 'без фильтров — сетка циклами', 'трейлинг 1.2%', 'От средней цены', '5', '10%', '0%', '1.2'])
  })

  it('a second-strategy configuration without parameters lists the strategy and the exit', () => {
    expect(rows({ symbol: 'X', interval: '5', margin: 1, leverage: 1, strategy: 'kestravel' })).toEqual([
      ['Стратегия', 'VOKLA Kestravel', ''],
      ['Выход', 'встречный сигнал или стоп', ''],
    ])
  })
})

describe('start presets', () => {
  it('copies the configuration, turns the entry into filters and the second strategy into form fields', () => {
    const cfg = { ...base, strategy: 'kestravel', entry: { rsi: { period: 10, entry_below: 20 } }, rsi_period: 10, rsi_entry: 20, adx_period: 14, adx_threshold: 25, kestravel: { sma_period: 150, band_pct: 0.5, sides: 'both', stop_pct: 4, targets: [{ price_pct: 1, size_pct: 50 }] } }
    const p = presetFromConfig(cfg, 'spot:ETHUSDT')
    expect(p).toMatchObject({ symbol: 'spot:ETHUSDT', strategy: 'kestravel', margin: 100, adx_period: 14, ks_sma_period: 150, ks_candles: 'japanese', ks_line_type: 'sma', ks_first_entry: 'flip_only' })
    expect(['entry', 'kestravel', 'rsi_period', 'rsi_entry'].filter((k) => k in p)).toEqual([])
    expect((p.filters as Array<{ kind: string }>).map((f) => f.kind)).toEqual(['rsi'])
    expect(p.ks_targets).not.toBe(cfg.kestravel.targets)
    expect(presetFromConfig({ ...base }, 'X').strategy).toBe('zorvan')
  })
})
