import { describe, it, expect, beforeEach, afterEach } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { FakeBridge } from '../testing/fakeBridge'
import { chooseLocale, i18n } from '../i18n'
import { useCoinsStore } from '../stores/coins'
import { useMarketStore } from '../stores/market'
import ResetPanel from './ResetPanel.vue'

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
})

type Coin = { connection: number; symbol: string; in_position: boolean }
async function mountPanel(coins: Coin[] = [], selected = 0) {
  const pinia = createPinia()
  setActivePinia(pinia)
  useMarketStore().connection = selected
  useCoinsStore().apply({ coins, not_resumed: [] } as never)
  wrapper = mount(ResetPanel, { global: { plugins: [pinia, i18n] } })
  await flushPromises()
  return wrapper
}
const row = (w: VueWrapper, id: string) => w.get(`[data-action-row=${id}]`)
const doButton = (w: VueWrapper, id: string) => row(w, id).find<HTMLButtonElement>('[data-action=do]')
const blockedRows = (w: VueWrapper) => ['logs', 'trades', 'bybit', 'vps'].filter((id) => row(w, id).find('[data-part=blocked]').exists())
async function reset(w: VueWrapper, id: string) {
  await doButton(w, id).trigger('click')
  await row(w, id).get('[data-action=confirm]').trigger('click')
  await flushPromises()
}

describe('reset panel', () => {
  it('a coin in position leaves only the event log open to reset', async () => {
    const w = await mountPanel([
      { connection: 0, symbol: 'BTCUSDT', in_position: true },
      { connection: 0, symbol: 'ETHUSDT', in_position: false },
    ])
    expect(w.get('[data-part=holding]').text()).toContain('A position is open: BTCUSDT.')
    expect(blockedRows(w)).toEqual(['trades', 'bybit', 'vps'])
    expect(['logs', 'trades', 'bybit', 'vps'].map((id) => doButton(w, id).element.disabled)).toEqual([false, true, true, true])
  })

  // Each reset is judged on the connections it acts on, whichever one the terminal shows.
  it.each([
    ['a position on another connection blocks the daemon-wide resets only', [{ connection: 2, symbol: 'SOLUSDT', in_position: true }], 0, ['trades', 'vps']],
    ['a position on the main connection blocks the key reset while another is shown', [{ connection: 0, symbol: 'BTCUSDT', in_position: true }], 2, ['trades', 'bybit', 'vps']],
    ['coins without positions block nothing', [{ connection: 0, symbol: 'BTCUSDT', in_position: false }], 0, []],
  ])('%s', async (_name, coins, selected, blocked) => {
    const w = await mountPanel(coins, selected)
    expect(blockedRows(w)).toEqual(blocked)
    expect(w.find('[data-part=holding]').exists()).toBe(blocked.length > 0)
  })

  it('one confirmation at a time; a trade reset refreshes the journal before it says so', async () => {
    const w = await mountPanel()
    await doButton(w, 'logs').trigger('click')
    await doButton(w, 'trades').trigger('click')
    expect(w.findAll('[data-part=confirm]')).toHaveLength(1)
    expect(row(w, 'trades').find('[data-part=confirm]').exists()).toBe(true)
    expect(doButton(w, 'trades').exists()).toBe(false)
    fake.hold('daemon_trades')
    await row(w, 'trades').get('[data-action=confirm]').trigger('click')
    await flushPromises()
    expect(fake.callsOf('reset_trades')).toHaveLength(1)
    expect(w.find('[data-part=done]').exists()).toBe(false)
    fake.release('daemon_trades')
    await flushPromises()
    expect(w.get('[data-part=done]').text()).toBe('The trade journal is cleared.')
    expect(w.find('[data-part=confirm]').exists()).toBe(false)
  })

  it('the key reset addresses the main connection; a failure keeps the confirmation open', async () => {
    fake.reject('reset_exchange_keys', { code: 'transport', message: 'timeout' })
    const w = await mountPanel([], 2)
    await reset(w, 'bybit')
    expect(fake.callsOf('reset_exchange_keys')).toEqual([{}])
    expect(w.find('[data-part=error]').exists()).toBe(true)
    expect(row(w, 'bybit').find('[data-part=confirm]').exists()).toBe(true)
    expect(w.find('[data-part=fallback]').exists()).toBe(false)
  })

  it('a server that does not answer gets the fallback, which forgets it here only', async () => {
    fake.reject('forget_vps', { code: 'daemon_unreachable_unpair', message: 'x', params: { detail: 'timeout' } })
    const w = await mountPanel()
    await reset(w, 'vps')
    expect(fake.callsOf('forget_vps')).toEqual([{ removeDaemon: true }])
    expect(w.get('[data-part=error]').text()).toContain('no link to the server (timeout)')
    fake.reject('forget_vps', { code: 'transport', message: 'still down' })
    await w.get('[data-action=forget-anyway]').trigger('click')
    await flushPromises()
    // a failed fallback keeps the offer for another try
    expect(w.find('[data-part=fallback]').exists()).toBe(true)
    fake.reply('forget_vps', null).reply('session_status', { logged_in: true, vps_connected: false, vps_host: null, locale: null })
    fake.calls.length = 0
    await w.get('[data-action=forget-anyway]').trigger('click')
    await flushPromises()
    expect(fake.calls.map((c) => c.cmd).filter((c) => c !== 'app_platform')).toEqual(['forget_vps', 'session_status'])
    expect(fake.callsOf('forget_vps')).toEqual([{ removeDaemon: false }])
  })

  it.each([
    ['unpair_failed', true, 'could not clean the server: d'],
    ['daemon_unreachable_unpair', true, 'no link to the server (d)'],
    ['ssh_key_missing_manual', false, 'there is no maintenance key'],
    ['position_open_unpair', false, 'a position is open: BTCUSDT.'],
    ['coins_not_resumed', false, 'the coins BTCUSDT did not resume'],
  ])('disconnecting refused with %s offers the fallback: %s', async (code, offered, says) => {
    fake.reject('forget_vps', { code, message: 'x', params: { detail: 'd', symbols: 'BTCUSDT' } })
    const w = await mountPanel()
    await reset(w, 'vps')
    expect(w.get('[data-part=error]').text()).toContain(says)
    expect(row(w, 'vps').find('[data-part=confirm]').exists()).toBe(true)
    expect(w.find('[data-part=fallback]').exists()).toBe(offered)
  })
})
