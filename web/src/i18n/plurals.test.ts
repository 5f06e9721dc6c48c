import { describe, it, expect, afterEach } from 'vitest'
import { chooseLocale, tPlural } from '.'
import { ru } from './messages'
import type { MessageTree } from './messages/build'
import { errorText } from '../bridge'

afterEach(() => chooseLocale('ru', false))

const COUNTS = [1, 2, 5, 11, 21, 22, 25]

describe('count texts take the plural form of their count', () => {
  it.each([
    ['sweep.form.combos', {}, ['комбинация', 'комбинации', 'комбинаций', 'комбинаций', 'комбинация', 'комбинации', 'комбинаций'], ['combination', 'combinations']],
    ['sweep.form.bars', {}, ['бар', 'бара', 'баров', 'баров', 'бар', 'бара', 'баров'], ['bar', 'bars']],
    ['sweep.combos', { over: '' }, ['1 комбинация', '2 комбинации', '5 комбинаций', '11 комбинаций', '21 комбинация', '22 комбинации', '25 комбинаций'], ['1 combination', '2 combinations']],
    ['tabs.trades.records', {}, ['1 запись', '2 записи', '5 записей', '11 записей', '21 запись', '22 записи', '25 записей'], ['1 record', '2 records']],
    ['report.view.bars', {}, ['1 свеча', '2 свечи', '5 свечей', '11 свечей', '21 свеча', '22 свечи', '25 свечей'], ['1 candle', '2 candles']],
    ['calc.note.about_bars', {}, ['около 1 бара', 'около 2 баров', 'около 5 баров', 'около 11 баров', 'около 21 бара', 'около 22 баров', 'около 25 баров'], ['about 1 bar', 'about 2 bars']],
    ['window.too_short', null, ['Окно короче 1 дня.', 'Окно короче 2 дней.', 'Окно короче 5 дней.', 'Окно короче 11 дней.', 'Окно короче 21 дня.', 'Окно короче 22 дней.', 'Окно короче 25 дней.'], ['The window is shorter than 1 day.', 'The window is shorter than 2 days.']],
    ['start.adds', {}, ['усреднение', 'усреднения', 'усреднений', 'усреднений', 'усреднение', 'усреднения', 'усреднений'], ['add fill', 'add fills']],
  ])('%s', (key, params, wantRu, wantEn) => {
    const named = (n: number) => (params === null ? { days: n } : params)
    chooseLocale('ru', false)
    expect(COUNTS.map((n) => tPlural(key, n, named(n)))).toEqual(wantRu)
    chooseLocale('en', false)
    expect([1, 2].map((n) => tPlural(key, n, named(n)))).toEqual(wantEn)
  })

  it('in refusals that count something', () => {
    const refusal = (count: number) => ({ code: 'grid_too_many', message: '—', params: { count, max: 20 } })
    chooseLocale('ru', false)
    expect(COUNTS.map((n) => errorText(refusal(n)).split(' — ')[0])).toEqual([
      '1 комбинация',
      '2 комбинации',
      '5 комбинаций',
      '11 комбинаций',
      '21 комбинация',
      '22 комбинации',
      '25 комбинаций',
    ])
    expect(errorText({ code: 'history_too_short', message: '—', params: { bars: 21 } })).toMatch(/^истории слишком мало: 21 бар\./)
    chooseLocale('en', false)
    expect([1, 2].map((n) => errorText(refusal(n)).split(',')[0])).toEqual(['1 combination', '2 combinations'])
  })

  it('throughout the catalogue: a count put before a word always goes through plural forms', () => {
    // Unit abbreviations do not decline, "из" and "не" are no nouns, {coins} is a list of names.
    const free = new Set(['из', 'не', 'кб', 'мб', 'гб', 'мс', 'мин', 'ч', 'д', 'дн', 'сут'])
    const counted = /\{(n|count|bars|days|total|orders|signals|max|rows|trades|kept|done)\}\s+([а-яё]+)/gi
    const single: string[] = []
    const walk = (tree: MessageTree, prefix: string) => {
      for (const [key, value] of Object.entries(tree)) {
        if (typeof value !== 'string') walk(value, `${prefix}${key}.`)
        else if (!value.includes(' | ')) for (const m of value.matchAll(counted)) if (!free.has(m[2].toLowerCase())) single.push(`${prefix}${key}: ${m[0]}`)
      }
    }
    walk(ru, '')
    expect(single).toEqual([])
  })
})
