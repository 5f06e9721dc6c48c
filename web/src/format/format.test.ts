import { describe, it, expect, afterAll } from 'vitest'
import { chooseLocale } from '../i18n'
import {
  bareSymbol,
  compareVersions,
  durationText,
  exchangeName,
  formatDate,
  formatDateTime,
  formatCount,
  formatNumber,
  formatTime,
  marketOf,
  normalizeSymbol,
  parseTimeframe,
  spotBase,
  spotMinDaemonVersion,
  spotNeedsNewerDaemon,
  symbolLabel,
  timeframeLabel,
  timeframeParam,
  toAnalysisSymbol,
} from '.'

afterAll(() => chooseLocale('ru', false))
const NBSP = '\u00a0'

describe('compareVersions', () => {
  it.each([
    ['1.10.0', '1.9.9', 1],
    ['1.4', '1.4.0', 0],
    ['', '1.0', -1],
    ['0.87.3-beta', '0.87.3', 0],
    ['0.88.0', '0.89.0', -1],
    [' 2 . 1', '2.0.9', 1],
    ['x.1', '0.1', 0],
  ])('%j vs %j has sign %i', (a, b, sign) => {
    expect(Math.sign(compareVersions(a, b))).toBe(sign)
  })
})

describe('symbols', () => {
  it.each([
    ['  btcusdt ', 'BTCUSDT'],
    ['SPOT:eth', 'spot:ETH'],
    ['Spot:eth', 'spot:ETH'],
    ['xyz:gold', 'xyz:GOLD'],
    ['', ''],
  ])('normalizeSymbol(%j) = %j', (input, out) => expect(normalizeSymbol(input)).toBe(out))

  it.each([
    ['spot:BTCUSDT', 'BTCUSDT', 'spot', 'BTCUSDT'],
    [' SPOT:ethusdt', 'ethusdt', 'spot', 'ethusdt'],
    ['spotBTC', null, 'perp', 'spotBTC'],
    ['xyz:GOLD', null, 'perp', 'xyz:GOLD'],
    ['BTCUSDT', null, 'perp', 'BTCUSDT'],
  ])('%j: spotBase %j, market %s, bare %j', (symbol, base, market, bare) => {
    expect(spotBase(symbol)).toBe(base)
    expect(marketOf(symbol)).toBe(market)
    expect(bareSymbol(symbol)).toBe(bare)
  })

  it('labels spot symbols in the current language', () => {
    chooseLocale('ru', false)
    expect(symbolLabel('spot:ETHUSDT')).toBe('ETHUSDT · Спот')
    expect(symbolLabel('BTCUSDT')).toBe('BTCUSDT')
    chooseLocale('en', false)
    expect(symbolLabel('spot:ETHUSDT')).toBe('ETHUSDT · Spot')
  })

  it.each([
    ['eth', 'ETHUSDT'],
    ['ETHUSDT', 'ETHUSDT'],
    ['', ''],
    ['  ', ''],
    ['spot:eth', 'spot:ETHUSDT'],
    ['spot:ETHUSDT', 'spot:ETHUSDT'],
    ['xyz:gold', 'XAUUSDT'],
    ['xyz:XYZ100', 'QQQUSDT'],
    ['xyz:TSLA', 'TSLAUSDT'],
  ])('toAnalysisSymbol(%j) = %j', (input, out) => expect(toAnalysisSymbol(input)).toBe(out))

  it.each([
    ['spot:ETHUSDT', '0.88.0', 'hyperliquid', true],
    ['spot:ETHUSDT', '0.88.0', 'bybit', false],
    ['spot:ETHUSDT', '0.87.2', undefined, true],
    ['spot:ETHUSDT', '', 'hyperliquid', false],
    ['ETHUSDT', '0.1.0', 'hyperliquid', false],
  ])('spotNeedsNewerDaemon(%j, %j, %j) = %j', (symbol, version, exchange, yes) => {
    expect(spotNeedsNewerDaemon(symbol, version, exchange)).toBe(yes)
  })
  it('knows the spot minimum of each exchange', () => {
    expect(spotMinDaemonVersion('hyperliquid')).toBe('0.89.0')
    expect(spotMinDaemonVersion('bybit')).toBe('0.87.3')
    expect(spotMinDaemonVersion('other')).toBe('0.87.3')
  })
})

describe('timeframes and venues', () => {
  it.each([
    ['15', '15'],
    ['15m', '15'],
    [' 60m ', '60'],
    ['D', 'D'],
    ['Dm', null],
    ['7', null],
    ['', null],
  ])('parseTimeframe(%j) = %j', (input, id) => expect(parseTimeframe(input)).toBe(id))

  it('labels timeframes in both languages', () => {
    chooseLocale('ru', false)
    expect(['1', '60m', 'D', 'weekly', '', undefined].map((x) => timeframeLabel(x as string))).toEqual(['1м', '1ч', '1д', 'weekly', '—', '—'])
    chooseLocale('en', false)
    expect(['240', '120'].map(timeframeLabel)).toEqual(['4h', '2h'])
  })
  it('writes timeframe parameters and exchange names', () => {
    expect(['5', 'D'].map(timeframeParam)).toEqual(['5m', 'D'])
    expect(['bybit', 'hyperliquid', 'okx'].map(exchangeName)).toEqual(['Bybit', 'HyperLiquid', ''])
  })
})

