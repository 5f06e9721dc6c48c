import { describe, it, expect, beforeEach, afterEach, vi } from 'vitest'
import { chooseLocale } from '../i18n'
import { waitForDaemon } from './connections'
import {
  FORM_MODES,
  KEY_EXPIRY_WARN_DAYS,
  MS_PER_DAY,
  WIZARD_MODES,
  addBlockText,
  connectionSubtitle,
  daysUntil,
  isKeysStepRefusal,
  keyBarWidth,
  keyFormatProblem,
  modeAfterSwitch,
  serverIpSuffix,
  statusChip,
} from './keysModel'
import type { ExchangeKeysStatus } from '../bridge/tradingRecords'

const NOW = Date.UTC(2026, 11, 15, 12)
beforeEach(() => chooseLocale('en', false))

describe('key validity', () => {
  it.each([
    // a key already past its term is the most urgent case, not a negative count
    ['a past time', NOW - 10 * MS_PER_DAY, 1],
    ['now', NOW, 1],
    ['one ms ahead', NOW + 1, 1],
    ['exactly one day', NOW + MS_PER_DAY, 1],
    ['a day and a ms', NOW + MS_PER_DAY + 1, 2],
    ['13 days and an hour', NOW + 13 * MS_PER_DAY + 3_600_000, 14],
    ['the warning edge', NOW + KEY_EXPIRY_WARN_DAYS * MS_PER_DAY, KEY_EXPIRY_WARN_DAYS],
  ])('%s gives %d days', (_name, time, days) => {
    expect(daysUntil(time, NOW)).toBe(days)
  })

  it.each([
    [null, 'bybit', 0],
    [20, 'hyperliquid', 11.11],
    [20, 'bybit', 22.22],
    [1, 'hyperliquid', 2],
    [400, 'hyperliquid', 100],
  ] as const)('%s days of a %s key fill %d%%', (days, exchange, width) => {
    expect(keyBarWidth(days, exchange)).toBeCloseTo(width, 1)
  })

  it.each([
    ['', ''],
    [null, ''],
    ['  203.0.113.7 ', ' (203.0.113.7)'],
    ['2001:db8::1', ' (2001:db8::1)'],
    ['vps.example.net', ''],
    ['1.2.3', ''],
    ['1234.2.3.4', ''],
  ])('host %j gives the suffix %j', (host, suffix) => {
    expect(serverIpSuffix(host)).toBe(suffix)
  })
})

describe('key format', () => {
  const hex64 = 'a1B2'.repeat(16)
  const bybit = (apiKey: string, apiSecret = 'SECRETSECRET') => keyFormatProblem('bybit', { apiKey, apiSecret, privateKey: '' })
  const agent = (privateKey: string) => keyFormatProblem('hyperliquid', { apiKey: '', apiSecret: '', privateKey })

  it.each([
    ['8 letters', 'AbCd1234', ''],
    ['128 letters', 'x'.repeat(128), ''],
    ['surrounding blanks', '  AbCd1234 ', ''],
    ['empty', '', ''],
    ['7 letters', 'AbCd123', 'errors.key_malformed'],
    ['129 letters', 'x'.repeat(129), 'errors.key_malformed'],
    ['a dash', 'AbCd-1234', 'errors.key_malformed'],
    ['blanks only', '   ', 'errors.key_malformed'],
    ['a Cyrillic letter', 'AbCdе1234', 'errors.key_malformed'],
  ])('Bybit key with %s', (_name, key, problem) => {
    expect(bybit(key)).toBe(problem)
  })

  it('a bad Bybit secret is a problem even with a good key', () => {
    expect(bybit('AbCd1234', 'short')).toBe('errors.key_malformed')
  })

  it.each([
    ['64 hex digits', hex64, ''],
    ['0x and 64 hex digits', '0x' + hex64, ''],
    ['blanks around', `  0x${hex64}\n`, ''],
    ['empty', '', ''],
    ['63 digits', '0x' + hex64.slice(1), 'settings.keys.hl_key_format'],
    ['65 digits', '0x' + hex64 + 'a', 'settings.keys.hl_key_format'],
    ['an upper-case X', '0X' + hex64, 'settings.keys.hl_key_format'],
    ['a wallet address', '0x' + 'ab'.repeat(20), 'settings.keys.hl_key_format'],
  ])('agent key with %s', (_name, key, problem) => {
    expect(agent(key)).toBe(problem)
  })

  it.each([
    ['keys_required', true],
    ['key_malformed', true],
    ['hl_key_invalid', true],
    ['bybit_key_no_trade', true],
    ['connection_account_taken', true],
    ['connection_account_unknown', true],
    ['connection_limit', false],
    ['transport', false],
    ['', false],
  ])('%j sends the wizard back to the keys: %s', (code, back) => {
    expect(isKeysStepRefusal(code)).toBe(back)
  })
})

