import { describe, it, expect, beforeEach, afterEach, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { mount } from '@vue/test-utils'
import { FakeBridge } from '../testing/fakeBridge'
import { chooseLocale, i18n } from '../i18n'
import { useMarketStore } from '../stores/market'
import AssetPanel from './AssetPanel.vue'
import { changeText, priceText } from './assetFormat'

describe('watchlist formats', () => {
  const q = (last: number | null, changePct: number | null = null) => ({ symbol: 'X', last, changePct })
  it.each([
    [q(0.000123), '0.00012'],
    [q(1.5), '1.50'],
    [q(27123.4), '27123.4'],
    [q(999.999), '1000.00'],
    [q(null), '—'],
    [undefined, '—'],
  ])('price of %j is %s', (quote, text) => expect(priceText(quote)).toBe(text))
  it.each([
    [q(1, -0.5), { text: '-0.50%', tone: 'down' }],
    [q(1, 0), { text: '+0.00%', tone: 'up' }],
    [q(1, null), { text: '', tone: '' }],
  ])('change of %j', (quote, out) => expect(changeText(quote)).toEqual(out))
})

describe('AssetPanel', () => {
  let fake: FakeBridge
  beforeEach(() => {
    vi.useFakeTimers()
    setActivePinia(createPinia())
    chooseLocale('ru', false)
    fake = new FakeBridge().install()
    fake.reply('daemon_klines', { klines: [] })
  })
  afterEach(() => {
    fake.uninstall()
    vi.useRealTimers()
  })

  function panel(watchlist: string[] = []) {
    const market = useMarketStore()
    market.watchlist = watchlist
    const wrapper = mount(AssetPanel, { global: { plugins: [i18n] }, attachTo: document.body })
    return { market, wrapper, field: wrapper.find('input') }
  }

  it('searches 180 ms after typing and drops the reply to an older query', async () => {
    const { wrapper, field } = panel(['BTCUSDT'])
    fake.hold('daemon_instruments').answer('daemon_instruments', (a) => ({ symbols: [`${a.query}USDT`] }))
    await field.setValue('btc')
    await vi.advanceTimersByTimeAsync(179)
    expect(fake.callsOf('daemon_instruments')).toHaveLength(0)
    await vi.advanceTimersByTimeAsync(1)
    expect(fake.callsOf('daemon_instruments')).toEqual([{ query: 'btc', connection: 0 }])
    expect(wrapper.text()).toContain('Ищем…')
    await field.setValue('btcx')
    fake.release('daemon_instruments')
    await vi.advanceTimersByTimeAsync(0)
    expect(wrapper.text()).not.toContain('btcUSDT')
    expect(wrapper.text()).toContain('Ничего не найдено')
    await vi.advanceTimersByTimeAsync(180)
    expect(wrapper.findAll('[role=option]').map((o) => o.text())).toEqual(['btcxUSDT'])
    wrapper.unmount()
  })

  it('wraps the highlight with the arrow keys and adds only what is not watched', async () => {
    const { market, wrapper, field } = panel(['ETHUSDT'])
    fake.reply('daemon_instruments', { symbols: ['BTCUSDT', 'ETHUSDT', 'SOLUSDT'] })
    fake.reply('daemon_watchlist_add', { symbols: ['ETHUSDT', 'SOLUSDT'] })
    await field.setValue('u')
    await vi.advanceTimersByTimeAsync(180)
    const on = () => wrapper.find('.assets__hint--on').text()
    await field.trigger('keydown', { key: 'ArrowUp' })
    expect(on()).toContain('SOLUSDT')
    await field.trigger('keydown', { key: 'ArrowDown' })
    expect(on()).toContain('BTCUSDT')
    await field.trigger('keydown', { key: 'ArrowDown' })
    expect(on()).toContain('в списке')
    await field.trigger('keydown', { key: 'Enter' })
    await vi.advanceTimersByTimeAsync(0)
    expect(fake.callsOf('daemon_watchlist_add')).toHaveLength(0)
    expect(market.symbol).toBe('ETHUSDT')
    expect(wrapper.emitted('picked')).toEqual([['ETHUSDT']])
    await field.setValue('s')
    await vi.advanceTimersByTimeAsync(180)
    await wrapper.findAll('[role=option]')[2].trigger('mousedown')
    await vi.advanceTimersByTimeAsync(0)
    expect(fake.callsOf('daemon_watchlist_add')).toEqual([{ symbol: 'SOLUSDT', connection: 0 }])
    wrapper.unmount()
  })

  it('sends one removal when remove is pressed twice, without charting the row', async () => {
    const { wrapper } = panel(['BTCUSDT', 'spot:ETHUSDT'])
    fake.hold('daemon_watchlist_remove').reply('daemon_watchlist_remove', { symbols: ['spot:ETHUSDT'] })
    const remove = wrapper.findAll('.assets__remove')[0]
    await remove.trigger('click')
    await remove.trigger('click')
    expect(fake.callsOf('daemon_watchlist_remove')).toEqual([{ symbol: 'BTCUSDT', connection: 0 }])
    expect(fake.callsOf('daemon_klines')).toHaveLength(0)
    fake.release('daemon_watchlist_remove')
    await vi.advanceTimersByTimeAsync(0)
    expect(wrapper.findAll('.assets__row').map((r) => r.find('.assets__sym').text())).toEqual(['ETHUSDTСпот'])
    wrapper.unmount()
  })

  it('says the list is empty, or that the filter matches nothing', async () => {
    const { wrapper, field } = panel([])
    expect(wrapper.text()).toContain('Список пуст')
    useMarketStore().watchlist = ['spot:BTCUSDT']
    await field.setValue('spot')
    expect(wrapper.text()).toContain('Ничего не найдено')
    await field.setValue('btc')
    expect(wrapper.findAll('.assets__row')).toHaveLength(1)
    wrapper.unmount()
  })
})
