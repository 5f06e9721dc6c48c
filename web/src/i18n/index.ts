import { createI18n } from 'vue-i18n'
import { en, ru } from './messages'
import { russianPluralRule } from './plural'
import { readStored, writeStored } from '../storage'

export { russianPluralRule }

export const LOCALES = [
  { code: 'ru', name: 'Русский', tag: 'ru-RU' },
  { code: 'en', name: 'English', tag: 'en-US' },
] as const

export type LocaleCode = (typeof LOCALES)[number]['code']

export const DEFAULT_LOCALE: LocaleCode = 'ru'
const LOCALE_KEY = 'vokla.locale'

function isLocaleCode(code: unknown): code is LocaleCode {
  return LOCALES.some((l) => l.code === code)
}

export function localeFromTag(tag: string | null | undefined): LocaleCode | null {
  const base = (tag ?? '').toLowerCase().split(/[-_]/)[0]
  return isLocaleCode(base) ? base : null
}

export function storedLocale(): LocaleCode | null {
  const code = readStored(LOCALE_KEY)
  return isLocaleCode(code) ? code : null
}

export function browserLocale(): LocaleCode {
  if (typeof navigator === 'undefined') return DEFAULT_LOCALE
  const list = navigator.languages?.length ? navigator.languages : [navigator.language]
  for (const tag of list) {
    const code = localeFromTag(tag)
    if (code) return code
  }
  return DEFAULT_LOCALE
}

export function initialLocale(): LocaleCode {
  return storedLocale() ?? browserLocale()
}

export const i18n = createI18n({
  legacy: false,
  globalInjection: true,
  locale: initialLocale(),
  fallbackLocale: DEFAULT_LOCALE,
  messages: { ru, en },
  pluralRules: { ru: russianPluralRule },
  missingWarn: false,
  fallbackWarn: false,
})

const composer = i18n.global

export const t = composer.t as (key: string, params?: Record<string, unknown> | number) => string
export const te = (key: string): boolean => composer.te(key, composer.locale.value)
export const currentLocale = composer.locale

/**
 * A text with a count through the language's plural forms: the count picks the form and fills
 * {n} unless the parameters give {n} themselves (a count already written with digit grouping).
 */
export function tPlural(key: string, count: number, params: Record<string, unknown> = {}): string {
  const plural = composer.t as unknown as (key: string, named: Record<string, unknown>, plural: number) => string
  return plural(key, { n: count, ...params }, Math.round(Math.abs(Number(count) || 0)))
}

export function setDocumentLanguage(code: string): void {
  if (typeof document !== 'undefined') document.documentElement.lang = code
}

export function chooseLocale(code: LocaleCode, persist = true): void {
  composer.locale.value = code
  setDocumentLanguage(code)
  if (persist) writeStored(LOCALE_KEY, code)
}

export function currentLocaleTag(): string {
  const code = composer.locale.value
  return LOCALES.find((l) => l.code === code)?.tag ?? code
}

// The account's language applies only until the user picks one on this device.
export function adoptAccountLocale(tag: string | null | undefined): void {
  if (storedLocale()) return
  const code = localeFromTag(tag)
  if (code) chooseLocale(code, true)
}

setDocumentLanguage(composer.locale.value)
