import { describe, it, expect, vi, afterEach } from 'vitest'
import { mount } from '@vue/test-utils'
import { h, nextTick } from 'vue'
import Tooltip from './Tooltip.vue'

function pointer(coarse: boolean) {
  vi.stubGlobal('matchMedia', (q: string) => ({
    matches: q === '(pointer: coarse)' ? coarse : false,
    addEventListener() {},
    removeEventListener() {},
  }))
}
const bubble = () => document.body.querySelector('[role="tooltip"]')

afterEach(() => {
  vi.unstubAllGlobals()
  vi.useRealTimers()
  document.body.innerHTML = ''
})

describe('Tooltip', () => {
  it('opens on hover and focus with a fine pointer, ignores clicks, and closes on leave', async () => {
    pointer(false)
    const w = mount(Tooltip, { attachTo: document.body, props: { text: 'почему нельзя' }, slots: { default: () => h('button', 'x') } })
    const anchor = w.find('.tip-anchor')
    await anchor.trigger('click')
    expect(bubble()).toBeNull()
    await anchor.trigger('mouseenter')
    expect(bubble()?.textContent).toBe('почему нельзя')
    expect(bubble()?.className).toBe('tip')
    await anchor.trigger('mouseleave')
    expect(bubble()).toBeNull()
    await anchor.trigger('focusin')
    expect(bubble()).not.toBeNull()
    await anchor.trigger('focusout')
    expect(bubble()).toBeNull()
    w.unmount()
  })

  it('on touch shows for 1.8 s after each tap, counted from the last tap', async () => {
    pointer(true)
    vi.useFakeTimers()
    const w = mount(Tooltip, { attachTo: document.body, props: { text: 'tip', tone: 'danger' } })
    const anchor = w.find('.tip-anchor')
    await anchor.trigger('mouseenter')
    expect(bubble()).toBeNull()
    await anchor.trigger('click')
    expect(bubble()?.className).toBe('tip tip--tone tip--danger tip--below')
    expect(bubble()?.querySelector('.tip__arrow')?.getAttribute('aria-hidden')).toBe('true')
    vi.advanceTimersByTime(1000)
    await anchor.trigger('click')
    vi.advanceTimersByTime(1000)
    await nextTick()
    expect(bubble()).not.toBeNull()
    vi.advanceTimersByTime(800)
    await nextTick()
    expect(bubble()).toBeNull()
    w.unmount()
  })

  it('a press on its control closes it until the pointer leaves; a disabled or explaining control keeps it; never over an open popup', async () => {
    pointer(false)
    const w = mount(Tooltip, { attachTo: document.body, props: { text: 'Все настройки' }, slots: { default: () => h('button', { type: 'button' }, 'PRO') } })
    const anchor = w.find('.tip-anchor')
    const control = w.find('button')
    await anchor.trigger('mouseenter')
    expect(bubble()).not.toBeNull()
    await control.trigger('pointerdown')
    expect(bubble()).toBeNull()
    await control.trigger('focusin')
    await control.trigger('click')
    await anchor.trigger('mouseenter')
    expect(bubble()).toBeNull()
    await anchor.trigger('mouseleave')
    await anchor.trigger('mouseenter')
    expect(bubble()).not.toBeNull()
    // Enter or Space on the focused control
    await control.trigger('click')
    expect(bubble()).toBeNull()
    w.unmount()

    for (const attrs of [{ disabled: true }, { 'data-explains': '' }]) {
      const kept = mount(Tooltip, { attachTo: document.body, props: { text: 'почему' }, slots: { default: () => h('button', { type: 'button', ...attrs }, 'i') } })
      await kept.find('.tip-anchor').trigger('mouseenter')
      await kept.find('button').trigger('pointerdown')
      await kept.find('button').trigger('click')
      expect(bubble()).not.toBeNull()
      kept.unmount()
    }

    const menu = mount(Tooltip, { attachTo: document.body, props: { text: 'Аккаунт' }, slots: { default: () => h('button', { type: 'button', 'aria-expanded': 'true' }, 'a') } })
    await menu.find('.tip-anchor').trigger('mouseenter')
    await menu.find('.tip-anchor').trigger('focusin')
    expect(bubble()).toBeNull()
    menu.unmount()
  })

  it('on touch a tap on a control uses it and shows nothing', async () => {
    pointer(true)
    const w = mount(Tooltip, { attachTo: document.body, props: { text: 'Все настройки' }, slots: { default: () => h('button', { type: 'button' }, 'PRO') } })
    await w.find('button').trigger('pointerdown')
    await w.find('button').trigger('focusin')
    await w.find('button').trigger('click')
    expect(bubble()).toBeNull()
    w.unmount()
  })

  it('shows nothing for an empty text and closes when unmounted', async () => {
    pointer(false)
    const empty = mount(Tooltip, { attachTo: document.body, props: { text: '' } })
    await empty.find('.tip-anchor').trigger('mouseenter')
    expect(bubble()).toBeNull()
    const w = mount(Tooltip, { attachTo: document.body, props: { text: 'x', placement: 'top' } })
    await w.find('.tip-anchor').trigger('mouseenter')
    expect(bubble()).not.toBeNull()
    w.unmount()
    expect(bubble()).toBeNull()
  })
})
