import { describe, it, expect, beforeEach, afterEach } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { FakeBridge } from '../testing/fakeBridge'
import { chooseLocale } from '../i18n'
import { freeColor, listColorVar, useLabListsStore, type LabList } from './labLists'
import { mount, flushPromises } from '@vue/test-utils'
import { i18n } from '../i18n'
import { useMarketStore } from '../stores/market'
import NewSettingDialog from './NewSettingDialog.vue'
import { exitText, perMonthText, returnText, rowFromFavorite, shapeText, entryText } from './labRows'

let fake: FakeBridge
beforeEach(() => {
  chooseLocale('en', false)
  setActivePinia(createPinia())
  fake = new FakeBridge().install()
})
afterEach(() => fake.uninstall())

const list = (id: number, color: string, count = 0): LabList => ({ id, name: `L${id}`, color, count })

describe('lab lists', () => {
  it('loads, keeps the limit when the reply has none and drops a filter whose list is gone', async () => {
    const s = useLabListsStore()
    fake.reply('lab_lists', { data: [list(1, 'teal', 3)], total: 5, unlisted: 2, max: 0 })
    s.filter = 9
    await s.load()
    expect([s.supported, s.max, s.filter, s.total]).toEqual([true, 20, 'all', 5])
    fake.reply('lab_lists', null)
    await s.load()
    expect([s.supported, s.lists]).toEqual([false, []])
  })
  it('a failed first load marks lists unsupported, a later failure does not', async () => {
    const s = useLabListsStore()
    fake.reject('lab_lists', { code: 'network', message: 'x', params: {} })
    await s.load()
    expect(s.supported).toBe(false)
    s.supported = true
    await s.load()
    expect(s.supported).toBe(true)
  })
  it('moves counts with entries, never below zero, and sends nothing for the same list', async () => {
    const s = useLabListsStore()
    s.lists = [list(1, 'teal', 1), list(2, 'red', 0)]
    s.unlisted = 0
    s.total = 1
    fake.reply('lab_set_list', {})
    await s.assign(10, 1, 2)
    expect(s.lists.map((l) => l.count)).toEqual([0, 1])
    await s.assign(10, 2, 2)
    expect(fake.callsOf('lab_set_list')).toEqual([{ favoriteId: 10, listId: 2 }])
    s.dropped(null)
    s.dropped(null)
    expect([s.total, s.unlisted]).toEqual([0, 0])
  })
  it('deleting the filtered list moves its entries to no list; renaming keeps the count', async () => {
    const s = useLabListsStore()
    s.lists = [list(1, 'teal', 4)]
    s.filter = 1
    s.total = 6
    s.unlisted = 2
    fake.reply('lab_list_save', { id: 1, name: 'New', color: 'red', count: 99 })
    await s.save(1, 'New', 'red')
    expect(s.lists[0]).toMatchObject({ name: 'New', color: 'red', count: 4 })
    fake.reply('lab_list_delete', {})
    await s.remove(1)
    expect([s.lists.length, s.unlisted, s.total, s.filter]).toEqual([0, 6, 6, 'all'])
  })
  it('picks the first unused colour and draws unknown colours gray', () => {
    expect(freeColor([list(1, 'violet'), list(2, 'teal')])).toBe('blue')
    expect(freeColor(['violet', 'blue', 'teal', 'yellow', 'orange', 'red', 'pink', 'gray'].map((c, i) => list(i, c)))).toBe('violet')
    expect(listColorVar('mauve')).toBe('var(--list-gray-rgb)')
  })
})

describe('lab rows', () => {
  const fav = (extra: Record<string, unknown> = {}) => ({
    favorite_id: 3,
    strategy_id: 'rsi_mr',
    symbol: 'BTCUSDT',
    timeframe: '15m',
    optimization_period_days: 60,
    params: { dca_budget_usdt: 200, dca_tp_pct: 1.2, dca_power_coef: 1.25, dca_orders: 5, dca_exit_base: 'average' },
    snapshotted_net_profit: -30,
    favorited_at: '2026-10-01T00:00:00Z',
    ...extra,
  })
  it('reads return and per-month as a share of the margin', () => {
    const r = rowFromFavorite(fav())
    expect([returnText(r), perMonthText(r), shapeText(r)]).toEqual(['\u221215.0%', '\u2248\u22127.5%', '^1.25'])
    const noMargin = rowFromFavorite(fav({ params: { dca_tp_pct: 1 }, snapshotted_net_profit: 12.5 }))
    expect([returnText(noMargin), perMonthText(noMargin)]).toEqual(['12.5 USDT', '\u22486.25 USDT'])
  })
  it('marks entries saved before the model change as old, and reads the second strategy', () => {
    expect(rowFromFavorite(fav({ favorited_at: '2026-09-04T23:59:59Z' })).oldModel).toBe(true)
    expect(rowFromFavorite(fav({ favorited_at: 'soon' })).oldModel).toBe(false)
    const ks = rowFromFavorite(fav({ strategy_id: 'kestravel', candle_type: 'HA', params: { sma_period: 50, band_pct: 0.7, stop_pct: 3, ks_sides: 'long_only', ks_first_entry: 'flip_only', ks_targets: [{ price_pct: 2, size_pct: 50 }] } }))
    expect(entryText(ks)).toBe('SMA 50 ±0.7% · HA · long · flip')
    expect(exitText(ks)).toBe('+2/50% · stop 3%')
  })
})

