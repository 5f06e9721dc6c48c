import { describe, it, expect, beforeEach, afterEach, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { FakeBridge } from '../testing/fakeBridge'
import { resetPageMemory, useMarketStore, FORCED_REFRESH_MEMORY } from './market'
import type { ConnectionView } from '../bridge/records'
import type { WireKline } from '../bridge/tradingRecords'
import { FIRST_ELEMENTS, readReply } from '../bridge/replyText'

const M5 = 300_000
const bar = (i: number, close = 100 + i): WireKline => ({
  start_ts_ms: 1_700_000_000_000 + i * M5,
  open: close,
  high: close,
  low: close,
  close,
  volume: 1,
  turnover: 1,
})
const bars = (...idx: number[]) => idx.map((i) => bar(i))
const conn = (id: number, extra: Partial<ConnectionView> = {}): ConnectionView => ({
  id,
  exchange: 'bybit',
  mode: 'mainnet',
  account: null,
  label: null,
  primary: false,
  quote_asset: 'USDT',
  ...extra,
})
const flush = () => new Promise((r) => setTimeout(r, 0))

let fake: FakeBridge
beforeEach(() => {
  setActivePinia(createPinia())
  resetPageMemory()
  localStorage.clear()
  fake = new FakeBridge().install()
})
afterEach(() => fake.uninstall())

async function boundStore() {
  const market = useMarketStore()
  fake.answer('daemon_klines', () => ({ symbol: 'BTCUSDT', interval: '5', klines: bars(0, 1, 2) }))
  await market.bind()
  market.symbol = 'BTCUSDT'
  market.interval = '5'
  await market.loadChart()
  fake.calls.length = 0
  return market
}

describe('live events', () => {
  type Step = [event: string, payload: unknown]
  const kline = (symbol: string, interval: string, i: number, close = 1) => ['live://kline', { symbol, interval, candle: bar(i, close), confirm: false }] as Step
  it.each<[string, Step[], { closes: number[]; revision: number }]>([
    ['a later kline appends', [kline('BTCUSDT', '5', 3)], { closes: [100, 101, 102, 1], revision: 1 }],
    ['the same start replaces the last', [kline('BTCUSDT', '5', 2, 7)], { closes: [100, 101, 7], revision: 1 }],
    ['an older start is ignored', [kline('BTCUSDT', '5', 1, 7)], { closes: [100, 101, 102], revision: 0 }],
    ['another symbol is ignored', [kline('ETHUSDT', '5', 3)], { closes: [100, 101, 102], revision: 0 }],
    ['another interval is ignored', [kline('BTCUSDT', '15', 3)], { closes: [100, 101, 102], revision: 0 }],
    ['a burst keeps one candle per start', [kline('BTCUSDT', '5', 3, 1), kline('BTCUSDT', '5', 3, 2), kline('BTCUSDT', '5', 4, 3)], { closes: [100, 101, 102, 2, 3], revision: 3 }],
  ])('%s', async (_name, steps, want) => {
    const market = await boundStore()
    for (const [event, payload] of steps) fake.emit(event, payload)
    expect(market.candles.map((c) => c.close)).toEqual(want.closes)
    expect(market.revision).toBe(want.revision)
  })

  it('stores tickers for any symbol, with a null change kept null', async () => {
    const market = await boundStore()
    fake.emit('live://ticker', { symbol: 'ETHUSDT', last_price: 2000, price_24h_pcnt: 0.0123 })
    fake.emit('live://ticker', { symbol: 'XRPUSDT', last_price: 0.5, price_24h_pcnt: null })
    expect(market.quotes.ETHUSDT.changePct).toBeCloseTo(1.23, 10)
    expect(market.quotes.XRPUSDT).toEqual({ symbol: 'XRPUSDT', last: 0.5, changePct: null })
  })

  it('reloads the chart after a reconnection, not after the first connection', async () => {
    const market = await boundStore()
    fake.emit('live://status', { connected: true, reason: null })
    await flush()
    expect(fake.callsOf('daemon_klines')).toHaveLength(0)
    fake.emit('live://status', { connected: false, reason: 'timeout' })
    expect(market.connectionNote).toBe('timeout')
    expect(market.online).toBe(false)
    fake.emit('live://status', { connected: true, reason: null })
    await flush()
    expect(fake.callsOf('daemon_klines')).toHaveLength(1)
    fake.emit('live://market', { connected: false })
    expect(market.upstream).toBe(false)
    expect(market.online).toBe(false)
  })

  it('reloads on a backfill of the shown series only', async () => {
    await boundStore()
    fake.emit('live://backfilled', { symbol: 'BTCUSDT', interval: '15' })
    fake.emit('live://backfilled', { symbol: 'BTCUSDT', interval: '5' })
    await flush()
    expect(fake.callsOf('daemon_klines')).toHaveLength(1)
  })

  it('binds the listeners once per page but connects on every bind', async () => {
    const market = useMarketStore()
    await market.bind()
    await market.bind()
    expect(fake.callsOf('plugin:event|listen').map((a) => a.event)).toEqual([
      'live://status',
      'live://market',
      'live://backfilled',
      'live://kline',
      'live://ticker',
    ])
    expect(fake.callsOf('live_connect')).toHaveLength(2)
    fake.emit('live://ticker', { symbol: 'A', last_price: 1, price_24h_pcnt: 0 })
    expect(Object.keys(market.quotes)).toEqual(['A'])
  })

  it('lets a refused live_connect reach the caller with the subscriptions in place', async () => {
    const market = useMarketStore()
    fake.reject('live_connect', { code: 'vps_not_connected', message: 'x' })
    await expect(market.bind()).rejects.toMatchObject({ code: 'vps_not_connected' })
    expect(fake.callsOf('plugin:event|listen')).toHaveLength(5)
  })
})

describe('first page', () => {
  it('asks once more with refresh for a holed page, and not again for the same gap', async () => {
    const market = useMarketStore()
    const holed = bars(0, 1, 5)
    fake.answer('daemon_klines', (a) => ({ klines: a.refresh ? bars(0, 1, 2) : holed }))
    await market.loadChart('btcusdt', '5')
    expect(fake.callsOf('daemon_klines').map((a) => a.refresh)).toEqual([false, true])
    expect(market.candles).toHaveLength(3)
    expect(market.symbol).toBe('BTCUSDT')
    expect(fake.callsOf('live_watch_chart')).toEqual([{ symbol: 'BTCUSDT', interval: '5', connection: 0 }])
    fake.answer('daemon_klines', () => ({ klines: holed }))
    await market.loadChart()
    expect(fake.callsOf('daemon_klines').map((a) => a.refresh)).toEqual([false, true, false])
    expect(market.candles).toHaveLength(3)
  })

  it('keeps the first page when the retry is holed too', async () => {
    const market = useMarketStore()
    fake.answer('daemon_klines', (a) => ({ klines: a.refresh ? bars(0, 3) : bars(0, 1, 5) }))
    await market.loadChart('BTCUSDT', '5')
    expect(market.candles.map((c) => c.close)).toEqual([100, 101, 105])
  })

  it('shows the last choice when an earlier reply arrives last', async () => {
    const market = useMarketStore()
    fake.hold('daemon_klines')
    fake.answer('daemon_klines', (a) => ({ klines: a.symbol === 'AUSDT' ? bars(0) : bars(0, 1) }))
    const a = market.loadChart('AUSDT')
    const b = market.loadChart('BUSDT')
    fake.release('daemon_klines')
    await Promise.all([a, b])
    expect(market.symbol).toBe('BUSDT')
    expect(market.candles).toHaveLength(2)
    expect(fake.callsOf('live_watch_chart').map((x) => x.symbol)).toEqual(['BUSDT'])
  })

  it('puts a refused live_watch_chart under the chart with the candles loaded', async () => {
    const market = useMarketStore()
    fake.reply('daemon_klines', { klines: bars(0, 1) })
    fake.reject('live_watch_chart', { code: 'transport', message: 'нет связи с сервером (reset)', params: { detail: 'reset' } })
    await market.loadChart('BTCUSDT')
    expect(market.candles).toHaveLength(2)
    expect(market.error).not.toBe('')
    expect(market.loading).toBe(false)
  })
})

describe('a long first page read in two steps', () => {
  // The latest bars come at once and the rest after them, as the shell channel reads a long reply.
  const long = (n: number) => Array.from({ length: n }, (_, i) => bar(i))
  function serve(text: string) {
    const queue: Array<() => void> = []
    fake.answer('daemon_klines', (a) =>
      a.endMs ? { klines: [bar(-2), bar(-1)] } : (readReply(text, 'daemon_klines', { deferLong: true, later: (fn) => queue.push(fn) }) as { ok: unknown }).ok,
    )
    return async () => {
      while (queue.length) queue.shift()!()
      await flush()
    }
  }
  const text = (list: WireKline[]) => JSON.stringify({ ok: { symbol: 'BTCUSDT', interval: '5', klines: list } })

  it('shows the latest bars first and puts the rest in front once read, with a live bar kept', async () => {
    const all = long(6000)
    const readRest = serve(text(all))
    const market = useMarketStore()
    await market.loadChart('BTCUSDT', '5')
    expect(market.candles).toHaveLength(FIRST_ELEMENTS)
    expect(market.epoch).toBe(1)
    market.applyCandle(bar(6000))
    await readRest()
    expect(market.candles).toEqual([...all, bar(6000)])
    expect(market.prepended).toBe(6000 - FIRST_ELEMENTS)
    expect(market.epoch).toBe(1)
    expect(fake.callsOf('daemon_klines')).toHaveLength(1)
  })

  it('a rest out of order or repeating loaded bars is merged as an older page is', async () => {
    const all = long(6000)
    const readRest = serve(text([bar(5999, 1), bar(3000, 2), ...all.filter((_, i) => i !== 3000)]))
    const market = useMarketStore()
    await market.loadChart('BTCUSDT', '5')
    await readRest()
    expect(market.candles.map((c) => c.start_ts_ms)).toEqual(all.map((c) => c.start_ts_ms))
    expect(market.candles[3000].close).toBe(2)
    expect(market.candles[5999].close).toBe(100 + 5999)
    expect(market.prepended).toBe(6000 - FIRST_ELEMENTS)
  })

  it('a scroll-back before the rest is read finishes it at once instead of asking the daemon', async () => {
    const all = long(6000)
    serve(text(all))
    const market = useMarketStore()
    await market.loadChart('BTCUSDT', '5')
    await market.loadOlder()
    expect(market.candles).toEqual(all)
    expect(fake.callsOf('daemon_klines')).toHaveLength(1)
  })

  it('a rest that cannot be read shows the error and leaves the older bars to the daemon', async () => {
    const good = text(long(6000))
    const at = good.indexOf('"open"', good.length / 4)
    const readRest = serve(good.slice(0, at) + '"open";' + good.slice(at + 7))
    const market = useMarketStore()
    await market.loadChart('BTCUSDT', '5')
    await readRest()
    expect(market.error).toBe('unreadable reply to daemon_klines')
    expect(market.candles).toHaveLength(FIRST_ELEMENTS)
    await market.loadOlder()
    expect(fake.callsOf('daemon_klines').at(-1)).toMatchObject({ endMs: market.candles[2].start_ts_ms - 1 })
    expect(market.candles).toHaveLength(FIRST_ELEMENTS + 2)
  })

  it('a rest arriving after another series replaced it is dropped', async () => {
    const readRest = serve(text(long(6000)))
    const market = useMarketStore()
    await market.loadChart('BTCUSDT', '5')
    fake.reply('daemon_klines', { klines: bars(0, 1) })
    await market.loadChart('ETHUSDT')
    await readRest()
    expect(market.candles).toHaveLength(2)
    expect(market.prepended).toBe(0)
  })

  it('a rest with a gap asks once more with refresh, as a holed page does', async () => {
    const holed = long(6000).filter((_, i) => i !== 10)
    const readRest = serve(text(holed))
    const market = useMarketStore()
    await market.loadChart('BTCUSDT', '5')
    fake.reply('daemon_klines', { klines: long(6000) })
    await readRest()
    await flush()
    expect(fake.callsOf('daemon_klines').map((a) => a.refresh)).toEqual([false, true])
    expect(market.candles).toHaveLength(6000)
  })
})

describe('older pages', () => {
  async function loaded(first: number[]) {
    const market = useMarketStore()
    fake.reply('daemon_klines', { klines: bars(...first) })
    await market.loadChart('BTCUSDT', '5')
    fake.calls.length = 0
    return market
  }

  it('merges an overlapping page keeping the loaded candles and counting only new ones', async () => {
    const market = await loaded([10, 11, 12])
    const page = [bar(8, 1), bar(9, 1), bar(10, 1), bar(11, 1)]
    fake.reply('daemon_klines', { klines: page })
    await market.loadOlder()
    expect(fake.callsOf('daemon_klines')[0]).toMatchObject({ limit: 500, endMs: bar(10).start_ts_ms - 1 })
    expect(market.candles.map((c) => c.close)).toEqual([1, 1, 110, 111, 112])
    expect(market.prepended).toBe(2)
  })

  it('marks history exhausted when a page only repeats loaded candles', async () => {
    const market = await loaded([10, 11])
    fake.reply('daemon_klines', { klines: bars(10, 11) })
    await market.loadOlder()
    expect(market.historyExhausted).toBe(true)
    await market.loadOlder()
    expect(fake.callsOf('daemon_klines')).toHaveLength(1)
  })

  it.each([
    ['a detached page', bars(5, 6), bars(7, 8, 9), [107, 108, 109]],
    ['a holed page', bars(6, 9), bars(7, 8, 9), [107, 108, 109]],
    ['a retry that is still holed', bars(6, 9), bars(5, 9), [106, 109]],
  ])('asks %s again with refresh and uses the retry only when whole', async (_n, first, retry, closes) => {
    const market = await loaded([10, 11])
    fake.answer('daemon_klines', (a) => ({ klines: a.refresh ? retry : first }))
    await market.loadOlder()
    expect(fake.callsOf('daemon_klines').map((a) => a.refresh ?? false)).toEqual([false, true])
    expect(market.candles.slice(0, closes.length).map((c) => c.close)).toEqual(closes)
  })

  it('drops a page whose series changed meanwhile', async () => {
    const market = await loaded([10, 11])
    fake.hold('daemon_klines')
    fake.reply('daemon_klines', { klines: bars(8, 9) })
    const older = market.loadOlder()
    market.interval = '15'
    fake.release('daemon_klines')
    await older
    expect(market.candles).toHaveLength(2)
    expect(market.loadingOlder).toBe(false)
  })

  it('fills history in pages of 1000 until the target or no growth', async () => {
    const market = await loaded([100])
    let next = 100
    fake.answer('daemon_klines', () => {
      const page = next > 95 ? bars(next - 2, next - 1) : []
      next -= 2
      return { klines: page }
    })
    await market.ensureHistory(1000)
    expect(fake.callsOf('daemon_klines').every((a) => a.limit === 1000)).toBe(true)
    expect(market.candles).toHaveLength(7)
    expect(market.fillingHistory).toBe(false)
  })

  it('remembers at most 200 forced refreshes, forgetting the oldest', () => {
    const market = useMarketStore()
    for (let i = 0; i < FORCED_REFRESH_MEMORY; i++) expect(market.mayForceRefresh(i)).toBe(true)
    expect(market.mayForceRefresh(0)).toBe(false)
    expect(market.mayForceRefresh(FORCED_REFRESH_MEMORY)).toBe(true)
    expect(market.mayForceRefresh(0)).toBe(true)
    expect(market.mayForceRefresh(null)).toBe(true)
    expect(market.mayForceRefresh(null)).toBe(false)
  })

  it('keys a series by connection, symbol, interval, candle type and epoch', async () => {
    const market = await loaded([1])
    expect(market.seriesKey()).toBe(`0|BTCUSDT|5|japanese|${market.epoch}`)
  })
})

describe('connections', () => {
  const host = 'vps.example'
  it.each([
    ['the id stored for the host', '2', [conn(1, { primary: true }), conn(2)], 2],
    ['the primary without a stored id', null, [conn(1), conn(3, { primary: true })], 3],
    ['the first without a primary', '9', [conn(4), conn(5)], 4],
  ])('picks %s', (_n, stored, list, id) => {
    if (stored) localStorage.setItem(`zorvan.connection:${host}`, stored)
    const market = useMarketStore()
    market.setConnections(list, host, { exchange: 'bybit', quote: 'USDT' })
    expect(market.connection).toBe(id)
    expect(market.connectionHost).toBe(host)
  })

  it('sets connection 0 and the fallback venue for an empty list', () => {
    const market = useMarketStore()
    market.setConnections([conn(2)], host, { exchange: 'bybit', quote: 'USDT' })
    market.setConnections([], '', { exchange: 'hyperliquid', quote: 'USDC' })
    expect([market.connection, market.exchange, market.quoteAsset, market.venue]).toEqual([0, 'hyperliquid', 'USDC', 'hyperliquid'])
    expect(market.connectionHost).toBe(host)
  })

  it('keeps the symbol between Bybit connections and remembers the choice per host', async () => {
    const market = useMarketStore()
    market.setConnections([conn(1, { primary: true }), conn(2)], host, { exchange: 'bybit', quote: 'USDT' })
    fake.reply('daemon_klines', { klines: bars(0) })
    fake.reply('daemon_watchlist', { symbols: ['ETHUSDT'] })
    await market.loadChart('BTCUSDT')
    const epoch = market.epoch
    await market.selectConnection(2)
    expect(market.symbol).toBe('BTCUSDT')
    expect(localStorage.getItem(`zorvan.connection:${host}`)).toBe('2')
    expect(fake.callsOf('daemon_klines').at(-1)).toMatchObject({ symbol: 'BTCUSDT', connection: 2 })
    expect(market.epoch).toBe(epoch + 1)
    await market.selectConnection(2)
    await market.selectConnection(7)
    expect(fake.callsOf('daemon_watchlist')).toHaveLength(1)
  })

  it('resets the market and picks a new symbol when the HyperLiquid mode changes', async () => {
    const market = useMarketStore()
    const main = conn(1, { exchange: 'hyperliquid', primary: true, quote_asset: 'USDC' })
    const test = conn(2, { exchange: 'hyperliquid', mode: 'testnet', quote_asset: 'USDC' })
    market.setConnections([main, test], host, { exchange: 'bybit', quote: 'USDT' })
    fake.reply('daemon_klines', { klines: bars(0) })
    await market.loadChart('SOL')
    market.quotes.SOL = { symbol: 'SOL', last: 1, changePct: 0 }
    fake.reply('daemon_watchlist', { symbols: [] })
    fake.reply('daemon_instruments', { symbols: ['ETH', 'BTC', 'BTC-2'] })
    await market.selectConnection(2)
    expect(market.quotes).toEqual({})
    expect(market.venue).toBe('hyperliquid:testnet')
    expect(market.symbol).toBe('BTC')
    expect(fake.callsOf('daemon_instruments')).toEqual([{ query: '', connection: 2 }])
  })

  it('picks the first watchlist symbol before asking for instruments', async () => {
    const market = useMarketStore()
    fake.reply('daemon_watchlist', { symbols: ['spot:ethusdt', 'BTCUSDT'] })
    fake.reply('daemon_klines', { klines: [] })
    await market.loadWatchlist()
    await market.pickInitialSymbol()
    expect(market.symbol).toBe('spot:ETHUSDT')
    expect(fake.callsOf('daemon_instruments')).toHaveLength(0)
  })
})

describe('watchlist', () => {
  it('normalizes additions, passes removals unchanged and keeps the list on a refusal', async () => {
    const market = useMarketStore()
    fake.answer('daemon_watchlist_add', (a) => ({ symbols: [a.symbol] }))
    await market.addSymbol('  spot:eth ')
    await market.addSymbol('   ')
    expect(fake.callsOf('daemon_watchlist_add')).toEqual([{ symbol: 'spot:ETH', connection: 0 }])
    fake.reject('daemon_watchlist_remove', { code: 'transport', message: 'нет связи' })
    await market.removeSymbol('spot:ETH')
    expect(market.watchlist).toEqual(['spot:ETH'])
    expect(market.error).not.toBe('')
  })
})

describe('tick', () => {
  it('keeps the tick only for the symbol still shown', async () => {
    const market = useMarketStore()
    market.symbol = 'A'
    fake.hold('daemon_instrument').reply('daemon_instrument', { price_tick: 0.01 })
    const p = market.loadTick()
    market.symbol = 'B'
    fake.release('daemon_instrument')
    await p
    expect([market.priceTick, market.tickSymbol]).toEqual([0, ''])
    vi.restoreAllMocks()
  })
})
