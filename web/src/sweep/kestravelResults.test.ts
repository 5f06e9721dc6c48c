import { describe, it, expect } from 'vitest'
import { t } from '../i18n'
import { formatDate } from '../format/numbers'
import { sweepJob } from './testJobs'
import {
  kestravelCell,
  kestravelEntryKey,
  kestravelFacts,
  kestravelLabCombo,
  kestravelLabKey,
  kestravelNotices,
  kestravelRowsQuery,
  minTradesValue,
  targetSetText,
} from './kestravelResults'

const SETS = [[], [{ price_pct: 1.5, size_pct: 50 }, { price_pct: 3, size_pct: 50 }]]
const ROW = {
  sma_period: 200,
  band_pct: 0.5,
  stop_pct: 10,
  sides: 'both',
  candle_type: 'heikin_ashi',
  target_set: 1,
  net_profit: 12,
  total_return_pct: -1.234,
  closed_trades: 40,
  win_rate_pct: 55.4,
  max_drawdown_pct: 7.25,
  profit_factor: 1.5,
  oos_return_pct: -0.44,
  oos_liquidated: true,
  liquidated: false,
  min_liq_dist_pct: 33.33,
  margin_skips: null,
  lot_skips: 2,
  targets_cut: null,
}
const kjob = (params: Record<string, unknown>, extra: Record<string, unknown> = {}) =>
  sweepJob(3, { kind: 'sweep_kestravel', ...extra }, { symbol: 'SOLUSDT', interval: '60', from_ms: 0, to_ms: 90 * 86_400_000, margin: 100, leverage: 1, oos_pct: 0, ...params })

describe('second-strategy result rows', () => {
  it('writes targets, signs and the lot pair the way the table shows them', () => {
    expect(targetSetText(1, SETS)).toBe('+1.5/50% +3/50%')
    expect(targetSetText(7, SETS)).toBe(t('ks.res.no_targets'))
    const cell = (id: string, row: Record<string, unknown> = ROW) => kestravelCell(id, row, SETS)
    expect(cell('return')).toEqual({ text: '-1.23%', tone: 'down' })
    expect(cell('oos')).toEqual({ text: `\u22120.4% · ${t('sweep.results.liq_short')}`, tone: 'down' })
    expect(cell('lot').text).toBe('2 / 0')
    expect(cell('margin').text).toBe('—')
    expect(cell('line').text).toBe('SMA')
    expect(cell('band').text).toBe('±0.5%')
    expect(cell('candles').text).toBe('HA')
    const liqMs = Date.UTC(2025, 2, 4)
    const date = formatDate(liqMs, { day: '2-digit', month: '2-digit', year: '2-digit', timeZone: 'UTC' })
    expect(cell('liq', { ...ROW, liquidated: true, liq_ts_ms: liqMs }).text).toBe(t('sweep.results.liq_on', { date }))
    expect(cell('liq').text).toBe('33.3%')
  })

  it('sends the minimum trades as a whole number floor of 0, and raw text for the command to refuse', () => {
    const q = (min: unknown) => kestravelRowsQuery({ sort: 'profit', desc: true, offset: 0, onlyProfitable: false, minTrades: min })
    expect(q(0)).toEqual({ sort: 'profit', desc: true, offset: 0, limit: 50, only_profitable: false, only_passed: false, min_trades: 0 })
    expect(q(-5).min_trades).toBe(0)
    expect(q(3).min_trades).toBe(3)
    expect([minTradesValue(''), minTradesValue('2.5'), minTradesValue('x')]).toEqual([0, 2.5, 'x'])
  })

  it.each([
    ['holdout and liquidation', { oos_pct: 20, row_rules: 0, leverage: 3 }, [t('ks.res.old_holdout'), t('sweep.results.no_liq_rules')]],
    ['margin rules missing', { row_rules: 2 }, [t('sweep.results.no_margin_rules')]],
    ['lot rules missing', { row_rules: 3 }, [t('sweep.results.no_lot_rules')]],
    ['lot fallback', { lot_fallback: true }, [t('sweep.results.lot_fallback')]],
    ['current rules', {}, []],
  ])('notices: %s', (_name, params, expected) => {
    const job = kjob(params)
    expect(kestravelNotices(job, [job])).toEqual(expected)
  })

  it('takes the notices from the job itself, whatever else the list holds', () => {
    const job = kjob({})
    // A grid calculation's parameters carry no row rules: they are not this sweep's.
    const calc = sweepJob(9, { kind: 'calc' }, { row_rules: undefined, max_orders: 12 })
    const older = kjob({ row_rules: 3 }, { id: 2 })
    expect(kestravelNotices(job, [calc, older, job])).toEqual([])
    expect(kestravelNotices(older, [calc, older, job])).toEqual([t('sweep.results.no_lot_rules')])
    expect(kestravelNotices(kjob({ row_rules: 2 }), [calc])).toEqual([])
  })

  it('saves a row with its own targets and finds it again among the lab entries', () => {
    const facts = kestravelFacts(kjob({}, { insample_to_ms: 80 * 86_400_000, data_from_ms: 0 }))!
    expect([facts.days, facts.margin]).toEqual([80, 100])
    const combo = kestravelLabCombo(ROW, SETS, facts) as Record<string, any>
    expect([combo.strategy_id, combo.timeframe, combo.params.ks_targets, combo.report.window]).toEqual(['kestravel', '60m', SETS[1], { from_ms: 0, to_ms: 80 * 86_400_000 }])
    const entry = { strategy_id: 'kestravel', candle_type: 'HA', params: { ...combo.params, ks_sides: undefined } }
    expect(kestravelEntryKey(entry)).toBe(kestravelLabKey({ ...ROW, first_entry: 'any_signal' }, SETS))
    const beyond = kestravelLabCombo({ ...ROW, target_set: 9 }, SETS, facts) as Record<string, any>
    expect(beyond.params.ks_targets).toEqual([])
  })
})
