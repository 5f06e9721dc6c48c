import { describe, it, expect, beforeEach, afterEach, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { FakeBridge } from '../testing/fakeBridge'
import { useMarketStore } from './market'
import { useCoinsStore, hasCoinAlarm } from './coins'
import { useTradesStore } from './trades'
import type { CoinStatusView, TradeView } from '../bridge/tradingRecords'

const coin = (symbol: string, connection: number | undefined, extra: Partial<CoinStatusView> = {}) =>
  ({ symbol, connection, state: 'running', in_position: false, tp_error: null, close_unconfirmed: false, ...extra }) as CoinStatusView
const trade = (id: number, symbol = 'BTCUSDT'): TradeView => ({
  id,
  connection: 0,
  symbol,
  ts_ms: 1_000_000 + id,
  kind: 'entry',
  qty: 1,
  price: 1,
  fee: 0,
  pnl: null,
  cycle_id: 1,
  side: 'long',
})
const rows = (n: number, from = 0) => Array.from({ length: n }, (_, i) => trade(from + i))

let fake: FakeBridge
beforeEach(() => {
  setActivePinia(createPinia())
  fake = new FakeBridge().install()
})
afterEach(() => {
  fake.uninstall()
  vi.useRealTimers()
})

describe('coins store', () => {
  it('defaults a missing connection to 0 and a missing not-resumed list to empty', () => {
    const coins = useCoinsStore()
    coins.apply({ coins: [coin('A', undefined), coin('B', 2)] })
    expect(coins.coins.map((c) => c.symbol)).toEqual(['A'])
    expect(coins.allCoins.map((c) => c.connection)).toEqual([0, 2])
    expect(coins.notResumed).toEqual([])
  })

  it('merges one connection’s reply after the others and drops what it no longer lists', () => {
    const market = useMarketStore()
    const coins = useCoinsStore()
    coins.apply({ coins: [coin('A', 1), coin('B', 2), coin('C', 3), coin('D', 2)] })
    coins.applyOne(2, { coins: [coin('E', 2)] })
    expect(coins.allCoins.map((c) => c.symbol)).toEqual(['A', 'C', 'E'])
    market.connection = 2
    coins.select()
    expect(coins.coins.map((c) => c.symbol)).toEqual(['E'])
  })

  it.each([
    [{ tp_error: 'x' }, true],
    [{ stop_error: 'x' }, true],
    [{ entry_error: '' }, false],
    [{ close_unconfirmed: true }, true],
    [{ targets_error: 'x', grid_unplaced: 3, pending_config: {} }, false],
  ])('alarm of %j is %s', (extra, alarm) => {
    expect(hasCoinAlarm(coin('A', 0, extra as Partial<CoinStatusView>))).toBe(alarm)
  })

  it('counts alarms and coins per connection, skipping coins still resuming', () => {
    const coins = useCoinsStore()
    coins.apply({
      coins: [coin('A', 1, { tp_error: 'x' }), coin('B', 1), coin('C', 2)],
      not_resumed: [
        { symbol: 'D', connection: 1, reason: { code: 'coin_resuming', message: '' } },
        { symbol: 'E', connection: 1, reason: { code: 'exchange_down', message: '' } },
      ] as never,
    })
    expect([coins.alarmsOf(1), coins.countOf(1), coins.alarmsOf(2), coins.countOf(2)]).toEqual([2, 2, 0, 1])
  })

  it('asks for all connections when there are several, keeps the lists on a refusal and still reads the archive', async () => {
    const market = useMarketStore()
    const coins = useCoinsStore()
    market.connections = [{ id: 1 }, { id: 2 }] as never
    coins.apply({ coins: [coin('A', 0)] })
    fake.reject('daemon_coins', { code: 'transport', message: 'нет связи с сервером (x)', params: { detail: 'x' } })
    fake.reply('daemon_archive', { coins: [{ id: 5 }] })
    await coins.refresh()
    expect(fake.callsOf('daemon_coins')).toEqual([{ all: true }])
    expect(coins.coins).toHaveLength(1)
    expect(coins.error).not.toBe('')
    expect(coins.archive).toEqual([{ id: 5 }])
  })
})

describe('trades store', () => {
  it('drops recent trades of a symbol no longer shown, but clears the error', async () => {
    const market = useMarketStore()
    const trades = useTradesStore()
    market.symbol = 'A'
    trades.error = 'old'
    fake.hold('daemon_trades').reply('daemon_trades', { trades: [trade(1, 'A')] })
    const p = trades.refresh()
    market.symbol = 'B'
    fake.release('daemon_trades')
    await p
    expect(trades.trades).toEqual([])
    expect(trades.error).toBe('')
    expect(fake.callsOf('daemon_trades')[0]).toEqual({ symbol: 'A', limit: 500, connection: 0 })
  })

  it.each([
    [700, 700, false, false],
    [1500, 1000, true, true],
    [0, 200, false, false],
  ])('a journal of %i rows reloads %i', async (loaded, limit, hasMore, want) => {
    const trades = useTradesStore()
    trades.journal = rows(loaded)
    fake.answer('daemon_trades', (a) => ({ trades: rows(a.limit as number), has_more: hasMore }))
    await trades.loadJournal()
    expect(fake.callsOf('daemon_trades')[0].limit).toBe(limit)
    expect(trades.journal).toHaveLength(limit)
    expect(trades.journalHasMore).toBe(want)
    expect(trades.loadingJournal).toBe(false)
  })

  it('drops a next page that arrives after a filter change reloaded the journal', async () => {
    const trades = useTradesStore()
    fake.reply('daemon_trades', { trades: rows(200), has_more: true })
    await trades.loadJournal()
    fake.hold('daemon_trades').reply('daemon_trades', { trades: rows(200, 1000), has_more: true })
    const more = trades.loadMoreJournal()
    expect(fake.callsOf('daemon_trades')[1]).toMatchObject({ beforeTs: trade(199).ts_ms, beforeId: 199, limit: 200 })
    trades.symbol = 'ETHUSDT'
    const reload = trades.loadJournal()
    fake.release('daemon_trades')
    await Promise.all([more, reload])
    expect(trades.journal).toHaveLength(200)
    expect(trades.journal[0].id).toBe(1000)
    expect(trades.loadingMoreJournal).toBe(false)
  })

  it('reads "today" as the last 24 hours at every read', () => {
    vi.useFakeTimers()
    vi.setSystemTime(10 * 86_400_000)
    const trades = useTradesStore()
    expect(trades.sinceMs).toBeNull()
    trades.period = 'today'
    expect(trades.sinceMs).toBe(9 * 86_400_000)
    vi.setSystemTime(11 * 86_400_000)
    expect(trades.sinceMs).toBe(10 * 86_400_000)
  })

  it('switching the connection keeps the period and clears the coin filter', async () => {
    const trades = useTradesStore()
    trades.period = 'week'
    trades.symbol = 'A'
    trades.journalOpened = true
    fake.reply('daemon_trades', { trades: [] })
    fake.reject('daemon_trade_symbols', { code: 'transport', message: '' })
    trades.journalSymbols = ['X']
    await trades.switchConnection()
    expect([trades.period, trades.symbol, trades.journalSymbols]).toEqual(['week', '', []])
  })

  it('collects the whole journal page by page, one request for an empty one', async () => {
    const trades = useTradesStore()
    fake.reply('daemon_trades', { trades: [], has_more: true })
    expect(await trades.allJournal()).toEqual([])
    expect(fake.callsOf('daemon_trades')).toHaveLength(1)
    let page = 0
    fake.answer('daemon_trades', () => ({ trades: rows(page === 0 ? 1000 : 3, page++ * 1000), has_more: page < 2 }))
    expect(await trades.allJournal()).toHaveLength(1003)
    expect(fake.callsOf('daemon_trades')[2]).toMatchObject({ beforeId: 999, limit: 1000 })
  })

  it('sorts the symbol union by code units', () => {
    const trades = useTradesStore()
    trades.journalSymbols = ['spot:ETH', 'BTC']
    trades.trades = [trade(1, 'ADA')]
    trades.journal = [trade(2, 'BTC')]
    expect(trades.symbols).toEqual(['ADA', 'BTC', 'spot:ETH'])
  })
})
