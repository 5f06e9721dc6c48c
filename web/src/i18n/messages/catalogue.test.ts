import { describe, it, expect } from 'vitest'
import { en, ru } from '.'
import { ERROR_TEXTS } from './errors'
import { chooseLocale, t } from '..'
import { duplicateKeys, type MessageTree } from './build'

function flatten(tree: MessageTree, prefix = '', out = new Map<string, string>()): Map<string, string> {
  for (const [key, value] of Object.entries(tree)) {
    if (typeof value === 'string') out.set(prefix + key, value)
    else flatten(value, `${prefix}${key}.`, out)
  }
  return out
}
const placeholders = (text: string) => [...new Set([...text.matchAll(/\{(\w+)\}/g)].map((m) => m[1]))].sort()

const flatRu = flatten(ru)
const flatEn = flatten(en)

describe('message catalogue', () => {
  it('has the same keys and placeholders in both languages', () => {
    expect([...flatEn.keys()]).toEqual([...flatRu.keys()])
    const mismatched = [...flatRu].filter(([key, text]) => placeholders(text).join() !== placeholders(flatEn.get(key)!).join())
    expect(mismatched).toEqual([])
  })

  it.each([
    ['errors.max_trade_negative', 'длительность сделки не может быть отрицательной', 'the trade duration cannot be negative'],
    [
      'errors.key_malformed',
      'это не похоже на ключ Bybit: ключ и секрет — латинские буквы и цифры. Скопируйте их заново',
      'this does not look like a Bybit key: the key and secret are Latin letters and digits. Copy them again',
    ],
  ])('%s reads as the form and the key check say it', (key, textRu, textEn) => {
    expect([flatRu.get(key), flatEn.get(key)]).toEqual([textRu, textEn])
  })

  it('takes each key from one area only', () => {
    expect(duplicateKeys).toEqual([])
  })

  it('keeps three plural forms in Russian and two in English', () => {
    for (const [key, text] of flatRu) {
      if (!text.includes(' | ')) continue
      expect(text.split(' | '), key).toHaveLength(3)
      expect(flatEn.get(key)!.split(' | '), key).toHaveLength(2)
    }
  })

  it('compiles every message to a non-empty text in both languages', () => {
    for (const locale of ['ru', 'en'] as const) {
      chooseLocale(locale, false)
      const flat = locale === 'ru' ? flatRu : flatEn
      for (const [key, text] of flat) {
        const params = Object.fromEntries(placeholders(text).map((p) => [p, `<${p}>`]))
        const out = text.includes(' | ') ? t(key, 2) : t(key, params)
        expect(out, `${locale} ${key}`).not.toBe(key)
        expect(out, `${locale} ${key}`).not.toBe('')
        for (const p of Object.keys(params)) if (!text.includes(' | ')) expect(out).toContain(`<${p}>`)
      }
    }
  }, 30_000)

  it('numbers the error codes in order, each once', () => {
    const numbers = Object.values(ERROR_TEXTS).map(([n]) => n)
    expect(numbers).toEqual([...numbers].sort((a, b) => a - b))
    expect(new Set(numbers).size).toBe(numbers.length)
    expect(numbers).toHaveLength(227)
    expect(ERROR_TEXTS.internal[0]).toBe(0)
    expect(ERROR_TEXTS.daemon_downgrade[0]).toBe(250)
  })

  it('renders a missing placeholder empty', () => {
    chooseLocale('ru', false)
    expect(t('errors.preflight_low_disk', {})).toBe('мало места на диске:  МБ (нужно ≥500 МБ)')
    expect(t('errors.preflight_low_disk', { mb: 320 })).toBe('мало места на диске: 320 МБ (нужно ≥500 МБ)')
  })
})

describe('area message tables', () => {
  it('name every installer step and every sign-in and setup text in both languages', async () => {
    const { INSTALL_STEPS } = await import('../../setup/setupForm')
    for (const step of INSTALL_STEPS) {
      expect(flatRu.has(`install.step.${step}`), step).toBe(true)
      expect(flatEn.has(`install.step.${step}`), step).toBe(true)
    }
    for (const key of ['login.needs_account', 'login.open_failed', 'setup.get_vps', 'setup.camera_denied', 'setup.aim_camera']) {
      expect(flatRu.get(key), key).toBeTruthy()
      expect(flatEn.get(key), key).toBeTruthy()
    }
  })
  it('refuses two tables that claim the same namespace', async () => {
    const { buildCatalogue } = await import('./build')
    expect(() => buildCatalogue({ login: { a: ['а', 'a'] } }, { login: { b: ['б', 'b'] } })).toThrow(/"login"/)
  })
})
