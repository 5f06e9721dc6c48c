import { describe, it, expect } from 'vitest'
import { KEY_EXPIRY_WARN_DAYS, MS_PER_DAY, daysUntil, keyBarWidth, serverIpSuffix } from './keysModel'

const NOW = Date.UTC(2026, 11, 15, 12)

describe('key validity', () => {
  it.each([
    ['a past time', NOW - 10 * MS_PER_DAY, 1],
    ['now', NOW, 1],
    ['one ms ahead', NOW + 1, 1],
    ['exactly one day', NOW + MS_PER_DAY, 1],
    ['a day and a ms', NOW + MS_PER_DAY + 1, 2],
    ['the warning edge', NOW + KEY_EXPIRY_WARN_DAYS * MS_PER_DAY, KEY_EXPIRY_WARN_DAYS],
  ])('%s gives %d days', (_name, time, days) => {
    expect(daysUntil(time, NOW)).toBe(days)
  })

  it.each([
    [null, 'bybit', 0],
    [45, 'bybit', 50],
    [1, 'hyperliquid', 2],
    [400, 'hyperliquid', 100],
  ] as const)('%s days of a %s key fill %d%%', (days, exchange, width) => {
    expect(keyBarWidth(days, exchange)).toBeCloseTo(width)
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
