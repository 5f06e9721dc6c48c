import { describe, it, expect, beforeEach } from 'vitest'
import { chooseLocale } from '../i18n'
import type { TradeView } from '../bridge/tradingRecords'
import { cycleDuration, journalCsv, journalCycles, kindLabel, netText, plainNumber, stopKindText, stopTime } from './journal'

beforeEach(() => chooseLocale('ru', false))
let id = 0
const row = (kind: string, ts_ms: number, extra: Partial<TradeView> = {}): TradeView => ({
  id: ++id,
  connection: 0,
  symbol: 'BTCUSDT',
  ts_ms,
  kind,
  qty: 0.01,
  price: 60000,
  fee: 0.1,
  pnl: null,
  cycle_id: 1000,
  side: 'long',
  ...extra,
})

describe('journal cycles', () => {
  it('a closed cycle: its close pill, adds, fees and net of the close minus the legs’ fees', () => {
    const [c] = journalCycles([row('tp_close', 5000, { pnl: 3, fee: 0.2 }), row('grid_add', 3000), row('grid_add', 2000), row('entry', 1500)])
    expect([c.closeKind, c.adds, c.fees, c.endMs, c.startMs, c.tone]).toEqual(['tp_close', 2, 0.5, 5000, 1500, 'win'])
    expect(c.net).toBeCloseTo(3 - 0.3, 10)
  })

  it.each<[string, TradeView[], Partial<ReturnType<typeof journalCycles>[number]>]>([
    ['an open cycle without a result', [row('grid_add', 3000), row('entry', 2000)], { closeKind: null, net: null, tone: 'run', endMs: null }],
    ['a closed cycle at exactly 0 wins', [row('manual_close', 3000, { pnl: 0.1, fee: 0 }), row('entry', 2000)], { tone: 'win', net: 0 }],
    ['a loss', [row('stop_close', 3000, { pnl: -5 }), row('entry', 2000, { fee: 0 })], { tone: 'loss', net: -5 }],
    [
      'funding rows only: no adds, the funding apart, no net',
      [row('funding', 3000, { fee: 0.02, side: null }), row('funding', 2000, { fee: 0.03, side: null })],
      { adds: null, funding: 0.05, fees: 0, net: null, side: null, startMs: 1000 },
    ],
  ])('%s', (_n, rows, expected) => {
    const [c] = journalCycles(rows)
    expect(c).toMatchObject(expected)
  })

  it('groups by symbol and cycle, newest cycle first', () => {
    const cycles = journalCycles([
      row('entry', 9000, { symbol: 'ETHUSDT', cycle_id: 7 }),
      row('tp_close', 8000, { pnl: 1 }),
      row('entry', 7000, { symbol: 'ETHUSDT', cycle_id: 3 }),
      row('entry', 6000),
    ])
    expect(cycles.map((c) => [c.key, c.rows.length])).toEqual([
      ['ETHUSDT#7', 1],
      ['BTCUSDT#1000', 2],
      ['ETHUSDT#3', 1],
    ])
  })
})

describe('texts', () => {
  it.each<[number, string]>([
    [2 * 86_400_000, '2 д 0 ч'],
    [59.6 * 60_000, '1 ч 0 мин'],
    [90 * 60_000, '1 ч 30 мин'],
    [29_000, '0 мин'],
    [-5_000, '0 мин'],
  ])('a span of %s ms reads %s', (ms, text) => {
    expect(cycleDuration(ms)).toBe(text)
  })

  it('writes the net with a sign and the stop kinds in words', () => {
    expect([netText(null), netText(0), netText(-1.23456)]).toEqual(['—', '+0.0000', '\u22121.2346'])
    expect(['kept', 'manual', 'manual_kept', 'error'].map(stopKindText)).toEqual(['позиция оставлена', 'ручное вмешательство', 'вручную, позиция оставлена', 'остановлена'])
    expect([kindLabel('adl_close'), kindLabel('something_new')]).toEqual(['ADL', 'something_new'])
  })

  it.each([
    ['ru', '02.01 03:04'],
    ['en', '02 Jan 03:04'],
  ] as const)('the stop time in %s reads %s', (locale, text) => {
    chooseLocale(locale, false)
    expect(stopTime({ stopped_at_ms: new Date(2026, 0, 2, 3, 4).getTime() })).toBe(text)
  })
})

describe('CSV', () => {
  it.each<[number, string]>([
    [1e-7, '0.0000001'],
    [1.5e-10, '0.00000000015'],
    [-2.5e-7, '-0.00000025'],
    [1e21, '1000000000000000000000'],
    [1.234e22, '12340000000000000000000'],
    [0.1 + 0.2, '0.30000000000000004'],
    [60000, '60000'],
  ])('%s is written as %s', (v, text) => {
    expect(plainNumber(v)).toBe(text)
    expect(Number(text)).toBe(v)
  })

  it('one line per row, an empty pnl field, no line break at the end', () => {
    const text = journalCsv([
      row('tp_close', Date.UTC(2024, 4, 1, 9, 30), { pnl: 2.5, fee: 1e-7, cycle_id: 42 }),
      row('entry', Date.UTC(2024, 4, 1, 9, 0), { cycle_id: 42 }),
    ])
    expect(text).toBe(
      'time,symbol,kind,qty,price,fee,pnl,cycle_id\n' +
        '2024-05-01T09:30:00.000Z,BTCUSDT,tp_close,0.01,60000,0.0000001,2.5,42\n' +
        '2024-05-01T09:00:00.000Z,BTCUSDT,entry,0.01,60000,0.1,,42',
    )
  })
})
