import { describe, it, expect, beforeEach, afterEach, vi } from 'vitest'
import { defineComponent, h, ref } from 'vue'
import { mount, flushPromises } from '@vue/test-utils'
import { FakeBridge } from '../testing/fakeBridge'
import { i18n } from '../i18n'
import SymbolInput from './SymbolInput.vue'

let fake: FakeBridge
beforeEach(() => {
  vi.useFakeTimers()
  fake = new FakeBridge().install()
  fake.reply('daemon_backtest_instruments', { symbols: [], items: [{ symbol: 'ETHUSDT', kind: 'crypto' }, { symbol: 'spot:ETHUSDT', kind: 'crypto' }, { symbol: 'spot:SOLUSDT', kind: 'crypto' }] })
})
afterEach(() => {
  fake.uninstall()
  vi.useRealTimers()
})

function host(initial: string, perpOnly = false) {
  const value = ref(initial)
  const wrapper = mount(
    defineComponent(() => () => h(SymbolInput, { modelValue: value.value, perpOnly, 'onUpdate:modelValue': (v: string) => (value.value = v) })),
    { global: { plugins: [i18n] }, attachTo: document.body },
  )
  return { value, wrapper, input: wrapper.find('input') }
}

describe('symbol input', () => {
  it('keeps a spot symbol only while the text stays its base', async () => {
    const { value, input, wrapper } = host('spot:ETHUSDT')
    expect((input.element as HTMLInputElement).value).toBe('ETHUSDT')
    expect(wrapper.find('.symbol__mark').exists()).toBe(true)
    await input.setValue(' ethusdt ')
    expect(value.value).toBe('spot:ETHUSDT')
    await input.setValue('ETHUSD')
    expect(value.value).toBe('ETHUSD')
    await input.setValue('ETHUSDT')
    expect(value.value).toBe('ETHUSDT')
    await input.setValue('spot:btcusdt')
    expect(value.value).toBe('SPOT:BTCUSDT')
    expect(wrapper.find('.symbol__mark').exists()).toBe(true)
    wrapper.unmount()
  })

  it('searches once per pause, drops a stale answer, and picks a spot symbol without reopening', async () => {
    const { value, input, wrapper } = host('')
    await input.setValue('E')
    await input.setValue('ET')
    vi.advanceTimersByTime(180)
    await flushPromises()
    expect(fake.callsOf('daemon_backtest_instruments')).toEqual([{ query: 'ET' }])
    expect(wrapper.findAll('.suggest li')).toHaveLength(3)
    await wrapper.findAll('.suggest li')[2].trigger('mousedown')
    expect(value.value).toBe('spot:SOLUSDT')
    expect((input.element as HTMLInputElement).value).toBe('SOLUSDT')
    expect(wrapper.find('.suggest').exists()).toBe(false)

    fake.hold('daemon_backtest_instruments')
    await input.setValue('BT')
    vi.advanceTimersByTime(180)
    await input.setValue('BTC')
    fake.reply('daemon_backtest_instruments', { symbols: ['BTUSDT'], items: [] })
    fake.release('daemon_backtest_instruments')
    await flushPromises()
    expect(wrapper.findAll('.suggest li')).toHaveLength(3)
    wrapper.unmount()
  })

  it('leaves spot symbols out with perpOnly; Escape closes only the list; Enter never submits', async () => {
    const { input, wrapper } = host('', true)
    await input.trigger('keydown', { key: 'ArrowDown' })
    await flushPromises()
    expect(wrapper.findAll('.suggest li').map((li) => li.text())).toEqual(['ETHUSDT'])
    const esc = new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true })
    const outer = vi.fn()
    document.body.addEventListener('keydown', outer)
    input.element.dispatchEvent(esc)
    await flushPromises()
    expect(wrapper.find('.suggest').exists()).toBe(false)
    expect(outer).not.toHaveBeenCalled()
    input.element.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }))
    expect(outer).toHaveBeenCalledTimes(1)
    const enter = new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true })
    input.element.dispatchEvent(enter)
    expect(enter.defaultPrevented).toBe(true)
    document.body.removeEventListener('keydown', outer)
    wrapper.unmount()
  })
})
