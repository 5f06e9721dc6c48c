import { describe, it, expect, vi, beforeEach, afterEach } from 'vitest'
import { defineComponent, h, nextTick, ref } from 'vue'
import { mount } from '@vue/test-utils'
import { i18n, chooseLocale } from '../i18n'
import { useDialog, type DialogOptions } from '../composables/useDialog'
import { dialogStack } from '../composables/dialogStack'
import ConfirmDialog from './ConfirmDialog.vue'
import SymbolName from './SymbolName.vue'

const global = { plugins: [i18n] }

// A dialog with a form, closed by its parent on "close".
function formDialog(options: DialogOptions = {}) {
  return defineComponent({
    emits: ['close'],
    setup(_, { emit }) {
      const root = ref<HTMLElement | null>(null)
      const { escArmed } = useDialog(root, () => emit('close'), options)
      return () =>
        h('div', { ref: root, class: 'backdrop', 'data-armed': String(escArmed.value) }, [
          h('input', { class: 'name' }),
          h('button', 'ok'),
        ])
    },
  })
}

const escape = (target: EventTarget = document.activeElement ?? window) =>
  target.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }))

describe('useDialog', () => {
  beforeEach(() => {
    vi.useFakeTimers()
    chooseLocale('ru', false)
  })
  afterEach(() => {
    vi.useRealTimers()
    document.body.innerHTML = ''
    expect(dialogStack).toHaveLength(0)
  })

  it('focuses the first field, and guards an edited form with a second Escape within 3 s', async () => {
    const onClose = vi.fn()
    const w = mount(formDialog(), { attachTo: document.body, props: { onClose } })
    await nextTick()
    const input = w.find('input.name').element as HTMLInputElement
    expect(document.activeElement).toBe(input)
    input.dispatchEvent(new Event('input', { bubbles: true }))
    escape()
    expect(onClose).not.toHaveBeenCalled()
    expect(document.querySelector('.esc-hint')?.textContent).toBe(
      'Изменения не сохранены — нажмите Esc ещё раз, чтобы закрыть',
    )
    vi.advanceTimersByTime(3000)
    expect(document.querySelector('.esc-hint')).toBeNull()
    escape()
    expect(onClose).not.toHaveBeenCalled()
    vi.advanceTimersByTime(2000)
    escape()
    expect(onClose).toHaveBeenCalledOnce()
    expect(document.querySelector('.esc-hint')).toBeNull()
    w.unmount()
  })

  it('closes at the first Escape when the dirty function says clean, even after typing', () => {
    const onClose = vi.fn()
    const w = mount(formDialog({ dirty: () => false }), { attachTo: document.body, props: { onClose } })
    w.find('input').element.dispatchEvent(new Event('input', { bubbles: true }))
    escape()
    expect(onClose).toHaveBeenCalledOnce()
    w.unmount()
  })

  it('leaves the dialog open when an inner element already handled Escape', () => {
    const onClose = vi.fn()
    const w = mount(formDialog(), { attachTo: document.body, props: { onClose } })
    w.find('input').element.addEventListener('keydown', (e) => e.preventDefault())
    escape(w.find('input').element)
    expect(onClose).not.toHaveBeenCalled()
    w.unmount()
  })

  it('lets only the top dialog take keys and gives focus back on close', async () => {
    const opener = document.createElement('button')
    document.body.append(opener)
    opener.focus()
    const closeOuter = vi.fn()
    const outer = mount(formDialog({ dirty: () => false }), { attachTo: document.body, props: { onClose: closeOuter } })
    await nextTick()
    const outerInput = outer.find('input').element
    expect(document.activeElement).toBe(outerInput)
    const show = ref(true)
    const Parent = defineComponent(() => () =>
      show.value ? h(ConfirmDialog, { title: 'Удалить?', onCancel: () => (show.value = false) }) : null,
    )
    const inner = mount(Parent, { attachTo: document.body, global })
    await nextTick()
    expect(document.activeElement?.textContent?.trim()).toBe('Отмена')
    escape()
    await nextTick()
    expect(show.value).toBe(false)
    expect(closeOuter).not.toHaveBeenCalled()
    expect(document.activeElement).toBe(outerInput)
    outer.unmount()
    expect(document.activeElement).toBe(opener)
    inner.unmount()
  })

  it('keeps focus where it is when the opener is gone or keepFocus is set', async () => {
    const opener = document.createElement('button')
    document.body.append(opener)
    opener.focus()
    const w = mount(formDialog({ keepFocus: true }), { attachTo: document.body })
    await nextTick()
    expect(document.activeElement).toBe(opener)
    w.find('input').element.focus()
    opener.remove()
    w.unmount()
    expect(document.activeElement).not.toBe(opener)
  })

  it('focuses the root itself when there is nothing focusable', async () => {
    const Empty = defineComponent(() => {
      const root = ref<HTMLElement | null>(null)
      useDialog(root, () => {})
      return () => h('div', { ref: root, class: 'backdrop' }, 'text only')
    })
    const w = mount(Empty, { attachTo: document.body })
    await nextTick()
    expect(w.element.getAttribute('tabindex')).toBe('-1')
    expect(document.activeElement).toBe(w.element)
    w.unmount()
  })
})

