import { describe, it, expect, beforeAll, afterEach } from 'vitest'
import { chooseLocale } from '../i18n'
import { accountRows, addBlockOf, EMPTY_ROW, type AccountRow, type RowSources } from './accountRows'
import { chipAmount, chipTooltip, rowDot, rowStatusLine, showExchangeLabel, shownRow, splitLine, totalText } from './accountChip'
import { chipLook, daemonState } from './statusChip'
import { popoverLeft } from './usePopover'
import type { ConnectionView } from '../bridge/records'

beforeAll(() => chooseLocale('ru', false))
afterEach(() => chooseLocale('ru', false))
const row = (extra: Partial<AccountRow>): AccountRow => ({ ...EMPTY_ROW, exchange: 'bybit', exchangeLabel: 'Bybit', configured: true, quote: 'USDT', ...extra })
const conn = (id: number, extra: Partial<ConnectionView> = {}) =>
  ({ id, exchange: 'bybit', mode: 'mainnet', account: null, label: null, primary: id === 1, quote_asset: 'USDT', ...extra }) as ConnectionView
const sources = (extra: Partial<RowSources>): RowSources => ({
  connections: [],
  current: 0,
  exchange: 'bybit',
  quoteAsset: 'USDT',
  keysStatus: {},
  balances: {},
  alarmsOf: () => 0,
  countOf: () => 0,
  currentCoins: 0,
  ...extra,
})

describe('account rows', () => {
  it('stands in one row for a server without connections', () => {
    const rows = accountRows(
      sources({ balances: { 0: { configured: true, mode: 'demo', equity: 5, refusal: null, error: 'no link' } as never }, currentCoins: 2 }),
    )
    expect(rows).toEqual([
      { ...EMPTY_ROW, exchange: 'bybit', exchangeLabel: 'Bybit', mode: 'Демо-счёт', demo: true, configured: true, equity: 5, quote: 'USDT', coins: 2, failure: 'Биржа не отдала баланс: no link' },
    ])
  })

  it('names rows, counts coins per connection and marks trouble when there are several', () => {
    const rows = accountRows(
      sources({
        connections: [conn(1, { label: '  Main ' }), conn(2, { exchange: 'hyperliquid', mode: 'testnet', quote_asset: '' })],
        current: 1,
        keysStatus: { 1: { configured: true, agent_rejected: true } as never, 2: { keys_unreadable: true } as never },
        balances: { 1: null },
        countOf: (id) => id * 10,
        alarmsOf: () => 3,
      }),
    )
    expect(rows.map((r) => [r.name, r.mode, r.demo, r.coins, r.trouble, r.quote, r.configured])).toEqual([
      ['Main', 'Реальный счёт', false, 10, 'ключ не принят биржей', 'USDT', false],
      ['', 'Тестовая сеть', true, 20, 'ключи не читаются', 'USDT', false],
    ])
    const attention = accountRows(sources({ connections: [conn(1)], alarmsOf: () => 5 }))
    expect(attention[0].trouble).toBe('5 монет требуют внимания')
  })

  it.each([
    [3, '1.6.0', 'Сервер ведёт не больше 3 подключений'],
    [2, '1.3.9', 'Обновите сервер, чтобы добавить подключение'],
    [2, '', ''],
    [1, '1.4.0', ''],
  ])('add block for %i rows on daemon %j', (n, version, text) => {
    expect(addBlockOf(n, version)).toBe(text)
  })
})

describe('account chip', () => {
  it('shows amounts with two decimals, rounded on a phone', () => {
    expect([chipAmount(1234.5, false), chipAmount(1234.5, true), chipAmount(null, false)]).toEqual(['1234.50', '1235', '—'])
  })

  it('adds up live accounts and splits them per quote, noting demo ones', () => {
    const rows = [row({ equity: 1000 }), row({ id: 2, equity: 500, quote: 'USDC' }), row({ id: 3, equity: 99, demo: true })]
    expect(totalText(rows)).toBe('≈ 1\u00a0500,00 $')
    expect(splitLine(rows)).toBe('USDT 1000.00 + USDC 500.00 · демо-счёт в итог не входит')
    chooseLocale('en', false)
    expect(totalText(rows)).toBe('≈ $1,500.00')
  })

  it('names the other troubled connections in its tooltip, else the shown row’s failure', () => {
    const rows = [row({ id: 1, failure: 'F' }), row({ id: 2, name: 'A', trouble: 'x' }), row({ id: 3, trouble: 'y' })]
    expect(chipTooltip(rows, shownRow(rows, 1))).toBe('Требует внимания: «A», «Bybit»')
    expect(chipTooltip(rows.slice(0, 1), shownRow(rows, 1))).toBe('F')
    expect(shownRow([], 5)).toBe(EMPTY_ROW)
  })

  it.each([
    ['one row without keys', row({ configured: false }), false, false, true, 'ключи не заданы', 'err'],
    ['one row with a failure', row({ failure: 'F' }), false, false, true, 'баланс не получен', 'idle'],
    ['one configured row on a phone', row({ coins: 2 }), false, true, false, '2 монеты в работе', 'ok'],
    ['a named row of several on a phone', row({ name: 'A', mode: 'Демо-счёт' }), true, true, false, 'Демо-счёт · монет нет', 'idle'],
    ['a named row of several', row({ name: 'A', mode: 'Реальный счёт', trouble: 'T' }), true, false, true, 'Bybit · Реальный счёт · T', 'err'],
  ] as const)('%s', (_n, r, several, phone, label, line, dot) => {
    expect(showExchangeLabel(r, several, phone)).toBe(label)
    expect(rowStatusLine(r, several, phone)).toBe(line)
    expect(rowDot(r)).toBe(dot)
  })

  it('keeps a popover inside the window', () => {
    expect(popoverLeft({ left: 880, right: 900 }, 400, 'left', 1000)).toBe(592)
    expect(popoverLeft({ left: 880, right: 900 }, 380, 'right', 1000)).toBe(520)
    expect(popoverLeft({ left: 2, right: 30 }, 400, 'left', 300)).toBe(8)
  })
})

describe('status chip', () => {
  const base = { daemonVersion: '1.6.1', daemonBehind: false, terminalBehind: false, online: true, syncing: false }
  it.each([
    [{ daemonVersion: '', syncing: true }, 'silent', 'neutral', 'terminal.checking'],
    [{ daemonVersion: '' }, 'silent', 'bad', 'terminal.daemon_silent'],
    [{ daemonBehind: true, online: false }, 'behind', 'stale', 'terminal.status.daemon_behind'],
    [{ terminalBehind: true }, 'ahead', 'stale', 'terminal.status.terminal_behind'],
    [{ online: false }, 'stream', 'warn', 'terminal.status.no_stream'],
    [{ syncing: true }, 'ok', 'ok', 'terminal.status.running'],
  ])('%j', (input, state, tone, word) => {
    expect(daemonState({ ...base, ...input })).toBe(state)
    expect(chipLook({ ...base, ...input })).toEqual({ tone, word })
  })
})
