import { describe, it, expect, beforeEach } from 'vitest'
import { chooseLocale } from '../i18n'
import { newFilter } from './filterCatalogue'
import type { InstrumentView } from '../bridge/tradingRecords'
import {
  balanceShortfall,
  blockingReason,
  budgetNote,
  buildStartForm,
  crowding,
  firstOrderMinimum,
  kestravelProblem,
  marketReason,
  nextTarget,
  priceDecimals,
  rangeProblem,
  targetWarnings,
  targetsLine,
  type GridPreview,
  type MarketContext,
  type StartForm,
} from './startDialog'

beforeEach(() => chooseLocale('ru', false))
const ks = (extra: Partial<StartForm> = {}): StartForm => ({ ...buildStartForm('BTCUSDT', '5', { strategy: 'kestravel' }, true), margin: 100, ...extra })
const main = (extra: Partial<StartForm> = {}): StartForm => ({ ...buildStartForm('BTCUSDT', '5', null, false), margin: 100, ...extra })
const inst = (extra: Partial<InstrumentView> = {}): InstrumentView => ({ qty_step: 0.001, min_order_qty: 0.001, price_tick: 0.1, last_price: 100, ...extra })
const level = (drawdown_pct: number, price: number | null, placeable = true) => ({ drawdown_pct, price, cost: 10, qty: 1, placeable })
const preview = (extra: Partial<GridPreview> = {}): GridPreview => ({ base_cost: 10, base_qty: 1, base_placeable: true, levels: [], total: 50, reserve: 0, effective: 50, ...extra })

describe('opening form', () => {
  it('types the budget anew for a new coin but keeps it when editing, and lays the preset over the defaults', () => {
    const preset = { margin: 1000, orders: 7, filters: [newFilter('rsi')], ks_targets: [{ price_pct: 1, size_pct: 50 }] }
    const fresh = buildStartForm('ETHUSDT', '15', preset, false)
    const edit = buildStartForm('ETHUSDT', '15', preset, true)
    expect([fresh.margin, fresh.orders, fresh.filters.map((f) => f.kind)]).toEqual([0, 7, ['rsi']])
    expect(edit.margin).toBe(1000)
    // targets are copies: editing the dialog never writes into the preset
    fresh.ks_targets[0].size_pct = 10
    expect(preset.ks_targets[0].size_pct).toBe(50)
    expect(buildStartForm('X', '5', null, false).filters.map((f) => f.kind)).toEqual(['sma'])
  })

  it('writes the measured budget plainly and the reinvested pool with its state', () => {
    chooseLocale('ru', false)
    expect(budgetNote(main({ margin: 0 }), { measured: 1000, edit: false, pool: 0, quote: 'USDT' })).toBe('Укажите бюджет — сумму, которой будет торговать эта монета.')
    expect(budgetNote(main(), { measured: 1000, edit: false, pool: 0, quote: 'USDT' })).toMatch(/^Настройку считали на 1000 USDT/)
    expect(budgetNote(main({ reinvest: true }), { measured: null, edit: true, pool: 12.5, quote: 'USDT' })).toBe(
      'Накоплено реинвестицией: 12.50 USDT. Следующий вход — на бюджет с накопленным.',
    )
  })
})

describe('market buttons', () => {
  const ctx: MarketContext = { market: 'perp', strategy: 'zorvan', daemonVersion: '', exchange: 'bybit', otherMissing: null }
  it.each<[string, Partial<MarketContext>, 'spot' | 'perp', string]>([
    ['the current market is never off', {}, 'perp', ''],
    ['an unknown daemon version never blocks', {}, 'spot', ''],
    ['bybit 0.87.2 is too old for spot', { daemonVersion: '0.87.2' }, 'spot', 'Обновите сервер, чтобы торговать на споте'],
    ['bybit 0.87.3 trades spot', { daemonVersion: '0.87.3' }, 'spot', ''],
    ['hyperliquid 0.88.9 is too old', { daemonVersion: '0.88.9', exchange: 'hyperliquid' }, 'spot', 'Обновите сервер, чтобы торговать на споте'],
    ['the second strategy runs on futures only', { strategy: 'kestravel' }, 'spot', 'На споте работает только стратегия Zorvan'],
    ['a pair missing on spot', { otherMissing: true }, 'spot', 'Этой пары на споте нет'],
    ['a coin without futures, typed on spot', { market: 'spot', otherMissing: true }, 'perp', 'Фьючерса этой монеты нет'],
  ])('%s', (_n, extra, target, reason) => {
    expect(marketReason(target, { ...ctx, ...extra })).toBe(reason)
  })
})

describe('balance shortfall', () => {
  it.each<[number, number | null, object | null]>([
    [50, 30, { gap: 20, max: 30 }],
    [200, 150.7, { gap: 200 - 150.7, max: 150 }],
    [50, 49.999, { gap: 50 - 49.999, max: 49.99 }],
    [50, 50, null],
    [50, null, null],
    [0, 10, null],
  ])('budget %s, free %s', (budget, free, expected) => {
    const got = balanceShortfall(budget, free)
    expect(got && { gap: got.gap, max: got.max }).toEqual(expected)
  })
})

