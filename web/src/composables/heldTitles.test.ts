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
    const text = ref<string | undefined>('Аккаунт: demo')
    const w = mount({ setup: () => ({ text }), template: '<button :title="text" aria-label="аккаунт" aria-haspopup="menu">a</button>' }, { attachTo: document.body })
    const el = w.element
    press(el)
    text.value = 'Аккаунт: main'
    await nextTick()
    await flush()
    expect(el.getAttribute('title')).toBe('')
    leave(el)
    expect(el.getAttribute('title')).toBe('Аккаунт: main')
    expect(el.getAttribute('aria-label')).toBe('аккаунт')
    press(el)
    text.value = undefined
    await nextTick()
    await flush()
    leave(el)
    expect(el.hasAttribute('title')).toBe(false)
    w.unmount()
  })

  test('a control that opens nothing, refuses the press or closes its popup keeps its title', async () => {
    const on = ref(false)
    const w = mount({ setup: () => ({ on }), template: '<button :title="on ? \'Лог. шкала включена\' : \'Лог. шкала выключена\'" @click="on = !on">L</button>' }, { attachTo: document.body })
    press(w.element)
    w.element.click()
    await nextTick()
    await flush()
    expect(w.element.getAttribute('title'), 'the new state at once').toBe('Лог. шкала включена')
    w.unmount()
    for (const html of [
      '<input disabled title="только для фьючерсов" />',
      '<button aria-disabled="true" aria-haspopup="menu" title="Не больше 6 фильтров">+</button>',
      '<button aria-expanded="true" title="Календарь">c</button>',
    ]) {
      document.body.innerHTML = html
      const el = document.body.firstElementChild!
      const title = el.getAttribute('title')
      press(el)
      await flush()
      expect(el.getAttribute('title'), html).toBe(title)
    }
  })
})
