import { afterEach, beforeEach, describe, expect, test } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { flushPromises, mount } from '@vue/test-utils'
import { FakeBridge } from '../testing/fakeBridge'
import { chooseLocale, i18n } from '../i18n'
import { useMarketStore } from '../stores/market'
import { useCoinsStore } from '../stores/coins'
import MoveStopDialog from './MoveStopDialog.vue'
import StopCoinDialog from './StopCoinDialog.vue'
import TakePopover from './TakePopover.vue'

let fake: FakeBridge
beforeEach(() => {
  setActivePinia(createPinia())
  chooseLocale('ru', false)
  fake = new FakeBridge().install()
})
afterEach(() => {
  fake.uninstall()
  document.body.innerHTML = ''
})

/** The chart shows the coin's symbol with this last close and price tick. */
function chartAt(close: number, tick = 0.1, symbol = 'BTCUSDT') {
  const market = useMarketStore()
  market.symbol = symbol
  market.priceTick = tick
  market.candles = [{ start_ts_ms: 0, open: close, high: close, low: close, close, volume: 1, turnover: 1 }]
}

const coin = (over: Record<string, unknown> = {}) => ({
  symbol: 'BTCUSDT',
  connection: 2,
  side: 'long',
  avg_entry: 98,
  stop_price: 90,
  liq_price: undefined,
  breakeven_price: 100.26,
  tp_price: 110,
  tp_manual: false,
  ...over,
})

const mountOpts = { global: { plugins: [i18n] }, attachTo: document.body }
const button = (w: ReturnType<typeof mount>, role: string) => w.find(`[data-role="${role}"]`)

describe('move-stop dialog', () => {
  test('a far move asks once more, then sends; moved comes before close', async () => {
    chartAt(100)
    fake.reply('daemon_coin_move_stop', { coins: [] })
    const w = mount(MoveStopDialog, { ...mountOpts, props: { coin: coin() as never, initial: 40 } })
    await button(w, 'move').trigger('click')
    expect(button(w, 'move').text()).toBe('Точно −60%? Нажмите ещё раз')
    expect(fake.callsOf('daemon_coin_move_stop')).toHaveLength(0)
    await button(w, 'move').trigger('click')
    await flushPromises()
    expect(fake.callsOf('daemon_coin_move_stop')).toEqual([{ symbol: 'BTCUSDT', price: 40, connection: 2 }])
    expect(Object.keys(w.emitted())).toEqual(expect.arrayContaining(['moved', 'close']))
    const order = Object.keys(w.emitted()).filter((k) => k === 'moved' || k === 'close')
    expect(order).toEqual(['moved', 'close'])
    w.unmount()
  })

  test('problems block the button: beyond liquidation, above the price, an empty field; a change disarms', async () => {
    chartAt(100)
    const w = mount(MoveStopDialog, { ...mountOpts, props: { coin: coin({ liq_price: 80 }) as never, initial: 80 } })
    const field = w.find('input')
    expect(button(w, 'problem').text()).toBe('Стоп дальше цены ликвидации (80.0) — позицию раньше закроет ликвидация.')
    expect(button(w, 'move').attributes('disabled')).toBeDefined()
    await field.setValue('100')
    expect(button(w, 'problem').text()).toBe('Стоп лонга должен стоять ниже цены.')
    await field.setValue('abc')
    expect(button(w, 'problem').text()).toBe('Укажите цену.')
    await field.setValue('90')
    expect(button(w, 'problem').exists()).toBe(false)
    expect(button(w, 'move').attributes('disabled')).toBeUndefined()
    w.unmount()
  })

  test('a refusal stays under the field with the price kept; break-even is rounded to the tick', async () => {
    chartAt(101, 0.5)
    fake.reject('daemon_coin_move_stop', { code: 'no_position', message: 'no position', params: {} })
    const w = mount(MoveStopDialog, { ...mountOpts, props: { coin: coin() as never } })
    expect((w.find('input').element as HTMLInputElement).value).toBe('90.0')
    await w.findAll('.mstop__quick button')[0].trigger('click')
    expect((w.find('input').element as HTMLInputElement).value).toBe('100.5')
    await button(w, 'move').trigger('click')
    await flushPromises()
    expect(w.find('[role="alert"]').text()).not.toBe('')
    expect(w.emitted('close')).toBeUndefined()
    expect((w.find('input').element as HTMLInputElement).value).toBe('100.5')
    w.unmount()
  })

  test('a raw stop from the chart starts on the tick with its decimals, and what is shown is what is sent', async () => {
    chartAt(63_500, 0.1)
    fake.reply('daemon_coin_move_stop', { coins: [] })
    const w = mount(MoveStopDialog, { ...mountOpts, props: { coin: coin({ stop_price: 63_176.94732491922, avg_entry: 63_400.3978 }) as never } })
    const field = w.find('input').element as HTMLInputElement
    expect(field.value).toBe('63176.9')
    await w.findAll('.mstop__quick button')[1].trigger('click')
    expect(field.value).toBe('63400.4')
    await button(w, 'move').trigger('click')
    await flushPromises()
    expect(fake.callsOf('daemon_coin_move_stop')).toEqual([{ symbol: 'BTCUSDT', price: 63_400.4, connection: 2 }])
    w.unmount()
  })

  test('a short stop at or below the price is refused', async () => {
    chartAt(100)
    const w = mount(MoveStopDialog, { ...mountOpts, props: { coin: coin({ side: 'short' }) as never, initial: 100 } })
    expect(button(w, 'problem').text()).toBe('Стоп шорта должен стоять выше цены.')
    w.unmount()
  })
})