describe('connection texts', () => {
  it.each([
    [{ exchange: 'hyperliquid', mode: 'mainnet', label: null, account: '0x12ab34cd56ef7890' }, 'Live account · 0x12ab…7890'],
    [{ exchange: 'hyperliquid', mode: 'testnet', label: 'Play', account: '0x12ab34cd56' }, 'HyperLiquid · Testnet · UID 0x12ab34cd56'],
    [{ exchange: 'bybit', mode: 'demo', label: '  ', account: '123456' }, 'Demo account · UID 123456'],
    [{ exchange: 'bybit', mode: 'mainnet', label: 'Main', account: null }, 'Bybit · Live account'],
  ] as const)('%o reads %j', (c, text) => {
    expect(connectionSubtitle(c)).toBe(text)
  })

  it.each([
    [false, 3, '', 'The server runs at most 3 connections'],
    [false, 1, '1.3.9', 'Update the server to add a connection'],
    [false, 1, '1.4', ''],
    [false, 1, '', ''],
    // while the main keys are missing the wizard gives them first, so nothing blocks
    [true, 3, '1.0.0', ''],
  ])('keys missing %s, %d connections, daemon %j', (missing, count, version, text) => {
    expect(addBlockText(missing, count, version)).toBe(text)
  })

  const status = (s: Partial<ExchangeKeysStatus>) => ({ configured: false, agent_rejected: false, keys_unreadable: false, ...s }) as ExchangeKeysStatus
  it.each([
    [status({ keys_unreadable: true, configured: true }), 'settings.connections.chip_unreadable', 'red'],
    [status({ configured: true, agent_rejected: true }), 'settings.keys.chip_rejected', 'red'],
    [status({ configured: true }), 'settings.keys.chip_connected', 'green'],
    [status({}), '', ''],
    [null, '', ''],
  ])('status chip %#', (s, key, tone) => {
    expect(statusChip(s)).toEqual({ key, tone })
  })

  it.each([
    ['mainnet', 'bybit', WIZARD_MODES, 'mainnet'],
    ['demo', 'hyperliquid', WIZARD_MODES, 'mainnet'],
    ['testnet', 'bybit', FORM_MODES, 'demo'],
    ['mainnet', 'bybit', FORM_MODES, 'mainnet'],
  ] as const)('mode %s on switching to %s', (mode, to, modes, after) => {
    expect(modeAfterSwitch(mode, to, modes)).toBe(after)
  })
})

describe('waiting for a restarting daemon', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('asks after the first pause and stops at the first answer', async () => {
    const ask = vi.fn().mockRejectedValueOnce(new Error('down')).mockResolvedValue({})
    let over = false
    void waitForDaemon(ask).then(() => (over = true))
    await vi.advanceTimersByTimeAsync(1999)
    expect(ask).not.toHaveBeenCalled()
    await vi.advanceTimersByTimeAsync(1)
    expect(ask).toHaveBeenCalledTimes(1)
    await vi.advanceTimersByTimeAsync(1000)
    expect(ask).toHaveBeenCalledTimes(2)
    expect(over).toBe(true)
  })

  it('gives up quietly after twenty failures', async () => {
    const ask = vi.fn().mockRejectedValue(new Error('down'))
    let over = false
    void waitForDaemon(ask).then(() => (over = true))
    await vi.advanceTimersByTimeAsync(2000 + 19 * 1000)
    expect(ask).toHaveBeenCalledTimes(20)
    expect(over).toBe(true)
  })
})