describe('ConfirmDialog', () => {
  beforeEach(() => chooseLocale('en', false))
  afterEach(() => {
    document.body.innerHTML = ''
  })

  it('shows its title, text and slot and emits confirm and cancel', async () => {
    const w = mount(ConfirmDialog, {
      attachTo: document.body,
      global,
      props: { title: 'Stop the coin?', text: 'The position stays.', confirmLabel: 'Stop' },
      slots: { default: () => h('p', { class: 'extra' }, 'extra') },
    })
    expect(w.find('h2').text()).toBe('Stop the coin?')
    expect(w.find('.confirm-text').text()).toBe('The position stays.')
    expect(w.find('.extra').exists()).toBe(true)
    const [cancel, confirm] = w.findAll('button')
    expect(confirm.classes()).toContain('primary')
    expect(confirm.text()).toBe('Stop')
    await confirm.trigger('click')
    await cancel.trigger('click')
    await w.find('.confirm-dialog').trigger('click')
    expect(w.emitted('confirm')).toHaveLength(1)
    expect(w.emitted('cancel')).toHaveLength(1)
    await w.find('.backdrop').trigger('click')
    expect(w.emitted('cancel')).toHaveLength(2)
    w.unmount()
  })

  it('while busy disables both buttons, reads "Working…", and still cancels on Escape and backdrop', async () => {
    const w = mount(ConfirmDialog, { attachTo: document.body, global, props: { title: 'Reset?', danger: true, busy: true } })
    expect(w.find('.confirm-text').exists()).toBe(false)
    const [cancel, confirm] = w.findAll('button')
    expect([cancel.attributes('disabled'), confirm.attributes('disabled')]).toEqual(['', ''])
    expect(confirm.classes()).toContain('danger')
    expect(confirm.text()).toBe('Working…')
    escape()
    await w.find('.backdrop').trigger('click')
    expect(w.emitted('cancel')).toHaveLength(2)
    w.unmount()
  })

  it('labels the confirm button "Confirm" when no label is given', () => {
    const w = mount(ConfirmDialog, { global, props: { title: 'x' } })
    expect(w.findAll('button')[1].text()).toBe('Confirm')
    w.unmount()
  })
})

describe('SymbolName', () => {
  it.each([
    ['SPOT:ethUSDT', 'ethUSDT', true],
    [' spot:BTCUSDT', 'BTCUSDT', true],
    ['xyz:GOLD', 'xyz:GOLD', false],
    ['BTCUSDT', 'BTCUSDT', false],
  ])('%j shows %j, spot mark %j', (symbol, text, spot) => {
    chooseLocale('ru', false)
    const w = mount(SymbolName, { global, props: { symbol } })
    expect(w.find('.symbol-name__text').text()).toBe(text)
    expect(w.find('.symbol-name__market').exists()).toBe(spot)
    if (spot) expect(w.find('.symbol-name__market').text()).toBe('Спот')
  })
})
