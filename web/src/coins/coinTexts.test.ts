import { describe, it, expect, beforeEach } from 'vitest'
import { chooseLocale } from '../i18n'
import type { CoinStatusView, NotResumedCoin } from '../bridge/tradingRecords'
import {
  alarmLines,
  coinBudgetText,
  coinExitText,
  coinStateText,
  coinStateTone,
  gridBar,
  gridDots,
  leverageText,
  showLeverageMark,
  sizeText,
  warmupChip,
} from './coinTexts'

beforeEach(() => chooseLocale('ru', false))
const coin = (extra: Partial<CoinStatusView> = {}, config: Record<string, unknown> = {}): CoinStatusView =>
  ({
    connection: 0,
    symbol: 'BTCUSDT',
    state: 'running',
    in_position: true,
    tp_price: 101.5,
    tp_error: null,
    trail_armed: false,
    tp_manual: false,
    stop_manual: false,
    grid_filled: 0,
    grid_total: 0,
    grid_unplaced: 0,
    reinvested: 0,
    close_unconfirmed: false,
    config: { symbol: 'BTCUSDT', interval: '5', margin: 1000, leverage: 1, ...config },
    ...extra,
  }) as CoinStatusView

describe('coin row texts', () => {
  it.each([
    [{ state: 'stopping' }, 'pause', 'остановится после цикла'],
    [{ state: 'paused', in_position: true }, 'pause', 'пауза'],
    [{}, 'pos', 'в позиции'],
    [{ in_position: false, awaiting_side: 'short' as const }, 'wait', 'ждёт шорт'],
    [{ in_position: false }, 'wait', 'ждёт входа'],
  ])('state of %j', (extra, tone, text) => {
    expect(coinStateTone(coin(extra))).toBe(tone)
    expect(coinStateText(coin(extra))).toBe(text)
  })

  it.each<[Partial<CoinStatusView>, Record<string, unknown>, string]>([
    [{ in_position: false }, {}, '—'],
    [{ tp_price: null }, { exit_mode: 'trailing' }, 'ждёт разгона'],
    [{ tp_error: 'x', tp_price: 5 }, {}, 'нет на бирже'],
    [{ trail_armed: true }, { exit_mode: 'trailing' }, 'трейл 101.5000'],
    [{ tp_manual: true }, {}, '101.5000 вручную'],
    [{}, {}, '101.5000'],
    [{ stop_price: 95 }, { strategy: 'kestravel' }, 'стоп 95.0000'],
    [{ stop_price: 95, stop_manual: true }, { strategy: 'kestravel' }, 'стоп 95.0000 вручную'],
    [{ stop_error: 'x' }, { strategy: 'kestravel' }, 'нет стопа!'],
  ])('exit of %j %j', (extra, config, text) => expect(coinExitText(coin(extra, config))).toBe(text))

  it('writes the budget with the reinvested part when it counts', () => {
    expect(coinBudgetText(coin({ reinvested: 12.5 }), false, 'USDT')).toBe('1\u00a0000 + 12,50 USDT')
    expect(coinBudgetText(coin({ reinvested: 0.004 }), false, 'USDT')).toBe('1\u00a0000 USDT')
    expect(coinBudgetText(coin({ reinvested: 12.5 }), true, 'USDT')).toBe('1\u00a0000 +12,50')
    chooseLocale('en', false)
    expect(coinBudgetText(coin({ reinvested: 12.5 }), false, 'USDT')).toBe('1,000 + 12.50 USDT')
    expect(coinBudgetText(coin({}, { margin: 0 }), false, 'USDT')).toBe('')
  })

  it('shows leverage ×1 on a desktop only, and sizes to 12 digits', () => {
    expect([leverageText(10), leverageText(2.5), leverageText(10 / 3), leverageText(undefined)]).toEqual(['10', '2.5', '3.33', '1'])
    expect([showLeverageMark(1, false), showLeverageMark(1, true), showLeverageMark(3, true)]).toEqual([true, false, true])
    expect([sizeText(null), sizeText(0.1 + 0.2)]).toEqual(['—', '0.3'])
  })

  it('draws dots up to 20 orders and a bar beyond', () => {
    expect(gridDots(coin({ grid_total: 8, grid_filled: 3, grid_unplaced: 2 }))).toEqual(['on', 'on', 'on', 'miss', 'miss', '', '', ''])
    expect(gridBar(coin({ grid_total: 25, grid_filled: 10 }))).toBe(40)
    expect(gridDots(coin({ grid_total: 25, grid_filled: 10 }))).toBeNull()
    expect(gridDots(coin({ grid_total: 8 }, { strategy: 'kestravel' }))).toBeNull()
  })

  it('names the warm-up parts and picks its hint', () => {
    expect(warmupChip({ have: 10, need: 50 }).text).toBe('прогрев 10/50')
    const w = warmupChip({ have: 10, need: 50, series: [{ tf: '60', have: 3, need: 20, seeding: false }, { tf: '240', have: 0, need: 0, seeding: true }] })
    expect(w.text).toBe('прогрев 10/50 · 1ч 3/20 · 4ч — ждём свечи')
    expect(w.hint).toContain('Фильтры своего таймфрейма')
  })
})

describe('alarm lines', () => {
  it('lists the problems in their order and skips coins still resuming', () => {
    const notResumed = [
      { symbol: 'A', reason: { code: 'coin_resuming', message: 'm' } },
      { symbol: 'spot:B', retrying: true, reason: { code: 'exchange_down', message: 'биржа молчит' } },
    ] as NotResumedCoin[]
    const coins = [
      coin({ symbol: 'C', tp_error: 'x', grid_unplaced: 2, close_unconfirmed: true, stop_error: 'y' }),
      coin({ symbol: 'D', in_position: false, entry_refusal: { code: 'position_exists', message: 'позиция уже открыта' } }),
    ]
    const lines = alarmLines(coins, notResumed, 'последняя ошибка')
    expect(lines.map((l) => l.tone)).toEqual(['danger', 'danger', 'danger', 'warn', 'warn', 'danger', 'danger'])
    expect(lines[0].text).toContain('B · Спот не поднялась после перезапуска сервера: биржа молчит')
    expect(lines[4].text).toBe('C: не выставлено ступеней сетки: 2 — .')
    expect(lines.at(-1)!.text).toBe('последняя ошибка')
  })
})
