import { describe, it, expect, beforeEach, afterEach, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { nextTick } from 'vue'
import { FakeBridge } from '../testing/fakeBridge'
import { chooseLocale, t, tPlural } from '../i18n'
import { useReportStore } from './reportStore'
import { DAY_MS, isoDay } from './windows'
import { candlePage, kestravelPayload, mainPayload } from './testing/payloads'
import type { CoinForm } from '../coins/coinForm'

let fake: FakeBridge
const NOW = Date.UTC(2025, 5, 15, 12)

beforeEach(() => {
  chooseLocale('en', false)
  vi.useFakeTimers({ now: NOW, toFake: ['setTimeout', 'clearTimeout', 'Date'] })
  setActivePinia(createPinia())
  fake = new FakeBridge().install()
  fake.reply('daemon_report_start', { report_id: 7 })
  fake.reply('daemon_report_get', { state: 'done', report: mainPayload() })
  fake.reply('lab_lookup', {})
  fake.answer('daemon_backtest_candles', (a) => candlePage(a.fromMs as number, a.toMs as number))
})
afterEach(() => {
  fake.uninstall()
  vi.useRealTimers()
})

const lab = (params: Record<string, unknown> = {}, extra: Record<string, unknown> = {}) => ({
  strategy: 'zorvan',
  symbol: 'BTCUSDT',
  interval: '60',
  days: 30,
  params,
  ...extra,
})
const startRequest = () => fake.callsOf('daemon_report_start').at(-1)!.request as { config: Record<string, unknown>; from_ms: number; to_ms: number; deposit: number | null }

describe('opening a report', () => {
  it('takes margin, leverage, reinvest and deposit from the stored record unless the params carry a budget', async () => {
    const store = useReportStore()
    const stored = { report: { window: { from_ms: NOW - 20 * DAY_MS, to_ms: NOW - DAY_MS }, sim: { margin: 250, leverage: 3, deposit: 2000, reinvest: true } } }
    fake.reply('lab_report_get', stored)
    await store.openFromLab(lab({}, { favoriteId: 5 }))
    expect(fake.callsOf('lab_report_get')).toEqual([{ favoriteId: 5 }])
    expect([store.form.margin, store.form.leverage, store.form.reinvest, store.deposit]).toEqual([250, 3, true, 2000])
    expect(startRequest()).toMatchObject({ from_ms: NOW - 20 * DAY_MS, to_ms: NOW - DAY_MS, deposit: 2000 })
    await store.openFromLab(lab({ dca_budget_usdt: 400 }, { favoriteId: 5 }))
    expect(store.form.margin).toBe(400)
  })
  it('gives the second strategy a deposit of ten margins, at least 1000', async () => {
    const store = useReportStore()
    fake.reply('daemon_report_get', { state: 'done', report: kestravelPayload() })
    await store.openFromLab(lab({ ks_margin: 300, sma_period: 50, band_pct: 1, stop_pct: 3 }, { strategy: 'kestravel' }))
    expect(store.deposit).toBe(3000)
    await store.openFromLab(lab({ ks_margin: 50, sma_period: 50, band_pct: 1, stop_pct: 3 }, { strategy: 'kestravel' }))
    expect(store.deposit).toBe(1000)
    expect(startRequest().config).toMatchObject({ strategy: 'kestravel', interval: '60' })
  })
  it('a new configuration runs over 180 days with a margin of 1000 and no deposit', async () => {
    const store = useReportStore()
    await store.openNew({ strategy: 'zorvan', symbol: 'ETHUSDT', interval: '15' })
    expect(store.form.margin).toBe(1000)
    expect(store.deposit).toBeNull()
    expect([store.fromDay, store.toDay]).toEqual([isoDay(NOW - 180 * DAY_MS), isoDay(NOW)])
    expect(startRequest()).toMatchObject({ from_ms: Date.UTC(2024, 11, 17), to_ms: NOW, deposit: null })
    expect(store.state).toBe('done')
  })
  it('runs spot with leverage 1 and without a deposit', async () => {
    const store = useReportStore()
    fake.reply('lab_report_get', { report: { sim: { leverage: 5, deposit: 5000 } } })
    await store.openFromLab(lab({}, { symbol: 'spot:BTCUSDT', favoriteId: 1 }))
    expect(startRequest().config.leverage).toBe(1)
    expect(startRequest().deposit).toBeNull()
  })
  it('refuses a shared setting of an unknown timeframe and keeps the open report', async () => {
    const store = useReportStore()
    await store.openFromLab(lab())
    await expect(store.openFromShare({ symbol: 'X', timeframe: '7m', optimization_period_days: 30, params: {} })).rejects.toThrow(t('share.import.bad_timeframe'))
    expect(store.source!.symbol).toBe('BTCUSDT')
    await store.openFromShare({ symbol: 'SOLUSDT', timeframe: '15m', optimization_period_days: 30, params: {}, window: { from_ms: NOW - 9 * DAY_MS, to_ms: NOW - 2 * DAY_MS }, sim: { margin: 50, leverage: 2, deposit: null } })
    expect(store.source).toMatchObject({ symbol: 'SOLUSDT', interval: '15' })
    expect(startRequest()).toMatchObject({ from_ms: NOW - 9 * DAY_MS, config: { margin: 50, leverage: 2 } })
  })
})

describe('run checks', () => {
  it.each<[string, (f: CoinForm, s: ReturnType<typeof useReportStore>) => void, () => string]>([
    ['a field that is no number', (f) => (f.orders = 'x'), () => t('report.view.unfinished', { list: t('start.field.orders') })],
    ['a budget of 0', (f) => (f.margin = 0), () => t('report.bad.budget')],
    ['a deposit below the margin', (_f, s) => (s.deposit = 500), () => t('sweep.form.deposit_below')],
    ['a window under two days', (_f, s) => (s.fromDay = s.toDay), () => tPlural('window.too_short', 2, { days: 2 })],
  ])('%s is refused before anything is sent', async (_name, edit, text) => {
    const store = useReportStore()
    await store.openFromLab(lab())
    const starts = fake.callsOf('daemon_report_start').length
    edit(store.form, store)
    await store.run()
    expect(store.error).toBe(text())
    expect(fake.callsOf('daemon_report_start')).toHaveLength(starts)
    expect(store.state).toBe('done')
  })
  it('a window problem leaves the error line once the dates are fixed', async () => {
    const store = useReportStore()
    await store.openFromLab(lab())
    const from = store.fromDay
    store.fromDay = store.toDay
    await store.run()
    expect(store.error).toBe(tPlural('window.too_short', 2, { days: 2 }))
    store.fromDay = from
    await nextTick()
    expect(store.error).toBe('')
  })
})

describe('a running report', () => {
  it('polls every 700 ms with the stage, then shows the result, its candles and its lab state', async () => {
    const store = useReportStore()
    const replies = [
      { state: 'running', stage: 'Загрузка', pct: 10 },
      { state: 'running', stage_code: 'unknown_code', stage: 'Расчёт', pct: 60 },
      { state: 'done', report: mainPayload() },
    ]
    fake.answer('daemon_report_get', () => replies.shift())
    fake.reply('lab_lookup', { favorite_id: 12 })
    const opened = store.openFromLab(lab())
    expect(store.stage).toBe('queueing')
    await opened
    expect([store.state, store.stage, store.pct]).toEqual(['running', 'Загрузка', 10])
    await vi.advanceTimersByTimeAsync(699)
    expect(fake.callsOf('daemon_report_get')).toHaveLength(1)
    await vi.advanceTimersByTimeAsync(1)
    expect([store.stage, store.pct]).toEqual(['Расчёт', 60])
    await vi.advanceTimersByTimeAsync(700)
    expect(store.state).toBe('done')
    expect(store.lookup).toEqual({ state: 'present', favoriteId: 12 })
    // A 10-day hourly window is loaded whole at the strategy's own interval.
    const p = mainPayload()
    expect(fake.callsOf('daemon_backtest_candles')).toEqual([{ symbol: 'BTCUSDT', interval: '60', fromMs: p.from_ms, toMs: p.to_ms, display: '60' }])
    expect(store.candles!.t.length).toBe(240)
    expect(store.hasOlder).toBe(false)
  })
  it.each([
    [{ state: 'failed', error: 'boom' }, 'failed', 'boom'],
    [{ state: 'failed', error: 'boom', refusal: { code: 'x_unknown', message: 'отказ', params: {} } }, 'failed', 'отказ'],
    [{ state: 'gone' }, 'gone', t('report.bad.gone')],
    [{ state: 'cancelled' }, 'cancelled', ''],
  ])('a status of %o ends in %s', async (reply, state, error) => {
    const store = useReportStore()
    fake.reply('daemon_report_get', reply)
    await store.openFromLab(lab())
    expect(store.state).toBe(state)
    expect(store.error).toBe(state === 'gone' ? t('report.bad.gone') : error)
  })
  it('a rerun cancels the old report and ignores its late replies', async () => {
    const store = useReportStore()
    fake.reply('daemon_report_get', { state: 'running', stage: 'a', pct: 5 })
    await store.openFromLab(lab())
    fake.reply('daemon_report_start', { report_id: 8 })
    fake.hold('daemon_report_get')
    await vi.advanceTimersByTimeAsync(700)
    const rerun = store.run()
    expect(fake.callsOf('daemon_report_cancel')).toEqual([{ id: 7 }])
    fake.reply('daemon_report_get', { state: 'done', report: mainPayload() })
    fake.release('daemon_report_get')
    await rerun
    expect(fake.callsOf('daemon_report_get').map((a) => a.id)).toEqual([7, 7, 8])
    expect(store.state).toBe('done')
  })
  it('stopping the first run leaves "cancelled", stopping a rerun brings back the last result', async () => {
    const store = useReportStore()
    fake.reply('daemon_report_get', { state: 'running', stage: 'a', pct: 5 })
    await store.openFromLab(lab())
    store.cancel()
    expect(store.state).toBe('cancelled')
    fake.reply('daemon_report_get', { state: 'done', report: mainPayload() })
    await store.run()
    fake.reply('daemon_report_get', { state: 'running', stage: 'a', pct: 5 })
    store.form.tp_pct = 2
    await store.run()
    store.cancel()
    expect(store.state).toBe('done')
    expect(store.report).not.toBeNull()
    expect(store.dirty).toBe(true)
  })
  it('drops a lab lookup that answers after the next run started', async () => {
    const store = useReportStore()
    fake.hold('lab_lookup')
    void store.openFromLab(lab())
    await vi.advanceTimersByTimeAsync(0)
    fake.reply('lab_lookup', { favorite_id: 3 })
    store.cancel()
    fake.release('lab_lookup')
    await vi.advanceTimersByTimeAsync(0)
    expect(store.lookup).toEqual({ state: 'checking' })
  })
})

describe('lab and sharing', () => {
  it('saves with the parameters as the account service gave them when only the budget changed', async () => {
    const store = useReportStore()
    const params = { dca_tp_pct: 1, dca_orders: 5, dca_coverage_pct: 10, dca_multiplier_pct: 0, dca_power_coef: 1, dca_log_coef: 0, dca_budget_usdt: 300, extra_key: 'kept' }
    await store.openFromLab(lab(params))
    store.form.margin = 600
    await store.run()
    fake.reply('lab_save', { favorite_id: 44 })
    expect(await store.save()).toBe(true)
    const combo = fake.callsOf('lab_save')[0].combo as Record<string, any>
    expect(combo.params).toEqual({ ...params, dca_budget_usdt: 600 })
    expect(combo).toMatchObject({ strategy_id: 'rsi_mr', timeframe: '60m', candle_type: 'japanese', optimization_period_days: 10, candle_interval: '60' })
    expect(combo.report).toMatchObject({ source: 'vokla-zorvan-report', sim: { margin: 600, leverage: 1, reinvest: false } })
    expect(combo.report.sim).not.toHaveProperty('deposit')
    expect(store.lookup).toEqual({ state: 'present', favoriteId: 44 })
  })
  it('a reinvest run can be neither saved nor shared; a second-strategy run is saved but not shared', async () => {
    const store = useReportStore()
    await store.openFromLab(lab())
    expect(store.canShare).toBe(true)
    expect(store.shareSetting()).toMatchObject({ strategy_id: 'rsi_mr', sim: { margin: 1000, leverage: 1, deposit: null } })
    store.form.reinvest = true
    await store.run()
    expect([store.canShare, await store.save()]).toEqual([false, false])
    fake.reply('daemon_report_get', { state: 'done', report: kestravelPayload() })
    await store.openFromLab(lab({ sma_period: 50, band_pct: 1, stop_pct: 3 }, { strategy: 'kestravel' }))
    fake.reply('lab_save', { favorite_id: 1 })
    expect(store.canShare).toBe(false)
    expect(await store.save()).toBe(true)
    expect((fake.callsOf('lab_save')[0].combo as Record<string, any>).report.strategy).toBe('kestravel')
  })
  it('reset brings back the opening inputs and their result without a new run', async () => {
    const store = useReportStore()
    await store.openNew({ symbol: 'BTCUSDT', interval: '60' })
    const first = store.report
    store.form.tp_pct = 3
    await store.run()
    expect(store.comparison).toBe(first)
    expect(store.canReset).toBe(true)
    const starts = fake.callsOf('daemon_report_start').length
    await store.reset()
    expect(store.report).toBe(first)
    expect(store.form.tp_pct).toBe(1)
    expect([store.dirty, store.canReset, store.comparison]).toEqual([false, false, null])
    expect(fake.callsOf('daemon_report_start')).toHaveLength(starts)
  })
})
