import { describe, it, expect, beforeEach, afterEach } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { mount, flushPromises } from '@vue/test-utils'
import { FakeBridge } from '../testing/fakeBridge'
import { chooseLocale, i18n } from '../i18n'
import { useCoinsStore } from '../stores/coins'
import BottomTabs from './BottomTabs.vue'

const coin = (symbol: string, connection: number, state = 'running') => ({
  symbol,
  connection,
  state,
  in_position: false,
  tp_price: null,
  tp_error: null,
  grid_total: 0,
  grid_filled: 0,
  grid_unplaced: 0,
  reinvested: 0,
  realized_pnl: 0,
  config: { symbol, interval: '5', margin: 100, leverage: 1 },
})

let fake: FakeBridge
beforeEach(() => {
  setActivePinia(createPinia())
  chooseLocale('ru', false)
  fake = new FakeBridge().install()
  fake.reply('daemon_trades', { trades: [] }).reply('daemon_archive', { coins: [] })
})
afterEach(() => fake.uninstall())

async function panel(reply: object) {
  fake.reply('daemon_coins', reply)
  const wrapper = mount(BottomTabs, { global: { plugins: [i18n] }, attachTo: document.body })
  await flushPromises()
  return wrapper
}

describe('active coins tab', () => {
  it('shows the single empty row without coins', async () => {
    const wrapper = await panel({ coins: [] })
    expect(wrapper.find('td.none').text()).toBe('Нет запущенных монет — нажмите «Запустить монету».')
    wrapper.unmount()
  })

  it('pauses once per symbol and merges the reply for that connection only', async () => {
    const wrapper = await panel({ coins: [coin('A', 0), coin('B', 0)], not_resumed: [] })
    const coins = useCoinsStore()
    coins.apply({ coins: [coin('A', 0), coin('B', 0), coin('X', 2)] as never })
    fake.hold('daemon_coin_pause').reply('daemon_coin_pause', { coins: [coin('A', 0, 'paused')] })
    const pause = wrapper.find('tr[data-symbol="A"] [data-action="pause"]')
    await pause.trigger('click')
    await pause.trigger('click')
    expect(fake.callsOf('daemon_coin_pause')).toEqual([{ symbol: 'A', connection: 0 }])
    fake.release('daemon_coin_pause')
    await flushPromises()
    expect(coins.allCoins.map((c) => `${c.symbol}:${c.state}`)).toEqual(['X:running', 'A:paused'])
    expect(wrapper.find('tr[data-symbol="A"]').text()).toContain('пауза')
    wrapper.unmount()
  })

  it('highlights a leverage mark above 1 on running and not-resumed rows alike', async () => {
    const lev = (symbol: string, leverage: number) => ({ ...coin(symbol, 0), config: { symbol, interval: '5', margin: 100, leverage } })
    const nr = (symbol: string, leverage: number) => ({ symbol, connection: 0, retrying: false, reason: { code: 'exchange_down', message: '' }, config: { symbol, interval: '5', margin: 100, leverage } })
    const wrapper = await panel({ coins: [lev('A', 3), lev('B', 1)], not_resumed: [nr('N', 3), nr('M', 1)] })
    const hot = (symbol: string) => wrapper.find(`tr[data-symbol="${symbol}"] .mark`).classes().includes('hot')
    expect(['A', 'B', 'N', 'M'].map(hot)).toEqual([true, false, true, false])
    wrapper.unmount()
  })

  it('shows a refused action under the table and refreshes after a refused retry', async () => {
    const wrapper = await panel({ coins: [], not_resumed: [{ symbol: 'N', connection: 0, retrying: false, reason: { code: 'exchange_down', message: 'нет связи' } }] })
    fake.reject('daemon_coin_retry', { code: 'transport', message: 'нет связи с сервером (x)', params: { detail: 'x' } })
    const before = fake.callsOf('daemon_coins').length
    await wrapper.find('tr[data-symbol="N"] .word').trigger('click')
    await flushPromises()
    expect(fake.callsOf('daemon_coins').length).toBe(before + 1)
    expect(wrapper.findAll('.btabs__alarm').map((p) => p.text()).at(-1)).toContain('(x)')
    wrapper.unmount()
  })

  it('removes a not-resumed coin after the confirmation, keeping its position, and reloads the archive', async () => {
    const wrapper = await panel({ coins: [], not_resumed: [{ symbol: 'N', connection: 0, retrying: true, reason: { code: 'coin_resuming', message: '' } }] })
    fake.reply('daemon_coin_stop', { coins: [], not_resumed: [] })
    await wrapper.find('tr[data-symbol="N"] .icon-btn').trigger('click')
    expect(document.body.textContent).toContain('Убрать N?')
    ;(document.querySelector('.confirm-dialog button.danger') as HTMLButtonElement).click()
    await flushPromises()
    expect(fake.callsOf('daemon_coin_stop')).toEqual([{ symbol: 'N', kind: 'keep_position', connection: 0 }])
    expect(fake.callsOf('daemon_archive').length).toBeGreaterThan(1)
    expect(document.querySelector('.confirm-dialog')).toBeNull()
    wrapper.unmount()
  })
})