describe('blocking reasons', () => {
  it.each<[string, Partial<StartForm>, InstrumentView | null, string]>([
    ['an empty take profit', { tp_pct: '' }, null, 'Заполните числом: Тейк-профит'],
    ['the trailing fields replace the take profit', { exit_mode: 'trailing', tp_pct: '', trail_distance_pct: 'x' }, null, 'Заполните числом: Отступ трейлинга'],
    ['no budget', { margin: 0 }, null, 'Укажите бюджет — сумму, которой будет торговать эта монета.'],
    ['leverage over the instrument', { leverage: 150 }, inst({ max_leverage: 100 }), '«Плечо» — от 1 до 100.'],
    ['fractional orders pass the checks', { orders: 5.5 }, null, ''],
  ])('%s', (_n, extra, instrument, reason) => {
    expect(blockingReason(main(extra), { strategy: 'zorvan', instrument, preview: null, quote: 'USDT' })).toBe(reason)
  })

  it('asks for the first-order budget when the preview cannot place the first order', () => {
    const reason = blockingReason(main({ margin: 10 }), {
      strategy: 'zorvan',
      instrument: inst({ min_order_qty: 1, last_price: 100 }),
      preview: preview({ base_placeable: false, base_cost: 10, total: 50 }),
      quote: 'USDT',
    })
    // 1 × 100 × 5 (total / first order) × 1.02 = 510
    expect(reason).toBe('Бюджета не хватает на первый ордер по правилам биржи: нужно от 510 USDT.')
  })

  it('second strategy: the leverage limit of 10 shows as a range, under 1 as the strategy rule', () => {
    expect(rangeProblem(ks({ leverage: 12 }), 'kestravel', inst({ max_leverage: 25 }))).toEqual({ field: 'leverage', min: 1, max: 10 })
    expect(kestravelProblem(ks({ leverage: 0.5 }))).toBe(
      'Плечо — от 1 до 10: стратегия держит одну позицию без усреднения, и дальше ликвидация подходит ближе, чем срабатывает стоп.',
    )
  })

  it.each<[string, Array<[number | string, number | string]>, string]>([
    ['targets in order', [[1, 30], [2, 30]], ''],
    ['a second target no further', [[1, 50], [1, 50]], 'Цель 2 стоит не дальше предыдущей — расставьте их по возрастанию.'],
    ['shares over the position', [[1, 60], [2, 50]], 'Доли целей дают 110% — больше позиции закрыть нельзя.'],
    ['an empty share', [[1, '']], 'Цель 1: заполните отход и долю числами больше нуля.'],
  ])('second strategy: %s', (_n, targets, problem) => {
    expect(kestravelProblem(ks({ leverage: 2, ks_targets: targets.map(([price_pct, size_pct]) => ({ price_pct, size_pct })) }))).toBe(problem)
  })

  it('second strategy: a budget below one step of the lot needs the minimum', () => {
    expect(firstOrderMinimum(ks({ margin: 0.05, leverage: 1 }), 'kestravel', inst({ min_order_qty: 0.001, last_price: 100 }), null)).toBe(0.11)
    expect(firstOrderMinimum(ks({ margin: 10, leverage: 1 }), 'kestravel', inst(), null)).toBeNull()
  })
})

describe('grid preview warnings', () => {
  it('counts the shallow adds and the ones that share the price before them', () => {
    const ten = Array.from({ length: 10 }, (_, i) => level(0.01 * (i + 1), 100 - i * 0.1))
    expect(crowding(preview({ levels: ten }), 100)).toEqual({ near: 9, same: 1 })
    const same = [level(0.05, 99.9), level(0.05, 99.9), level(0.06, 99.9), level(0.07, null)]
    expect(crowding(preview({ levels: same }), 100)).toEqual({ near: 4, same: 2 })
    expect(crowding(preview({ levels: [level(0.05, 99), level(0.05, 98), level(1, 97)] }), 100)).toBeNull()
  })

  it.each<[number | undefined, number]>([
    [0.1, 1],
    [0.0001, 4],
    [1e-7, 7],
    [1, 0],
    [undefined, 2],
  ])('price tick %s has %s decimals', (tick, decimals) => {
    expect(priceDecimals(tick)).toBe(decimals)
  })
})

describe('second-strategy targets', () => {
  it('adds the next target one percent further with what is left of the position', () => {
    expect(nextTarget([])).toEqual({ price_pct: 1, size_pct: 50 })
    expect(nextTarget([{ price_pct: 1.255, size_pct: 80 }])).toEqual({ price_pct: 2.26, size_pct: 20 })
    expect(nextTarget([{ price_pct: 1, size_pct: 100 }])).toEqual({ price_pct: 2, size_pct: 1 })
  })

  it('names how much of the position the targets close', () => {
    expect(targetsLine([])).toBe('Целей нет: выход только по встречному сигналу или по стопу.')
    expect(targetsLine([{ price_pct: 1, size_pct: 99.9995 }])).toMatch(/^Цели закрывают позицию целиком/)
    expect(targetsLine([{ price_pct: 1, size_pct: 40 }])).toMatch(/^Цели закрывают 40% позиции/)
  })

  it('warns of a target below the exchange minimum and the budget that fits it', () => {
    const form = ks({ margin: 10, leverage: 1, ks_sides: 'long_only', ks_targets: [{ price_pct: 1, size_pct: 10 }, { price_pct: 2, size_pct: 90 }] })
    const [warning, ...rest] = targetWarnings(form, 5, 'USDT')
    // 10 × 0.1 × 1.01 = 1.01 against 5; budget 5 / (0.1 × 1.01) = 49.50
    expect(warning).toBe('Цель 1 (+1% на 10%) не встанет: заявка на 1.01 при минимуме биржи 5.00. Нужен бюджет от 49.50 USDT.')
    expect(rest).toEqual([])
  })
})
