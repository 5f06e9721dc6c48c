import { describe, it, expect, beforeEach, afterEach, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { mount, flushPromises } from '@vue/test-utils'
import { FakeBridge } from '../testing/fakeBridge'
import { chooseLocale, i18n, t, tPlural } from '../i18n'
import { calcJob, READY, REFUSALS } from '../../tests/browser/calcFixture.mjs'
import { calcRefusalText, type CalcReady } from './calcResults'
import { useMarketStore } from '../stores/market'
import CalcPanel from './CalcPanel.vue'

let fake: FakeBridge
beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'setTimeout', 'clearTimeout', 'Date'] })
  vi.setSystemTime(Date.UTC(2026, 0, 10, 12))
  setActivePinia(createPinia())
  useMarketStore().$patch({ symbol: 'BTCUSDT', interval: '5' })
  chooseLocale('ru', false)
  localStorage.clear()
  fake = new FakeBridge().install()
  fake.reply('daemon_backtest_instruments', { symbols: ['BTCUSDT'], items: [{ symbol: 'BTCUSDT', kind: 'crypto' }] })
})
afterEach(() => {
  fake.uninstall()
  vi.useRealTimers()
})

async function started(steps: Array<Record<string, unknown>>, outcome: unknown) {
  fake.serveCalcJob(calcJob(41), steps, outcome)
  const wrapper = mount(CalcPanel, { global: { plugins: [i18n] }, attachTo: document.body })
  await flushPromises()
  await wrapper.find('[data-action=calc-launch]').trigger('click')
  await flushPromises()
  return wrapper
}
const tick = async () => {
  await vi.advanceTimersByTimeAsync(2000)
  await flushPromises()
}
const reloads = () => fake.callsOf('daemon_jobs').length

describe('calculation panel', () => {
  it('follows a job from queued through running to its outcome, then stops reloading', async () => {
    const w = await started([{ status: 'queued' }, { status: 'running', progress: 42.4, stage: 'считаем циклы' }, { status: 'done', progress: 100 }], READY)
    expect(fake.callsOf('daemon_calc_start')[0]!.request).toMatchObject({ symbol: 'BTCUSDT', margin: 1000, max_orders: 24, min_gap_pct: 0.3 })
    expect(w.find('[data-role=calc-running]').exists()).toBe(true)
    await tick()
    expect(w.find('[data-role=calc-progress]').text()).toBe('42%')
    expect(w.find('[data-role=calc-running]').text()).toContain('считаем циклы')
    await tick()
    expect(w.find('[data-role=calc-running]').exists()).toBe(false)
    expect(fake.callsOf('daemon_calc_result')).toEqual([{ id: 41 }])
    expect(w.find('[data-role=calc-plan]').exists()).toBe(true)
    const before = reloads()
    await tick()
    await tick()
    expect(reloads()).toBe(before)
    w.unmount()
  })

  it('a click on a take column re-derives the view and the hand-off carries the plan', async () => {
    const w = await started([{ status: 'done' }], READY)
    const on = () => w.find('[data-role=takes] th.on').text()
    expect(on()).toBe('1%')
    await w.find('[data-take="2"]').trigger('click')
    expect(on()).toBe('1%')
    expect(w.find('[data-take="2"]').attributes('title')).toBe(t('calc.refusal.grid_too_dense'))
    await w.find('[data-take="0"]').trigger('click')
    expect(on()).toBe('0.5%')
    expect(w.find('[data-role=calc-why]').text()).toContain(tPlural('calc.res.why.multiplier_zero', 14, { orders: 14 }))
    await w.find('[data-action=calc-handoff]').trigger('click')
    expect(w.emitted('axes')![0]![0]).toMatchObject({ coverage: [25, 35], tp: [0.8, 1.2], symbol: 'BTCUSDT', interval: '5', entry: READY.entry })
    w.unmount()
  })

  it('a coverage past the curve stands at its right edge, labelled to the left, and marks no depth column', async () => {
    const deep = structuredClone(READY) as unknown as CalcReady
    deep.takes[deep.picked]!.plan!.coverage_pct = 62
    const w = await started([{ status: 'done' }], deep)
    const line = w.get('.curve line.picked')
    const label = w.get('.curve .picked-lbl')
    expect([line.attributes('x1'), label.attributes('x'), label.attributes('text-anchor')]).toEqual(['530', '524', 'end'])
    expect(w.findAll('[data-role=depth] .on')).toHaveLength(0)
    w.unmount()
  })

  it.each(REFUSALS.map((r) => [r.kind, r] as const))('a refused outcome (%s) shows its reason', async (_kind, refusal) => {
    const w = await started([{ status: 'done' }], refusal)
    expect(w.find('[data-role=calc-refused]').text()).toBe(`${t('calc.res.none_title')}${calcRefusalText(refusal as never)}`)
    w.unmount()
  })

  it.each([
    ['a refusal record', { refusal: { code: 'history_unavailable', message: 'нет истории' } }, 'нет истории'],
    ['an error text', { error: 'диск полон' }, 'диск полон'],
    ['nothing', {}, 'calc.no_reason'],
  ])('a failed job with %s', async (_name, extra, text) => {
    const w = await started([{ status: 'failed', ...extra }], READY)
    expect(w.find('[data-role=calc-failed]').text()).toContain(t('calc.failed_title'))
    expect(w.find('[data-role=calc-failed]').text()).toContain(text.startsWith('calc.') ? t(text) : text)
    w.unmount()
  })

  it('cancelling returns to the idle view and stops the reloads', async () => {
    const w = await started([{ status: 'running', progress: 5 }], READY)
    await w.find('[data-action=calc-cancel]').trigger('click')
    await flushPromises()
    expect(fake.callsOf('daemon_job_cancel')).toEqual([{ id: 41 }])
    expect(w.find('[data-role=calc-idle]').exists()).toBe(true)
    const before = reloads()
    await tick()
    expect(reloads()).toBe(before)
    w.unmount()
  })

  it('a fractional order count reaches the command and its refusal shows in the footer', async () => {
    fake.reject('daemon_calc_start', { code: 'bad_request', message: 'max_orders must be a whole number' })
    const w = mount(CalcPanel, { global: { plugins: [i18n] }, attachTo: document.body })
    await flushPromises()
    await w.find('[data-role=calc-orders]').setValue('2.5')
    await w.find('[data-action=calc-launch]').trigger('click')
    await flushPromises()
    expect(fake.callsOf('daemon_calc_start')[0]!.request).toMatchObject({ max_orders: 2.5 })
    expect(w.find('[data-role=calc-error]').exists()).toBe(true)
    expect(w.find('[data-role=calc-idle]').exists()).toBe(true)
    w.unmount()
  })
})
