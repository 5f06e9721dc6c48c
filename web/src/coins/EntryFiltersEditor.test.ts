import { describe, it, expect, beforeEach } from 'vitest'
import { mount } from '@vue/test-utils'
import { reactive, nextTick } from 'vue'
import { chooseLocale, i18n } from '../i18n'
import { newFilter, type Filter } from './filterCatalogue'
import EntryFiltersEditor from './EntryFiltersEditor.vue'

beforeEach(() => chooseLocale('ru', false))

function editor(filters: Filter[], interval = '5', hints = true) {
  const list = reactive(filters)
  const wrapper = mount(EntryFiltersEditor, { props: { filters: list, interval, hints, emptyHint: 'пусто' }, global: { plugins: [i18n] } })
  return { list, wrapper }
}
const kinds = (list: Filter[]) => list.map((f) => f.kind)

describe('entry filters editor', () => {
  it('inserts a new filter after those of the same or earlier kinds, in the owner’s own list', async () => {
    const { list, wrapper } = editor([newFilter('rsi'), newFilter('adx')])
    const owned = list
    await wrapper.find('[data-add="sma"]').trigger('click')
    await wrapper.find('[data-add="rsi"]').trigger('click')
    expect(kinds(list)).toEqual(['rsi', 'rsi', 'sma', 'adx'])
    expect(list).toBe(owned)
    expect(wrapper.emitted('update:filters')).toBeUndefined()
  })

  it('keeps the other cards when one is removed', async () => {
    const { list, wrapper } = editor([newFilter('rsi'), newFilter('sma'), newFilter('adx')])
    const adxInput = wrapper.findAll('.fed__card')[2].find('input').element
    await wrapper.findAll('.fed__x')[1].trigger('click')
    expect(kinds(list)).toEqual(['rsi', 'adx'])
    expect(wrapper.findAll('.fed__card')[1].find('input').element).toBe(adxInput)
  })

  it('at six filters the add buttons do nothing; seven from a preset show 7 of 6', async () => {
    const { list, wrapper } = editor(Array.from({ length: 6 }, () => newFilter('rsi')))
    await wrapper.find('[data-add="sma"]').trigger('click')
    expect(list.length).toBe(6)
    expect(wrapper.find('[data-add="sma"]').attributes('aria-disabled')).toBe('true')
    await wrapper.find('.fed__x').trigger('click')
    await wrapper.find('[data-add="sma"]').trigger('click')
    expect(list.length).toBe(6)
    const seven = editor(Array.from({ length: 7 }, () => newFilter('rsi'))).wrapper
    expect(seven.find('.fed__count').text()).toBe('7 из 6')
  })

  it('offers only whole multiples of the coin timeframe, DUMP any, and keeps a value no longer allowed', async () => {
    const { wrapper } = editor([newFilter('rsi', '15'), newFilter('dump')])
    const options = (i: number) => wrapper.findAll('.fed__card')[i].findAll('.fed__tf option').map((o) => o.text())
    expect(options(0)).toEqual(['5м — как у монеты', '15м', '30м', '1ч', '2ч', '4ч', '1д'])
    expect(options(1).slice(0, 3)).toEqual(['5м — как у монеты', '1м', '3м'])
    await wrapper.setProps({ interval: '30' })
    const select = wrapper.findAll('.fed__card')[0].find('.fed__tf select').element as HTMLSelectElement
    expect(options(0)).toContain('15м')
    expect(select.value).toBe('15')
  })

  it('reversing ADX changes its level label and hint, and going back removes the member', async () => {
    const { list, wrapper } = editor([newFilter('adx')])
    const card = () => wrapper.find('.fed__card')
    await card().find('[data-field="condition"]').setValue('above')
    expect(list[0].above).toBe(true)
    expect(card().text()).toContain('Вход при ADX >')
    expect(card().text()).toContain('20 — ADX выше 20')
    await card().find('[data-field="condition"]').setValue('below')
    expect('above' in list[0]).toBe(false)
  })

  it('stores the leading number of a typed value, else the text; RSI 100 gets its note', async () => {
    const { list, wrapper } = editor([newFilter('rsi')])
    await wrapper.find('[data-field="period"]').setValue('1.5x')
    await wrapper.find('[data-field="entry_below"]').setValue('abc')
    expect([list[0].period, list[0].entry_below]).toEqual([1.5, 'abc'])
    await wrapper.find('[data-field="entry_below"]').setValue('100')
    await nextTick()
    expect(wrapper.text()).toContain('RSI 100 — условие всегда истинно после прогрева.')
  })

  it('without hints shows no kind hint and no DUMP-with-SMA note, but the DUMP tooltip stays', () => {
    const { wrapper } = editor([newFilter('sma'), newFilter('dump')], '5', false)
    expect(wrapper.findAll('.fed__card .fed__hint')).toHaveLength(0)
    expect(wrapper.find('[data-kind="dump"] .ask').exists()).toBe(true)
    const withHints = editor([newFilter('sma'), newFilter('dump')]).wrapper
    expect(withHints.find('[data-kind="dump"]').text()).toContain('С SMA вместе срабатывает редко')
  })

  it('an empty list shows the owner’s hint', () => {
    expect(editor([]).wrapper.find('.fed > .fed__hint').text()).toBe('пусто')
  })
})
