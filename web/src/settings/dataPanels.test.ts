import { describe, it, expect, beforeEach, afterEach, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { FakeBridge } from '../testing/fakeBridge'
import { chooseLocale, i18n } from '../i18n'
import CachePanel from './CachePanel.vue'
import LogsPanel from './LogsPanel.vue'

const fake = new FakeBridge()
let wrapper: VueWrapper | null = null
beforeEach(() => {
  fake.reset().install()
  chooseLocale('en', false)
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  fake.uninstall()
  vi.useRealTimers()
})
async function mountPanel(component: unknown) {
  const pinia = createPinia()
  setActivePinia(pinia)
  wrapper = mount(component as never, { global: { plugins: [pinia, i18n] } })
  await flushPromises()
  return wrapper
}

const STATS = {
  series: [
    { symbol: 'BTCUSDT', interval: '1', rows: 1000 },
    { symbol: 'BTCUSDT', interval: '60', rows: 200 },
    { symbol: 'ETHUSDC', interval: '5', rows: 300 },
  ],
  total_rows: 1500,
  db_bytes: 3_145_728,
  backtest_bytes: 0,
}
const EMPTY = { series: [], total_rows: 0, db_bytes: 0, backtest_bytes: 0 }

describe('data panel', () => {
  it('clears one coin at once and all candles only after the second press', async () => {
    fake.reply('daemon_cache_stats', STATS).reply('daemon_system', { info: null, rtt_ms: 3 })
    const w = await mountPanel(CachePanel)
    expect(w.find('.cache-panel__disk').exists()).toBe(false)
    expect(w.findAll('.cache-panel__coin')).toHaveLength(2)
    expect(w.find('[data-figure=backtest]').text()).toBe('0 KB')
    expect(w.find('[data-clear=backtest]').attributes('disabled')).toBeDefined()
    fake.reply('daemon_cache_clear_symbol', { ...STATS, series: STATS.series.slice(2) })
    await w.find('.cache-panel__coin button').trigger('click')
    await flushPromises()
    expect(fake.callsOf('daemon_cache_clear_symbol')).toEqual([{ symbol: 'BTCUSDT' }])
    expect(w.findAll('.cache-panel__coin')).toHaveLength(1)

    fake.reject('daemon_cache_clear', { code: 'transport_timeout', message: 'timeout' })
    await w.find('[data-clear=candles]').trigger('click')
    expect(fake.callsOf('daemon_cache_clear')).toHaveLength(0)
    await w.find('.cache-panel__pair .danger').trigger('click')
    await flushPromises()
    expect(w.find('.error-box').exists()).toBe(true)
    expect(w.find('.cache-panel__pair').exists()).toBe(true)
    fake.reply('daemon_cache_clear', EMPTY)
    await w.find('.cache-panel__pair .danger').trigger('click')
    await flushPromises()
    expect(w.find('.cache-panel__pair').exists()).toBe(false)
    expect(w.find('.error-box').exists()).toBe(false)
    expect(w.text()).toContain('The cache is empty.')
  })

  it('shows the disk card from the system figures', async () => {
    fake.reply('daemon_cache_stats', STATS).reply('daemon_system', {
      info: { disk_total_bytes: 10 * 1_073_741_824, disk_free_bytes: 6 * 1_073_741_824, db_bytes: 1_073_741_824, backtest_bytes: 0, logs_bytes: 0 },
      rtt_ms: 3,
    })
    const w = await mountPanel(CachePanel)
    expect(w.find('.cache-panel__disk-head').text()).toContain('1.0 GB of 10.0 GB')
    expect((w.find('.cache-panel__bar .system').element as HTMLElement).style.width).toBe('30%')
  })
})

describe('log panel', () => {
  const LINES = [
    { ts_ms: 3000, level: 'ERROR', target: 'exchange', message: 'order rejected:\n insufficient margin' },
    { ts_ms: 2000, level: 'WARN', target: 'ws::bybit', message: 'stream dropped' },
    { ts_ms: 1000, level: 'INFO', target: 'engine', message: 'started' },
  ]
  const counts = (w: VueWrapper) => w.findAll('.logs-panel__count').map((c) => c.text())

  it('counts by level whatever the search, filters, and says why nothing is shown', async () => {
    fake.reply('daemon_logs', { lines: LINES })
    const w = await mountPanel(LogsPanel)
    expect(fake.callsOf('daemon_logs')).toEqual([{ limit: 500, level: null }])
    expect(counts(w)).toEqual(['3', '2', '1'])
    await w.find('input[type=search]').setValue(' BYBIT ')
    expect(w.findAll('.logs-panel__line')).toHaveLength(1)
    expect(counts(w)).toEqual(['3', '2', '1'])
    await w.find('[data-level=ERROR]').trigger('click')
    expect(w.find('.logs-panel__empty').text()).toBe('Nothing found.')
    await w.find('input[type=search]').setValue('')
    expect(w.findAll('.logs-panel__line')).toHaveLength(1)
  })

  it('copies what is shown, shows the tick for 2 s, and a failed write as its text', async () => {
    vi.useFakeTimers()
    fake.reply('daemon_logs', { lines: LINES })
    const w = await mountPanel(LogsPanel)
    await w.find('[data-level=WARN]').trigger('click')
    await w.find('[data-action=copy]').trigger('click')
    await flushPromises()
    const [{ text }] = fake.callsOf('plugin:clipboard-manager|write_text') as Array<{ text: string }>
    expect(text.split('\n').map((l) => l.slice(20))).toEqual(['WARN stream dropped', 'ERROR order rejected: insufficient margin'])
    expect(w.find('[data-action=copy]').attributes('aria-label')).toBe('Copied')
    await vi.advanceTimersByTimeAsync(2000)
    expect(w.find('[data-action=copy]').attributes('aria-label')).toBe('Copy')
    fake.reject('plugin:clipboard-manager|write_text', 'clipboard busy')
    await w.find('[data-action=copy]').trigger('click')
    await flushPromises()
    expect(w.find('.error-box').text()).toBe('clipboard busy')
    expect(w.find('[data-action=copy]').attributes('aria-label')).toBe('Copy')
  })
})
