import { describe, it, expect, beforeAll } from 'vitest'
import { chooseLocale } from '../i18n'
import { bannerFor, type BannerInput } from './banner'
import type { ExchangeKeysStatus } from '../bridge/tradingRecords'

beforeAll(() => chooseLocale('ru', false))
const DAY = 86_400_000
const NOW = Date.UTC(2026, 11, 1, 12)
const keys = (extra: Partial<ExchangeKeysStatus> = {}) => ({ configured: true, exchange: 'bybit', ...extra }) as ExchangeKeysStatus
const base: BannerInput = {
  syncError: '',
  keyStatus: keys(),
  notResumed: '',
  otherTroubled: [],
  marginIsolated: false,
  diskFree: null,
  connected: true,
  connectionNote: '',
  upstream: true,
  now: NOW,
}
const other = (name: string) => ({ name, exchangeLabel: 'Bybit', trouble: 'ключ не принят биржей' })

describe('banner priority', () => {
  it.each<[string, Partial<BannerInput>, string | null, 'danger' | 'warn' | null]>([
    ['nothing to say', {}, null, null],
    ['a sync error first', { syncError: 'нет связи', keyStatus: keys({ keys_unreadable: true }) }, 'нет связи', 'danger'],
    ['unreadable keys before not-resumed coins', { keyStatus: keys({ keys_unreadable: true }), notResumed: 'A' }, 'Ключи биржи на сервере не читаются', 'danger'],
    ['not-resumed coins', { notResumed: 'A, B' }, 'Не поднялись после перезапуска сервера: A, B.', 'danger'],
    ['a rejected HyperLiquid key', { keyStatus: keys({ agent_rejected: true, exchange: 'hyperliquid' }) }, 'HyperLiquid не принимает ключ', 'danger'],
    ['a Bybit key refused for its IP', { keyStatus: keys({ agent_rejected: true, key_rejected_reason: 'ip' }) }, 'IP сервера нет в списке', 'danger'],
    ['a rejected Bybit key', { keyStatus: keys({ agent_rejected: true }) }, 'Bybit не принимает ключ API:', 'danger'],
    ['one other connection', { otherTroubled: [other('')] }, 'Подключение «Bybit»: ключ не принят биржей.', 'danger'],
    ['two other connections', { otherTroubled: [other('A'), other('')] }, '2 подключения требуют внимания', 'danger'],
    ['isolated margin', { marginIsolated: true, keyStatus: keys({ configured: false }) }, 'изолированной марже', 'warn'],
    ['no keys', { keyStatus: keys({ configured: false }), diskFree: 1 }, 'Демону не переданы ключи', 'warn'],
    ['unknown keys say nothing of keys', { keyStatus: null }, null, null],
    ['900 MiB free', { diskFree: 900 * 1024 ** 2 }, 'осталось 900 MB свободного', 'warn'],
    ['1024 MiB free', { diskFree: 1024 ** 3 }, null, null],
    ['a lost stream with its reason', { connected: false, connectionNote: 'timeout', upstream: false }, 'Нет связи с сервером (timeout)', 'warn'],
    ['a lost stream without a reason', { connected: false, upstream: false }, null, null],
    ['the exchange feed down', { upstream: false }, 'Сервер потерял поток цен биржи', 'warn'],
    ['a Bybit key 13 days 5 hours from expiry', { keyStatus: keys({ agent_valid_until_ms: NOW + 13 * DAY + 5 * 3_600_000 }) }, 'Ключ API Bybit действует до 14 декабря', 'warn'],
    ['a Bybit key 14 days 1 hour from expiry', { keyStatus: keys({ agent_valid_until_ms: NOW + 14 * DAY + 3_600_000 }) }, null, null],
    ['an expiring HyperLiquid key', { keyStatus: keys({ exchange: 'hyperliquid', agent_valid_until_ms: NOW + DAY }) }, 'Ключ API-кошелька HyperLiquid', 'warn'],
  ])('%s', (_name, input, text, tone) => {
    const banner = bannerFor({ ...base, ...input })
    if (text === null) {
      expect(banner).toBeNull()
      return
    }
    expect(banner?.text).toContain(text)
    expect(banner?.tone).toBe(tone)
    expect(banner?.margin).toBe(_name === 'isolated margin')
  })
})
