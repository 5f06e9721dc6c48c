import { afterEach, beforeEach, describe, expect, test } from 'vitest'
import { nextTick, ref } from 'vue'
import { mount } from '@vue/test-utils'
import { holdTitlesWhilePressed } from './heldTitles'

const flush = () => new Promise((r) => setTimeout(r, 0))
const press = (el: Element) => el.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }))
const leave = (el: Element, to: Element | null = document.body) => el.dispatchEvent(new PointerEvent('pointerout', { bubbles: true, relatedTarget: to }))

let stop: () => void
beforeEach(() => {
  stop = holdTitlesWhilePressed(window)
})
afterEach(() => {
  stop()
  document.body.innerHTML = ''
})

describe('titles held while pressed', () => {
  test('a press empties the title and keeps the name; leaving gives it back, not while the popup is open', async () => {
    const expanded = ref(false)
    const w = mount({ setup: () => ({ expanded }), template: '<button title="Календарь" :aria-expanded="String(expanded)"><i>x</i></button>' }, { attachTo: document.body })
    const el = w.element
    press(el.querySelector('i')!)
    expect(el.getAttribute('title')).toBe('')
    expect(el.getAttribute('aria-label')).toBe('Календарь')
    expanded.value = true
    await nextTick()
    leave(el.querySelector('i')!, el)
    leave(el)
    await flush()
    expect(el.getAttribute('title'), 'the popup it opened is open').toBe('')
    expanded.value = false
    await nextTick()
    await flush()
    expect(el.getAttribute('title')).toBe('Календарь')
    expect(el.hasAttribute('aria-label')).toBe(false)
    w.unmount()
  })

  test('a title the page changes or takes away meanwhile is what comes back', async () => {
    const text = ref<string | undefined>('авто включён')
    const w = mount({ setup: () => ({ text }), template: '<button :title="text" aria-label="авто">a</button>' }, { attachTo: document.body })
    const el = w.element
    press(el)
    text.value = 'авто выключен'
    await nextTick()
    await flush()
    expect(el.getAttribute('title')).toBe('')
    leave(el)
    expect(el.getAttribute('title')).toBe('авто выключен')
    expect(el.getAttribute('aria-label')).toBe('авто')
    press(el)
    text.value = undefined
    await nextTick()
    await flush()
    leave(el)
    expect(el.hasAttribute('title')).toBe(false)
    w.unmount()
  })

  test('a disabled control keeps the title that says why', () => {
    document.body.innerHTML = '<input disabled title="только для фьючерсов" />'
    const el = document.body.firstElementChild!
    press(el)
    expect(el.getAttribute('title')).toBe('только для фьючерсов')
  })
})
