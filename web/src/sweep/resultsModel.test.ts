import { describe, it, expect } from 'vitest'
import { chooseLocale, t } from '../i18n'
import { displayColumns, entryColumns, jobFacts, jobParams, labComboKey, resultColumns, rulesNotice, rowLabKey, sweepRowLabParams } from './resultsModel'
import { jobDetail, jobName, parseParams, settingsRows, statusChip } from './jobTexts'
import { sweepJob, sweepRow } from './testJobs'

chooseLocale('en', false)
const DAY = 86_400_000

describe('result cells', () => {
  const job = sweepJob(1, { from_ms: 0, to_ms: 61 * DAY }, { from_ms: 0, to_ms: 61 * DAY })
  const params = jobParams(job)
  const cols = resultColumns(params, jobFacts(job, params, null), false)
  const cell = (key: string, over: Parameters<typeof sweepRow>[0]) => cols.find((c) => c.key === key)!.cell(sweepRow(over))

  it.each<[string, Parameters<typeof sweepRow>[0], string]>([
    ['open_trade_days', { open_trade_days: 0 }, '—'],
    ['open_trade_pnl_pct', { open_trade_pnl_pct: 0 }, '0'],
    ['open_trade_pnl_pct', { open_trade_pnl_pct: -2.34 }, '\u22122.3%'],
    ['margin_skips', { margin_skips: 3, grid_cut: null }, '3 / 0'],
    ['margin_skips', { margin_skips: 0, grid_cut: 0 }, '0'],
    ['margin_skips', { margin_skips: null }, '—'],
    ['total_return_pct', { total_return_pct: 12.34 }, '12.3%'],
    ['net_profit', { total_return_pct: 12.34 }, '≈6.1%'],
    ['log_coef', { power_coef: 1.5 }, '^1.5'],
    ['min_liq_dist_pct', { liquidated: true, liq_ts_ms: Date.UTC(2025, 1, 3) }, t('sweep.results.liq_on', { date: '03 Feb 2025' })],
    ['min_liq_dist_pct', { liquidated: true, liq_ts_ms: null }, t('sweep.results.liq_on', { date: '' })],
  ])('%s of %o', (key, over, text) => {
    expect(cell(key, over)).toBe(text)
  })

  it('pins the two return columns first on the phone', () => {
    expect(displayColumns(cols, true).slice(0, 2).map((c) => [c.key, c.pin])).toEqual([['net_profit', 0], ['total_return_pct', 1]])
  })

  it('gives a per-instance sweep sort keys by instance', () => {
    const two = jobParams(sweepJob(2, {}, { axes: { entry: [{ kind: 'rsi', period: { min: 10, max: 20, step: 5 }, entry: { min: 30, max: 30, step: 1 } }, { kind: 'rsi', tfs: [null, '60'], period: { min: 14, max: 14, step: 1 }, entry: { min: 25, max: 25, step: 1 } }] } }))
    expect(entryColumns(two, '15').map((c) => c.key)).toEqual(['e1_p1', 'e1_p2', 'e2_tf', 'e2_p1', 'e2_p2'])
    const row = sweepRow({ entry: [{ kind: 'rsi', period: 15, entry_below: 30 }, { kind: 'rsi', tf: '60', period: 14, entry_below: 25 }] })
    expect(entryColumns(two, '15').map((c) => c.cell(row))).toEqual(['15', '30', t('tf.60'), '14', '25'])
  })
})

describe('rules notices', () => {
  it.each<[Record<string, unknown>, string]>([
    [{ row_rules: undefined }, 'sweep.results.old_rules'],
    [{ row_rules: 2, leverage: 1 }, 'sweep.results.no_margin_rules'],
    [{ row_rules: 2, leverage: 3 }, 'sweep.results.no_liq_rules'],
    [{ row_rules: 4, reinvest: true }, 'sweep.results.old_reinvest_rules'],
    [{ row_rules: 5 }, 'sweep.results.no_lot_rules'],
    [{ row_rules: 6, lot_fallback: true }, 'sweep.results.lot_fallback'],
    [{ row_rules: 6 }, ''],
  ])('%o', (p, key) => {
    const job = sweepJob(1, {}, p)
    const params = jobParams(job)
    expect(rulesNotice(params, jobFacts(job, params, null))).toBe(key ? t(key) : '')
  })
})

describe('lab key', () => {
  it('matches a saved entry of the same configuration', () => {
    const row = sweepRow({ entry: [{ kind: 'rsi', period: 14, entry_below: 30 }] })
    const params = sweepRowLabParams(row, '15', 1000)
    expect(labComboKey(JSON.parse(JSON.stringify(params)), '15')).toBe(rowLabKey(row, '15', 1000))
    expect(labComboKey({ ...params, dca_orders: 11 }, '15')).not.toBe(rowLabKey(row, '15', 1000))
  })
})

describe('job cards', () => {
  it('names a job with unreadable parameters by its number and offers no settings', () => {
    const job = sweepJob(7, { params_json: '{oops' })
    expect([jobName(job, parseParams(job)), settingsRows(job)]).toEqual([t('sweep.job_no', { id: 7 }), null])
  })

  it.each([
    ['running', 41.6, 'running 42%'],
    ['interrupted', 0, 'interrupted'],
    ['weird', 0, 'weird'],
  ])('status %s', (status, progress, text) => {
    expect(statusChip({ status, progress }).text).toBe(text)
  })

  it('shows a failed job by its refusal, and a best return of zero with a plus sign', () => {
    const refusal = { code: 'vps_not_connected', message: 'x', params: {} }
    expect(jobDetail(sweepJob(1, { status: 'failed', error: 'boom', refusal }))).toEqual({ kind: 'error', text: t('errors.vps_not_connected') })
    expect(jobDetail(sweepJob(1, { best_return_pct: 0 }))).toMatchObject({ best: '+0.0%', bestUp: true })
    expect(jobDetail(sweepJob(1, { rows: null, best_return_pct: null }))).toEqual({ kind: 'none' })
  })

  it('lists the settings of a sweep', () => {
    const rows = settingsRows(sweepJob(1, {}, { axes: { entry: [], exit_mode: 'trailing', trail_linked: true, trail_activation_pct: { min: 1, max: 2, step: 0.5 }, grid_shape: 'power', power_coef: { min: 1, max: 1, step: 1 } }, min_gap_pct: 0.001 }))!
    expect(rows).toContainEqual([t('sweep.field.entry'), t('sweep.entry_none')])
    expect(rows).toContainEqual([t('sweep.field.trail'), t('sweep.axis_range', { min: '1', max: '2', step: '0.5' })])
    expect(rows).toContainEqual([t('sweep.field.power'), '1'])
    expect(rows).toContainEqual([t('sweep.field.min_gap'), t('sweep.min_gap_value', { pct: 0.001 })])
  })
})
