import { describe, it, expect, afterAll } from 'vitest'
import { chooseLocale } from '../i18n'
import { errorText, errorTextOr, isRefusal, refusalCode, stageText } from './errors'

const refusal = (code: string, params?: Record<string, unknown>, message = 'родной текст') => ({ code, message, params })

afterAll(() => chooseLocale('ru', false))

describe('isRefusal and refusalCode', () => {
  it.each([
    [refusal('vps_not_connected'), true],
    [{ code: 'x', message: 1 }, false],
    [{ code: 1, message: 'x' }, false],
    [null, false],
    ['vps_not_connected', false],
    [new Error('boom'), false],
  ])('%j → %j', (value, yes) => {
    expect(isRefusal(value)).toBe(yes)
    expect(refusalCode(value)).toBe(yes ? 'vps_not_connected' : '')
  })
})

describe('errorText', () => {
  const cases: Array<[string, 'ru' | 'en', unknown, string]> = [
    ['spot symbol', 'ru', refusal('symbol_not_listed', { symbol: 'spot:ETHUSDT' }), 'биржа не торгует ETHUSDT · Спот'],
    ['spot symbol', 'en', refusal('symbol_not_listed', { symbol: 'spot:ETHUSDT' }), 'the exchange does not trade ETHUSDT · Spot'],
    ['filter with own tf', 'ru', refusal('rsi_period_min', { kind: 'rsi', tf: '60', interval: '15' }), 'RSI 1ч: период должен быть не меньше 2'],
    ['filter tf as "60m" and number', 'ru', refusal('rsi_period_min', { kind: 'rsi', tf: '60m', interval: 15 }), 'RSI 1ч: период должен быть не меньше 2'],
    ['filter on the coin tf', 'ru', refusal('rsi_period_min', { kind: 'rsi', tf: '15', interval: '15' }), 'RSI: период должен быть не меньше 2'],
    ['dump window', 'ru', refusal('dump_range', { kind: 'dump', tf: '60' }), 'DUMP за 1ч: порог должен быть от 0.1 до 100%'],
    ['dump window', 'en', refusal('dump_range', { kind: 'dump', tf: '60' }), 'DUMP over 1h: the threshold must be between 0.1 and 100%'],
    ['unknown tf is none', 'en', refusal('atr_threshold_zero', { kind: 'atr_pct', tf: '7' }), 'ATR%: the threshold must be above zero'],
    ['param_range field', 'en', refusal('param_range', { field: 'leverage', min: 1, max: 10 }), '“Leverage” must be from 1 to 10'],
    ['param_range of a filter', 'ru', refusal('param_range', { field: 'leverage', min: 1, max: 10, kind: 'rsi', tf: '60', interval: '5' }), 'RSI 1ч: «Плечо» — от 1 до 10'],
    ['param_range unknown field', 'ru', refusal('param_range', { field: 'zzz', min: 1, max: 2 }), '«zzz» — от 1 до 2'],
    ['other account', 'ru', refusal('coin_other_account', { exchange: 'bybit', mode: 'demo' }), 'монету запускали на другом счёте (Bybit, демо-счёт)'],
    ['other account', 'en', refusal('coin_other_account', { exchange: 'hyperliquid', mode: 'mainnet' }), 'the coin was started on another account (HyperLiquid, live account)'],
    ['foreign position, unknown venue word', 'ru', refusal('position_foreign', { symbol: 'BTCUSDT', side: 'short', size: 2, exchange: 'okx' }), 'на бирже открыта позиция BTCUSDT (шорт, 2), которую открывал не терминал. Монета не входит поверх неё — закройте её на бирже или торгуйте другой монетой'],
    ['foreign position without side', 'en', refusal('position_foreign', { symbol: 'BTCUSDT', size: 2 }), 'the exchange has an open BTCUSDT position (, 2) that the terminal did not open. The coin does not enter on top of it — close it on the exchange or trade another coin'],
    ['min order', 'en', refusal('exchange_below_min_order', { min: 5 }), 'the order is smaller than the exchange minimum (5 USDT) — raise the budget'],
    ['low disk', 'ru', refusal('preflight_low_disk', { mb: 320 }), 'мало места на диске: 320 МБ (нужно ≥500 МБ)'],
    ['detail only', 'en', refusal('install_failed', { detail: 'не удалось подключиться к 1.2.3.4:22' }), 'не удалось подключиться к 1.2.3.4:22'],
    ['detail only without the detail', 'en', refusal('install_failed', undefined, 'установка не удалась'), 'установка не удалась'],
    ['missing placeholder', 'en', refusal('transport'), 'no connection to the server ()'],
    ['unknown code', 'en', refusal('brand_new_code', { x: 1 }, 'новая ошибка демона'), 'новая ошибка демона'],
    ['plain text', 'en', 'unknown command: foo', 'unknown command: foo'],
    ['exception', 'en', new Error('boom'), 'boom'],
    ['other value', 'en', 42, '42'],
  ]
  it.each(cases)('%s (%s)', (_name, locale, value, text) => {
    chooseLocale(locale, false)
    expect(errorText(value)).toBe(text)
  })

  it('passes markup-like parameters through as plain text', () => {
    chooseLocale('ru', false)
    const symbol = '<img src=x onerror=alert(1)>'
    expect(errorText(refusal('symbol_not_listed', { symbol }))).toBe(`биржа не торгует ${symbol}`)
  })
})

describe('errorTextOr and stageText', () => {
  it('prefers the refusal, then the fallback, then nothing', () => {
    chooseLocale('ru', false)
    expect(errorTextOr(refusal('vps_not_connected'), 'x')).toBe('сервер ещё не подключён — запустите мастер установки')
    expect(errorTextOr(null, 'ключи не заданы')).toBe('ключи не заданы')
    expect(errorTextOr(undefined, null)).toBe('')
  })
  it.each([
    ['en', 'sweeping', { done: 5, total: 20 }, 'x', 'sweeping 5 of 20'],
    ['ru', 'sweeping', { done: 5, total: 20 }, 'x', 'перебор 5 из 20'],
    ['en', 'unknown_stage', null, 'daemon stage', 'daemon stage'],
    ['en', '', null, 'daemon stage', 'daemon stage'],
    ['en', null, null, null, ''],
  ] as const)('%s %s → %s', (locale, code, params, fallback, text) => {
    chooseLocale(locale, false)
    expect(stageText(code, params, fallback)).toBe(text)
  })
})
