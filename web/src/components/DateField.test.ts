import { describe, it, expect, afterEach } from 'vitest'
import { defineComponent, h, nextTick, ref } from 'vue'
import { mount } from '@vue/test-utils'
import { i18n, chooseLocale } from '../i18n'
import { clampDay, dayText, monthWeeks, parseDayText, partAt, stepDay } from './dateField'
import DateField from './DateField.vue'

afterEach(() => chooseLocale('ru', false))

describe('date field texts', () => {
  it.each([
    ['ru', '2026-06-21', '21.06.2026'],
    ['ru', '2026-01-05', '05.01.2026'],
    ['en', '2026-06-21', '21 Jun 2026'],
    ['en', '2026-01-05', '05 Jan 2026'],
    ['en', '2024-02-29', '29 Feb 2024'],
  ])('%s shows %s as %s, and reads it back', (locale, day, shown) => {
    chooseLocale(locale as 'ru' | 'en', false)
    expect(dayText(day)).toBe(shown)
    expect(parseDayText(shown)).toBe(day)
  })

  it.each([
    ['21.06.2026', '2026-06-21'],
    ['1.6.2026', '2026-06-01'],
    ['21/06/26', '2026-06-21'],
    ['21-06-2026', '2026-06-21'],
    ['21062026', '2026-06-21'],
    [' 2026-06-21 ', '2026-06-21'],
    ['21 июня 2026', '2026-06-21'],
    ['3 мая 2026 г.', '2026-05-03'],
    ['3 Май 2026', '2026-05-03'],
    ['21 Jun 2026', '2026-06-21'],
    ['3 Sept 2026', '2026-09-03'],
    ['21 june 2026', '2026-06-21'],
    ['Jun 21, 2026', '2026-06-21'],
    ['29.02.2024', '2024-02-29'],
    ['29.02.2026', null],
    ['31.04.2026', null],
    ['00.06.2026', null],
    ['21.13.2026', null],
    ['21.06.202', null],
    ['21 Jux 2026', null],
    ['06/21/2026', null],
    ['', null],
    ['вчера', null],
  ])('reads %j as %s', (text, day) => {
    expect(parseDayText(text)).toBe(day)
  })

  it.each([
    ['2026-06-21', '2026-01-01', '2026-12-31', '2026-06-21'],
    ['2027-01-02', null, '2026-12-18', '2026-12-18'],
    ['2025-12-31', '2026-01-01', '2026-12-18', '2026-01-01'],
    ['2026-06-21', '', '', '2026-06-21'],
  ])('keeps %s within %s … %s: %s', (day, min, max, out) => {
    expect(clampDay(day, min, max)).toBe(out)
  })

  it.each([
    ['2026-06-30', 'day', 1, '2026-07-01'],
    ['2026-03-01', 'day', -1, '2026-02-28'],
    ['2026-01-31', 'month', 1, '2026-02-28'],
    ['2026-01-15', 'month', -1, '2025-12-15'],
    ['2024-02-29', 'year', 1, '2025-02-28'],
  ] as const)('steps %s by %s %i to %s', (day, part, n, out) => {
    expect(stepDay(day, part, n)).toBe(out)
  })

  it('finds the part under the caret in both written forms', () => {
    expect([0, 2, 3, 5, 6, 10].map((c) => partAt('21.06.2026', c))).toEqual(['day', 'day', 'month', 'month', 'year', 'year'])
    expect([1, 4, 9].map((c) => partAt('21 Jun 2026', c))).toEqual(['day', 'month', 'year'])
  })

  it('lays a month out in weeks that start on Monday', () => {
    const weeks = monthWeeks(2026, 6)
    expect(weeks).toHaveLength(6)
    expect(weeks[0][0]).toBe('2026-06-01') // 1 June 2026 is a Monday
    expect(monthWeeks(2026, 3)[0][0]).toBe('2026-02-23') // 1 March 2026 is a Sunday
  })
})

describe('DateField', () => {
  const Host = defineComponent({
    setup() {
      const day = ref('2026-06-21')
      return () => h('div', [h(DateField, { modelValue: day.value, 'onUpdate:modelValue': (v: string) => (day.value = v), min: '2026-06-01', max: '2026-06-25', 'data-role': 'd' }), h('output', day.value)])
    },
  })
  const mountHost = () => mount(Host, { global: { plugins: [i18n] }, attachTo: document.body })

  it('follows the interface language without a reload', async () => {
    const w = mountHost()
    const input = w.get<HTMLInputElement>('input[data-role="d"]')
    expect(input.element.value).toBe('21.06.2026')
    chooseLocale('en', false)
    await nextTick()
    expect(input.element.value).toBe('21 Jun 2026')
    w.unmount()
  })

  it('takes a typed day on change, keeps it within the bounds and marks a text that names no day', async () => {
    const w = mountHost()
    const input = w.get<HTMLInputElement>('input[data-role="d"]')
    await input.setValue('03.06.2026')
    expect(w.get('output').text()).toBe('2026-06-03')
    await input.setValue('30.06.2026')
    expect(w.get('output').text()).toBe('2026-06-25')
    expect(input.element.value).toBe('25.06.2026')
    await input.setValue('31.02.2026')
    expect(w.get('output').text()).toBe('2026-06-25')
    expect(input.attributes('aria-invalid')).toBe('true')
    expect(input.element.value).toBe('31.02.2026')
    w.unmount()
  })

  it('steps the part under the caret with the arrows and never past a bound', async () => {
    const w = mountHost()
    const input = w.get<HTMLInputElement>('input[data-role="d"]')
    input.element.setSelectionRange(0, 0)
    await input.trigger('keydown', { key: 'ArrowUp' })
    expect(w.get('output').text()).toBe('2026-06-22')
    input.element.setSelectionRange(4, 4)
    await input.trigger('keydown', { key: 'ArrowUp' })
    expect(w.get('output').text()).toBe('2026-06-25')
    w.unmount()
  })

  it('opens a calendar with Monday-first weeks and picks a day from it by keyboard', async () => {
    const w = mountHost()
    const input = w.get<HTMLInputElement>('input[data-role="d"]')
    await input.trigger('keydown', { key: 'ArrowDown', altKey: true })
    await nextTick()
    expect(w.get('[data-role="date-title"]').text()).toBe('Июнь 2026')
    expect(w.findAll('.datef__grid th').map((th) => th.text())).toEqual(['Пн', 'Вт', 'Ср', 'Чт', 'Пт', 'Сб', 'Вс'])
    expect(w.get('[data-day="2026-06-26"]').attributes('aria-disabled')).toBe('true')
    const cur = w.get('[data-day="2026-06-21"]')
    expect(cur.attributes('tabindex')).toBe('0')
    await cur.trigger('keydown', { key: 'ArrowLeft' })
    await w.get('[data-day="2026-06-20"]').trigger('keydown', { key: 'Enter' })
    expect(w.get('output').text()).toBe('2026-06-20')
    expect(w.find('[data-role="date-calendar"]').exists()).toBe(false)
    w.unmount()
  })
})