describe('stop dialog', () => {
  test('a coin without a position has one option, which stops and closes', async () => {
    const w = mount(StopCoinDialog, { ...mountOpts, props: { symbol: 'BTCUSDT', inPosition: false, partial: true } })
    const options = w.findAll('.halt__option')
    expect(options.map((o) => o.find('b').text())).toEqual(['Остановить стратегию'])
    expect(button(w, 'partial').exists()).toBe(false)
    await options[0].trigger('click')
    expect(w.emitted('stop')).toEqual([['close_and_stop']])
    w.unmount()
  })

  test('in position: four kinds in order; the partial close only when offered', async () => {
    const main = mount(StopCoinDialog, { ...mountOpts, props: { symbol: 'BTCUSDT', inPosition: true } })
    expect(main.findAll('.halt__option').map((o) => o.attributes('data-kind'))).toEqual(['after_cycle', 'close_and_continue', 'close_and_stop', 'keep_position'])
    expect(button(main, 'partial').exists()).toBe(false)
    main.unmount()
    const second = mount(StopCoinDialog, { ...mountOpts, props: { symbol: 'BTCUSDT', inPosition: true, partial: true } })
    expect(button(second, 'close-part').text()).toBe('Закрыть 50% по рынку')
    second.unmount()
  })

  test.each([
    ['0', false],
    ['0.5', false],
    ['1', true],
    ['100', true],
    ['101', false],
  ])('a partial close of %s percent is allowed: %s', async (text, ok) => {
    const w = mount(StopCoinDialog, { ...mountOpts, props: { symbol: 'BTCUSDT', inPosition: true, partial: true } })
    await w.find('.halt__pct input').setValue(text)
    await button(w, 'close-part').trigger('click')
    expect(button(w, 'close-part').attributes('disabled') === undefined).toBe(ok)
    expect(w.emitted('close-part')).toEqual(ok ? [[Number(text)]] : undefined)
    w.unmount()
  })

  test('the slider at 0 disables the close; busy locks the options and the cancel', async () => {
    const w = mount(StopCoinDialog, { ...mountOpts, props: { symbol: 'BTCUSDT', inPosition: true, partial: true } })
    await w.find('.halt__slider').setValue('0')
    expect(button(w, 'close-part').attributes('disabled')).toBeDefined()
    await w.setProps({ busy: true })
    expect(w.findAll('.halt__option').every((o) => o.attributes('disabled') !== undefined)).toBe(true)
    expect(w.find('.halt__cancel').attributes('disabled')).toBeDefined()
    w.unmount()
  })
})

describe('take popover', () => {
  const props = (over: Record<string, unknown> = {}) => ({ coin: coin(over) as never, initial: 112.3, x: 100, y: 100, width: 800, height: 500, sheet: false })

  test('the price is rounded to the tick, the steps move by it and every change is previewed; unmount clears it', async () => {
    chartAt(105, 0.5)
    const previews: Array<number | null> = []
    const w = mount(TakePopover, { ...mountOpts, props: { ...props(), onPreview: (p: number | null) => previews.push(p) } })
    expect((w.find('input').element as HTMLInputElement).value).toBe('112.5')
    await w.find('[aria-label="Выше на шаг"]').trigger('click')
    expect((w.find('input').element as HTMLInputElement).value).toBe('113.0')
    await w.find('[aria-label="Ниже на шаг"]').trigger('click')
    await w.find('[aria-label="Ниже на шаг"]').trigger('click')
    expect((w.find('input').element as HTMLInputElement).value).toBe('112.0')
    w.unmount()
    expect(previews).toEqual([112.5, 113, 112.5, 112, null])
  })

  test('a take at the current price is refused, but the reset sends null at once and merges the reply', async () => {
    chartAt(110)
    fake.reply('daemon_coin_move_take', { coins: [{ symbol: 'BTCUSDT', connection: 2 }] })
    const w = mount(TakePopover, { ...mountOpts, props: { ...props({ tp_manual: true }), initial: 110 } })
    expect(button(w, 'problem').text()).toBe('Тейк не выше нынешней цены исполнился бы сразу — закройте позицию кнопкой «Стоп».')
    await w.find('input').trigger('keydown', { key: 'Enter' })
    expect(fake.callsOf('daemon_coin_move_take')).toHaveLength(0)
    await button(w, 'reset').trigger('click')
    await flushPromises()
    expect(fake.callsOf('daemon_coin_move_take')).toEqual([{ symbol: 'BTCUSDT', price: null, connection: 2 }])
    expect(useCoinsStore().allCoins.map((c) => c.symbol)).toEqual(['BTCUSDT'])
    expect(w.emitted('close')).toHaveLength(1)
    w.unmount()
  })

  test('a far take asks once more before sending', async () => {
    chartAt(100)
    fake.reply('daemon_coin_move_take', { coins: [] })
    const w = mount(TakePopover, { ...mountOpts, props: { ...props(), initial: 200 } })
    await button(w, 'move').trigger('click')
    expect(button(w, 'move').text()).toBe('Точно +100%? Нажмите ещё раз')
    await button(w, 'move').trigger('click')
    await flushPromises()
    expect(fake.callsOf('daemon_coin_move_take')).toEqual([{ symbol: 'BTCUSDT', price: 200, connection: 2 }])
    w.unmount()
  })
})