describe('numbers, dates and durations', () => {
  const ms = Date.UTC(2026, 2, 7, 14, 5)
  it.each([
    ['ru', 1234.5, { maximumFractionDigits: 2 }, `1${NBSP}234,5`],
    ['en', 1234.5, { maximumFractionDigits: 2 }, '1,234.5'],
    ['ru', '0.1234', { style: 'percent', maximumFractionDigits: 1 }, `12,3${NBSP}%`],
    ['en', 0.5, { style: 'percent' }, '50%'],
    ['en', 3, { minimumFractionDigits: 2 }, '3.00'],
  ] as const)('formatNumber in %s of %j', (locale, value, options, text) => {
    chooseLocale(locale, false)
    expect(formatNumber(value, options)).toBe(text)
  })

  it.each([
    ['ru', 49800, `49${NBSP}800`],
    ['en', 49800, '49,800'],
    ['ru', 1000, `1${NBSP}000`],
    ['ru', 200, '200'],
    ['en', '1234567', '1,234,567'],
    ['ru', -0.4, '0'],
    ['en', 12.6, '13'],
    ['ru', null, '—'],
    ['en', Number.NaN, '—'],
  ] as const)('formatCount in %s of %j', (locale, value, text) => {
    chooseLocale(locale, false)
    expect(formatCount(value)).toBe(text)
  })

  it.each([
    ['ru', { day: '2-digit', month: '2-digit', timeZone: 'UTC' }, '07.03'],
    ['en', { day: '2-digit', month: '2-digit', timeZone: 'UTC' }, '07 Mar'],
    ['en', { day: 'numeric', month: 'numeric', year: '2-digit', timeZone: 'UTC' }, '7 Mar 2026'],
    ['en', { month: 'long', year: 'numeric', timeZone: 'UTC' }, 'March 2026'],
    ['ru', { day: 'numeric', month: 'numeric', year: 'numeric', timeZone: 'UTC' }, '07.03.2026'],
  ] as const)('formatDate in %s with %j', (locale, options, text) => {
    chooseLocale(locale, false)
    expect(formatDate(ms, options)).toBe(text)
  })

  // Local noon, so that the machine's time zone cannot move the day of a date without one.
  const localNoon = new Date(2025, 11, 18, 12).getTime()
  const utcNoon = Date.UTC(2025, 11, 18, 12)
  it.each([
    ['ru', localNoon, undefined, '18.12.2025'],
    ['en', localNoon, undefined, '18 Dec 2025'],
    ['ru', utcNoon, { timeZone: 'UTC' }, '18.12.2025'],
    ['en', utcNoon, { timeZone: 'UTC' }, '18 Dec 2025'],
    ['en', utcNoon, { year: 'numeric', timeZone: 'UTC' }, '2025'],
    ['en', utcNoon, { weekday: 'short', timeZone: 'UTC' }, 'Thu'],
    ['en', utcNoon, { day: 'numeric', month: 'long', year: 'numeric', timeZone: 'UTC' }, 'December 18, 2025'],
  ] as const)('formatDate in %s of %i with %j, whatever the machine locale', (locale, at, options, text) => {
    chooseLocale(locale, false)
    expect(formatDate(at, options)).toBe(text)
  })

  it('the date-time without date parts asked follows the same rule', () => {
    chooseLocale('en', false)
    expect(formatDateTime(utcNoon, { timeZone: 'UTC' })).toBe('18 Dec 2025')
    chooseLocale('ru', false)
    expect(formatDateTime(utcNoon, { timeZone: 'UTC' })).toBe('18.12.2025')
  })

  it('formats time and date-time, keeping English months named', () => {
    chooseLocale('ru', false)
    expect(formatTime(ms, { hour: '2-digit', minute: '2-digit', timeZone: 'UTC' })).toBe('14:05')
    expect(formatDateTime(ms, { day: '2-digit', month: '2-digit', hour: '2-digit', minute: '2-digit', timeZone: 'UTC' })).toBe('07.03, 14:05')
    chooseLocale('en', false)
    expect(formatDateTime(ms, { day: '2-digit', month: '2-digit', hour: '2-digit', minute: '2-digit', hour12: false, timeZone: 'UTC' })).toBe('07 Mar, 14:05')
  })

  it.each([
    ['ru', 59 * 60000, '59 мин'],
    ['ru', 59.4 * 60000, '59 мин'],
    ['ru', 59.6 * 60000, '1 ч'],
    ['en', 90 * 60000, '1 h 30 min'],
    ['en', 48 * 3600000, '2 d'],
    ['ru', 50 * 3600000, '2 д 2 ч'],
    ['en', 0, '0 min'],
  ] as const)('durationText in %s of %i ms', (locale, span, text) => {
    chooseLocale(locale, false)
    expect(durationText(span)).toBe(text)
  })
})
