import { describe, it, expect, beforeEach, afterEach, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { defineComponent, h } from 'vue'
import { mount } from '@vue/test-utils'
import { FakeBridge } from '../testing/fakeBridge'
import { chooseLocale } from '../i18n'
import { resetPageMemory, useMarketStore } from '../stores/market'
import { useSessionStore } from '../stores/session'
import { useTerminalWork } from './useTerminalWork'
import type { DaemonSyncReport } from '../bridge/records'

const report = (extra: Partial<DaemonSyncReport> = {}): DaemonSyncReport => ({
  version: '1.6.1',
  protocol_ok: true,
  daemon_protocol: 57,
  client_protocol: 57,
  quote_asset: 'USDT',
  exchange: 'bybit',
  disk_free_bytes: 5e10,
  connections: [
    { id: 1, exchange: 'bybit', mode: 'mainnet', account: null, label: null, primary: true, quote_asset: 'USDT' },
    { id: 2, exchange: 'bybit', mode: 'demo', account: null, label: 'Demo', primary: false, quote_asset: 'USDT' },
  ],
  ...extra,
})

let fake: FakeBridge
let pinia: ReturnType<typeof createPinia>
beforeEach(() => {
  vi.useFakeTimers()
  pinia = createPinia()
  setActivePinia(pinia)
  resetPageMemory()
  localStorage.clear()
  chooseLocale('ru', false)
  fake = new FakeBridge().install()
  fake
    .reply('app_version', '1.6.1')
    .reply('daemon_sync', report())
    .reply('daemon_coins', { coins: [] })
    .reply('daemon_trades', { trades: [] })
    .reply('daemon_watchlist', { symbols: ['BTCUSDT'] })
    .reply('daemon_klines', { klines: [] })
    .answer('daemon_account_balance', (a) => ({ configured: true, equity: 100 * Number(a.connection), mode: 'mainnet' }))
    .answer('daemon_exchange_keys_status', () => ({ configured: true }))
  useSessionStore().status = { logged_in: true, vps_connected: true, vps_host: 'vps.example', locale: null }
})
afterEach(() => {
  fake.uninstall()
  vi.useRealTimers()
})

function mountWork(bottomRefresh = vi.fn()) {
  let work!: ReturnType<typeof useTerminalWork>
  const Comp = defineComponent({
    setup() {
      work = useTerminalWork({ bottomRefresh })
      return () => h('div')
    },
  })
  const wrapper = mount(Comp, { global: { plugins: [pinia] } })
  return { wrapper, work: () => work, bottomRefresh }
}
const settle = async () => {
  for (let i = 0; i < 10; i++) await vi.advanceTimersByTimeAsync(0)
}
const names = () => fake.calls.map((c) => c.cmd).filter((c) => !c.startsWith('plugin:'))

describe('terminal work', () => {
  it('mounts in order and asks every connection in parallel during the sync', async () => {
    const { work, bottomRefresh } = mountWork()
    await work().start()
    const order = names()
    expect(order.slice(0, 4)).toEqual(['app_version', 'app_update_check', 'daemon_coins', 'daemon_trades'])
    expect(order.indexOf('live_connect')).toBeLessThan(order.indexOf('daemon_sync'))
    expect(order.indexOf('daemon_watchlist')).toBeGreaterThan(order.lastIndexOf('daemon_exchange_keys_status'))
    expect(order.at(-2)).toBe('daemon_klines')
    expect(fake.callsOf('daemon_klines')).toHaveLength(1)
    expect(fake.callsOf('daemon_exchange_keys_status')).toEqual([{ connection: 1 }, { connection: 2 }])
    expect(work().balances.value).toMatchObject({ 1: { equity: 100 }, 2: { equity: 200 } })
    expect(useMarketStore().symbol).toBe('BTCUSDT')
    expect(useMarketStore().connectionHost).toBe('vps.example')
    expect(bottomRefresh).toHaveBeenCalledOnce()
    expect(work().syncError.value).toBe('')
  })

  it('polls every 5 s without waiting for a slow round, refreshes the session every 60 s and stops on unmount', async () => {
    const { wrapper, work } = mountWork()
    await work().start()
    fake.hold('daemon_coins')
    const before = fake.callsOf('daemon_coins').length
    await vi.advanceTimersByTimeAsync(10_000)
    expect(fake.callsOf('daemon_coins').length).toBe(before + 2)
    expect(fake.callsOf('session_status')).toHaveLength(0)
    await vi.advanceTimersByTimeAsync(50_000)
    expect(fake.callsOf('session_status')).toHaveLength(1)
    wrapper.unmount()
    const after = fake.calls.length
    await vi.advanceTimersByTimeAsync(120_000)
    expect(fake.calls.length).toBe(after)
  })

  it('runs one sync at a time', async () => {
    const { work } = mountWork()
    fake.hold('daemon_sync')
    const a = work().sync()
    const b = work().sync()
    expect(work().syncing.value).toBe(true)
    fake.release('daemon_sync')
    await Promise.all([a, b])
    expect(fake.callsOf('daemon_sync')).toHaveLength(1)
    expect(work().syncing.value).toBe(false)
  })

  it.each([
    [58, 'Терминал отстал от сервера'],
    [56, 'Демон отстал от терминала'],
  ])('a daemon on protocol %i stops the sync with its banner', async (daemon, text) => {
    fake.reply('daemon_sync', report({ protocol_ok: false, daemon_protocol: daemon }))
    const { work } = mountWork()
    await work().sync()
    expect(work().syncError.value).toContain(text)
    expect(work().daemonVersion.value).toBe('1.6.1')
    expect(fake.callsOf('daemon_exchange_keys_status')).toHaveLength(0)
    expect(fake.callsOf('daemon_account_balance')).toHaveLength(0)
    expect(fake.callsOf('daemon_watchlist')).toHaveLength(0)
  })

  it.each([
    [{ code: 'pin_mismatch', message: 'сертификат сервера не совпадает' }],
    [{ code: 'unauthorized', message: 'сервер отклонил токен доступа — требуется повторное подключение' }],
    [{ code: 'transport', message: 'нет связи с сервером (connection reset)', params: { detail: 'connection reset' } }],
  ])('a refused sync (%j) shows its text and keeps what was known', async (refusal) => {
    const { work } = mountWork()
    await work().sync()
    fake.reject('daemon_sync', refusal)
    await work().sync()
    expect(work().syncError.value).not.toBe('')
    if (refusal.code === 'transport') expect(work().syncError.value).toContain('connection reset')
    expect(useMarketStore().connections).toHaveLength(2)
    expect(Object.keys(work().keysStatus.value)).toEqual(['1', '2'])
  })

  it('leaves a connection whose balance or key status failed without an entry and without a banner', async () => {
    fake.answer('daemon_account_balance', (a) => {
      if (a.connection === 2) throw { code: 'exchange_error', message: 'x' }
      return { configured: true, equity: 1 }
    })
    fake.answer('daemon_exchange_keys_status', (a) => {
      if (a.connection === 1) throw { code: 'transport', message: 'x' }
      return { configured: true }
    })
    const { work } = mountWork()
    await work().sync()
    expect(work().balances.value).toEqual({ 1: { configured: true, equity: 1 }, 2: null })
    expect(Object.keys(work().keysStatus.value)).toEqual(['2'])
    expect(work().syncError.value).toBe('')
  })

  it('switches to cross margin once confirmed and hides the margin line until the connection changes', async () => {
    fake.answer('daemon_exchange_keys_status', () => ({ configured: true, margin_isolated: true }))
    const { work } = mountWork()
    await work().sync()
    expect(work().marginIsolated.value).toBe(true)
    work().marginConfirm.value = true
    fake.reject('daemon_margin_to_cross', { code: 'margin_switch_failed', message: 'не удалось сменить маржу' })
    await work().switchMargin()
    expect(work().syncError.value).not.toBe('')
    expect(work().marginIsolated.value).toBe(true)
    fake.reply('daemon_margin_to_cross', { configured: true })
    await work().switchMargin()
    expect(fake.callsOf('daemon_margin_to_cross').at(-1)).toEqual({ connection: 1 })
    expect([work().marginIsolated.value, work().marginConfirm.value, work().marginBusy.value]).toEqual([false, false, false])
    await useMarketStore().selectConnection(2)
    await settle()
    expect(work().marginIsolated.value).toBe(true)
  })

  it('copies the version order into the market store', async () => {
    fake.reply('daemon_sync', report({ version: '1.4.0' }))
    const { work } = mountWork()
    await work().start()
    expect([work().daemonBehind.value, useMarketStore().daemonOutdated, useMarketStore().daemonVersion]).toEqual([true, true, '1.4.0'])
  })

  it('binds the live listeners once across a sign-out and a new mount, connecting each time', async () => {
    const first = mountWork()
    await first.work().start()
    first.wrapper.unmount()
    const second = mountWork()
    await second.work().start()
    expect(fake.callsOf('plugin:event|listen')).toHaveLength(5)
    expect(fake.callsOf('live_connect')).toHaveLength(2)
    fake.emit('live://ticker', { symbol: 'ETHUSDT', last_price: 1, price_24h_pcnt: 0.5 })
    expect(useMarketStore().quotes.ETHUSDT.changePct).toBe(50)
  })
})
