import { describe, it, expect, beforeEach } from 'vitest'
import { russianPluralRule } from './plural'
import { adoptAccountLocale, browserLocale, chooseLocale, currentLocaleTag, initialLocale, localeFromTag, t } from '.'

describe('russianPluralRule', () => {
  it.each([
    [[1, 21, 101], 0],
    [[2, 3, 4, 22, 104], 1],
    [[0, 5, 11, 12, 14, 25, 111], 2],
  ])('counts %j take form %i of three', (counts, form) => {
    for (const n of counts) expect(russianPluralRule(n, 3)).toBe(form)
  })
  it('has a zero form with four forms and caps at the last form', () => {
    expect(russianPluralRule(0, 4)).toBe(0)
    expect(russianPluralRule(1, 4)).toBe(1)
    expect(russianPluralRule(5, 4)).toBe(3)
    expect(russianPluralRule(5, 2)).toBe(1)
    expect(russianPluralRule(-21, 3)).toBe(0)
  })
  it('fills plural messages in both languages', () => {
    chooseLocale('ru', false)
    expect([1, 3, 11, 21].map((n) => t('units.days', n))).toEqual(['1 день', '3 дня', '11 дней', '21 день'])
    chooseLocale('en', false)
    expect([0, 1, 2].map((n) => t('units.days', n))).toEqual(['0 days', '1 day', '2 days'])
  })
})

describe('language choice', () => {
  beforeEach(() => {
    localStorage.clear()
    chooseLocale('ru', false)
  })
  function browserLanguages(list: string[] | undefined, single = 'fr-FR') {
    Object.defineProperty(navigator, 'languages', { value: list, configurable: true })
    Object.defineProperty(navigator, 'language', { value: single, configurable: true })
  }

  it.each([
    ['en-GB', 'en'],
    ['RU', 'ru'],
    ['ru_RU', 'ru'],
    ['de-DE', null],
    ['', null],
    [undefined, null],
  ])('localeFromTag(%j) is %j', (tag, code) => {
    expect(localeFromTag(tag)).toBe(code)
  })

  it('ignores a stored code it does not know and takes the first supported browser language', () => {
    localStorage.setItem('vokla.locale', 'de')
    browserLanguages(['de-DE', 'en-US', 'ru'])
    expect(initialLocale()).toBe('en')
  })
  it('falls back to Russian for a French browser and reads the single language without a list', () => {
    browserLanguages(['fr-FR'])
    expect(browserLocale()).toBe('ru')
    browserLanguages(undefined, 'en-US')
    expect(browserLocale()).toBe('en')
  })
  it('prefers the stored choice', () => {
    localStorage.setItem('vokla.locale', 'en')
    browserLanguages(['ru-RU'])
    expect(initialLocale()).toBe('en')
  })
  it('treats blocked storage as no choice', () => {
    const orig = Storage.prototype.getItem
    Storage.prototype.getItem = () => {
      throw new Error('blocked')
    }
    try {
      browserLanguages(['en-US'])
      expect(initialLocale()).toBe('en')
    } finally {
      Storage.prototype.getItem = orig
    }
  })

  it('adopts the account language only while nothing is stored', () => {
    adoptAccountLocale('en-US')
    expect(currentLocaleTag()).toBe('en-US')
    expect(localStorage.getItem('vokla.locale')).toBe('en')
    expect(document.documentElement.lang).toBe('en')
    localStorage.setItem('vokla.locale', 'ru')
    chooseLocale('ru', false)
    adoptAccountLocale('en-US')
    expect(currentLocaleTag()).toBe('ru-RU')
  })
  it.each([[''], [null], ['de-DE']])('an account language %j changes nothing', (tag) => {
    adoptAccountLocale(tag)
    expect(currentLocaleTag()).toBe('ru-RU')
    expect(localStorage.getItem('vokla.locale')).toBeNull()
  })
})