describe('new setting dialog', () => {
  function open(chart: { symbol: string; interval: string } = { symbol: 'BTCUSDT', interval: '60' }) {
    Object.assign(useMarketStore(), chart)
    const wrapper = mount(NewSettingDialog, { global: { plugins: [i18n] }, attachTo: document.body })
    const input = wrapper.find('[data-field="symbol"] input')
    const button = () => wrapper.find('[data-action="open"]')
    const problem = () => (wrapper.find('[data-role="problem"]').exists() ? wrapper.find('[data-role="problem"]').text() : '')
    return { wrapper, input, button, problem }
  }
  beforeEach(() => {
    fake.reply('daemon_backtest_instruments', { symbols: [], items: [{ symbol: 'BTCUSDT', kind: 'crypto' }, { symbol: 'SOLUSDT', kind: 'crypto' }, { symbol: 'spot:SOLUSDT', kind: 'crypto' }, { symbol: 'XAUUSDT', kind: 'commodity' }] })
  })

  // Whatever was typed, the report opens on the symbol in its quoted form.
  it.each([
    ['btc', 'BTCUSDT'],
    ['SOLUSDT', 'SOLUSDT'],
    ['spot:sol', 'spot:SOLUSDT'],
    ['SPOT:solusdt', 'spot:SOLUSDT'],
    ['xyz:gold', 'XAUUSDT'],
  ])('opens %s as %s', async (typed, quoted) => {
    const d = open()
    await d.input.setValue(typed)
    await flushPromises()
    expect(d.problem()).toBe('')
    await d.wrapper.find('form').trigger('submit')
    expect(d.wrapper.emitted('open')).toEqual([[{ strategy: 'zorvan', symbol: quoted, interval: '60' }]])
    d.wrapper.unmount()
  })

  it.each([
    [{ symbol: 'SOL', interval: '7' }, 'SOLUSDT', false, '15'],
    [{ symbol: 'spot:SOL', interval: 'D' }, 'SOLUSDT', true, 'D'],
  ])('starts from the chart %o', async (chart, text, spot, interval) => {
    const d = open(chart)
    expect((d.input.element as HTMLInputElement).value).toBe(text)
    expect(d.wrapper.find('.symbol__mark').exists()).toBe(spot)
    expect((d.wrapper.find('[data-field="interval"]').element as HTMLSelectElement).value).toBe(interval)
    d.wrapper.unmount()
  })

  it('blocks a spot symbol for the second strategy, an unlisted one, and a blank field without a line', async () => {
    const d = open({ symbol: 'spot:SOLUSDT', interval: '60' })
    await flushPromises()
    await d.wrapper.find('[data-field="strategy"]').setValue('kestravel')
    expect(d.problem()).toBe('Only the Zorvan strategy works on spot')
    expect(d.button().attributes('disabled')).toBeDefined()
    await d.wrapper.find('[data-field="strategy"]').setValue('zorvan')
    expect([d.problem(), d.button().attributes('disabled')]).toEqual(['', undefined])
    await d.input.setValue('NOPE')
    await flushPromises()
    expect(d.problem()).toBe('Bybit does not trade that instrument')
    await d.input.setValue('   ')
    await flushPromises()
    expect([d.problem(), d.button().attributes('disabled')]).toEqual(['', ''])
    d.wrapper.unmount()
  })

  it('lets the user open while the instrument lookup is pending', async () => {
    fake.hold('daemon_backtest_instruments')
    const d = open()
    await d.input.setValue('eth')
    await flushPromises()
    expect(d.button().attributes('disabled')).toBeUndefined()
    d.wrapper.unmount()
  })
})
