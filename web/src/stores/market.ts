import { defineStore } from 'pinia'
import { computed, ref, shallowReactive, shallowRef, triggerRef } from 'vue'
import { errorText, invoke, invokeDeferring, laterPart, listen, type LaterPart } from '../bridge'
import { transport, type Transport } from '../bridge/transport'
import { normalizeSymbol } from '../format/symbols'
import { exchangeName } from '../format/timeframes'
import { readStored, writeStored } from '../storage'
import type { ConnectionView } from '../bridge/records'
import type { InstrumentView, InstrumentsResponse, KlinesResponse, WatchlistResponse, WireKline } from '../bridge/tradingRecords'
import { barLength, venueKey } from './marketShared'

export * from './marketShared'
export { TIMEFRAMES } from '../format/timeframes'

export const FIRST_PAGE = 600
export const OLDER_PAGE = 500
export const HISTORY_FILL_PAGE = 1000
export const HISTORY_FILL_ROUNDS = 8
export const FORCED_REFRESH_MEMORY = 200

export interface Quote {
  symbol: string
  last: number | null
  changePct: number | null
}

export interface KlineEvent {
  symbol: string
  interval: string
  candle: WireKline
  confirm?: boolean
}
export interface TickerEvent {
  symbol: string
  last_price?: number | null
  price_24h_pcnt?: number | null
}

// Page-lifetime memory, outside the store so that a store reset does not forget it: which
// series were already refetched from the exchange (oldest first), and whether the live
// stream has ever been up (only a reconnection reloads the chart).
const forcedRefreshKeys = new Set<string>()
let hadLiveConnection = false
// The live listeners belong to the page's channel and are bound once for it.
const boundChannels = new WeakSet<Transport>()

/** Back to a fresh page's memory; for tests that stand in for a reload. */
export function resetPageMemory(): void {
  forcedRefreshKeys.clear()
  hadLiveConnection = false
}

const CONNECTION_KEY = 'zorvan.connection'

export function loadStoredConnection(host: string): number | null {
  const text = readStored(`${CONNECTION_KEY}:${host}`)
  if (text === null || text.trim() === '') return null
  const id = Number(text)
  return Number.isInteger(id) ? id : null
}

function storeConnection(host: string, id: number): void {
  writeStored(`${CONNECTION_KEY}:${host}`, String(id))
}

export const useMarketStore = defineStore('market', () => {
  const symbol = ref('')
  const interval = ref('5')
  const candleType = ref<'japanese' | 'heikin_ashi'>('japanese')
  const quoteAsset = ref('')
  const exchange = ref('')
  const venue = ref('')
  const connections = ref<ConnectionView[]>([])
  const connection = ref(0)
  const connectionHost = ref('')
  const daemonOutdated = ref(false)
  const daemonVersion = ref('')
  // The series changes one bar at a time at stream speed; it is not deeply reactive. The
  // chart follows `epoch`, `revision` and `prepended`, and a trigger marks every change.
  const candles = shallowRef<WireKline[]>([])
  // One entry per symbol, replaced whole by each ticker: only that symbol's readers update.
  const quotes = shallowReactive<Record<string, Quote>>({})
  const watchlist = ref<string[]>([])
  const connected = ref(false)
  const connectionNote = ref('')
  const upstream = ref(true)
  const loading = ref(false)
  const error = ref('')
  const revision = ref(0)
  const epoch = ref(0)
  const priceTick = ref(0)
  const tickSymbol = ref('')
  const loadingOlder = ref(false)
  const fillingHistory = ref(false)
  const historyExhausted = ref(false)
  const prepended = ref(0)
  // The older part of a long first page, still being read; it joins the series in front.
  let olderPending: LaterPart<WireKline> | null = null

  const online = computed(() => connected.value && upstream.value)
  const exchangeLabel = computed(() => exchangeName(exchange.value))
  const currentConnection = computed(() => connections.value.find((c) => c.id === connection.value) ?? null)
  const multi = computed(() => connections.value.length > 1)
  const on = computed(() => ({ connection: connection.value }))

  // ---- live events ----

  // A long history is one array filled to its exact length when it arrives, and a new live bar
  // is pushed onto it: that first push would copy the whole history inside a live update. The
  // room for the bars to come is made when a series is put in place, in the task that builds it
  // anyway (the array keeps the room it grew when the extra element is taken off again).
  function withRoom(list: WireKline[]): WireKline[] {
    if (list.length > 0) {
      list.push(list[list.length - 1])
      list.pop()
    }
    return list
  }

  function applyCandle(candle: WireKline): void {
    const list = candles.value
    const last = list[list.length - 1]
    if (!last || candle.start_ts_ms > last.start_ts_ms) list.push(candle)
    else if (candle.start_ts_ms === last.start_ts_ms) list[list.length - 1] = candle
    else return
    triggerRef(candles)
    revision.value++
  }

  function onStatus(payload: { connected: boolean; reason?: string | null }): void {
    const was = connected.value
    connected.value = !!payload.connected
    connectionNote.value = payload.reason ?? ''
    if (!was && connected.value && hadLiveConnection) void loadChart()
    if (connected.value) hadLiveConnection = true
  }

  function onKline(payload: KlineEvent): void {
    if (payload.symbol === symbol.value && payload.interval === interval.value) applyCandle(payload.candle)
  }

  function onTicker(payload: TickerEvent): void {
    const pct = payload.price_24h_pcnt
    quotes[payload.symbol] = {
      symbol: payload.symbol,
      last: payload.last_price ?? null,
      changePct: pct === null || pct === undefined ? null : pct * 100,
    }
  }

  async function bind(): Promise<void> {
    const channel = transport()
    if (!boundChannels.has(channel)) {
      boundChannels.add(channel)
      try {
        await listen<{ connected: boolean; reason?: string | null }>('live://status', (e) => onStatus(e.payload))
        await listen<{ connected: boolean }>('live://market', (e) => {
          upstream.value = !!e.payload.connected
        })
        await listen<{ symbol: string; interval: string }>('live://backfilled', (e) => {
          if (e.payload.symbol === symbol.value && e.payload.interval === interval.value) void loadChart()
        })
        await listen<KlineEvent>('live://kline', (e) => onKline(e.payload))
        await listen<TickerEvent>('live://ticker', (e) => onTicker(e.payload))
      } catch (err) {
        // a channel that refused a subscription may be asked again on the next mount
        boundChannels.delete(channel)
        throw err
      }
    }
    await invoke('live_connect')
  }

  // ---- connections ----

  function setExchange(ex: string, quote: string, v: string = ex): boolean {
    const changed = venue.value !== '' && v !== '' && venue.value !== v
    exchange.value = ex
    quoteAsset.value = quote
    venue.value = v
    if (!changed) return false
    symbol.value = ''
    dropPendingOlder()
    candles.value = []
    for (const key of Object.keys(quotes)) delete quotes[key]
    watchlist.value = []
    priceTick.value = 0
    tickSymbol.value = ''
    error.value = ''
    epoch.value++
    return true
  }

  function adopt(c: ConnectionView): boolean {
    connection.value = c.id
    return setExchange(c.exchange, c.quote_asset, venueKey(c))
  }

  function setConnections(list: ConnectionView[], host: string, fallback: { exchange: string; quote: string }): void {
    const h = host || connectionHost.value
    const hostChanged = h !== connectionHost.value
    connections.value = list
    connectionHost.value = h
    if (list.length === 0) {
      connection.value = 0
      setExchange(fallback.exchange, fallback.quote)
      return
    }
    const wanted = hostChanged ? (loadStoredConnection(h) ?? 0) : connection.value
    const pick = list.find((c) => c.id === wanted) ?? list.find((c) => c.primary) ?? list[0]
    adopt(pick)
  }

  async function selectConnection(id: number): Promise<void> {
    const next = connections.value.find((c) => c.id === id)
    if (!next || id === connection.value) return
    if (connectionHost.value) storeConnection(connectionHost.value, id)
    const venueChanged = adopt(next)
    await loadWatchlist()
    if (venueChanged) await pickInitialSymbol()
    else await loadChart()
  }

  // ---- watchlist ----

  async function loadWatchlist(): Promise<void> {
    try {
      const reply = await invoke<WatchlistResponse>('daemon_watchlist', { ...on.value })
      watchlist.value = reply?.symbols ?? []
    } catch (err) {
      error.value = errorText(err)
    }
  }

  async function pickInitialSymbol(): Promise<void> {
    if (symbol.value) return
    if (watchlist.value.length > 0) {
      await loadChart(watchlist.value[0])
      return
    }
    try {
      const reply = await invoke<InstrumentsResponse>('daemon_instruments', { query: '', ...on.value })
      const list = reply?.symbols ?? []
      const pick = list.find((s) => s.startsWith('BTC')) ?? list[0]
      if (pick) await loadChart(pick)
    } catch (err) {
      error.value = errorText(err)
    }
  }

  async function addSymbol(text: string): Promise<void> {
    const s = normalizeSymbol(text)
    if (!s) return
    error.value = ''
    try {
      const reply = await invoke<WatchlistResponse>('daemon_watchlist_add', { symbol: s, ...on.value })
      watchlist.value = reply?.symbols ?? []
    } catch (err) {
      error.value = errorText(err)
    }
  }

  async function removeSymbol(s: string): Promise<void> {
    error.value = ''
    try {
      const reply = await invoke<WatchlistResponse>('daemon_watchlist_remove', { symbol: s, ...on.value })
      watchlist.value = reply?.symbols ?? []
    } catch (err) {
      error.value = errorText(err)
    }
  }

  // ---- series ----

  function seriesKey(): string {
    return [connection.value, symbol.value, interval.value, candleType.value, epoch.value].join('|')
  }

  function holed(list: WireKline[]): boolean {
    const b = barLength(interval.value)
    if (b === 0) return false
    for (let i = 1; i < list.length; i++) if (list[i].start_ts_ms - list[i - 1].start_ts_ms > b) return true
    return false
  }

  function detached(list: WireKline[], firstStart: number): boolean {
    const b = barLength(interval.value)
    if (b === 0 || list.length === 0) return false
    return firstStart - list[list.length - 1].start_ts_ms > b
  }

  function mayForceRefresh(end: number | null): boolean {
    const key = [venue.value, symbol.value, interval.value, end === null ? 'head' : String(end)].join('|')
    if (forcedRefreshKeys.has(key)) return false
    if (forcedRefreshKeys.size >= FORCED_REFRESH_MEMORY) {
      const oldest = forcedRefreshKeys.values().next().value
      if (oldest !== undefined) forcedRefreshKeys.delete(oldest)
    }
    forcedRefreshKeys.add(key)
    return true
  }

  function prependBars(page: WireKline[]): void {
    const before = candles.value.length
    const sorted = [...page, ...candles.value].sort((a, b) => a.start_ts_ms - b.start_ts_ms)
    const merged: WireKline[] = []
    for (const c of sorted) {
      const last = merged[merged.length - 1]
      if (last && last.start_ts_ms === c.start_ts_ms) merged[merged.length - 1] = c
      else merged.push(c)
    }
    prepended.value = merged.length - before
    candles.value = withRoom(merged)
  }

  function dropPendingOlder(): void {
    olderPending?.cancel()
    olderPending = null
  }

  /** The first page came with only its latest bars; the rest goes in front once it is read. */
  function awaitOlder(page: WireKline[], refresh: boolean): void {
    const part = laterPart(page)
    if (!part) return
    olderPending = part
    part.done.then(
      (older) => {
        if (olderPending !== part) return
        olderPending = null
        if (older.length === 0) return
        // bars in order and all before the loaded ones (as the native side writes them) go in
        // front as they are; anything else is merged like an older page
        const first = candles.value[0]
        let ordered = !first || older[older.length - 1].start_ts_ms < first.start_ts_ms
        for (let i = 1; i < older.length && ordered; i++) ordered = older[i].start_ts_ms > older[i - 1].start_ts_ms
        if (ordered) {
          prepended.value = older.length
          candles.value = withRoom(older.concat(candles.value))
        } else {
          prependBars(older)
        }
        if (!refresh && holed(candles.value.slice(0, prepended.value + 1)) && mayForceRefresh(null)) void loadChart(undefined, undefined, true)
      },
      (err) => {
        if (olderPending !== part) return
        olderPending = null
        error.value = errorText(err)
      },
    )
  }

  async function loadTick(): Promise<void> {
    const s = symbol.value
    try {
      const reply = await invoke<InstrumentView>('daemon_instrument', { symbol: s, ...on.value })
      if (symbol.value === s) {
        priceTick.value = reply?.price_tick ?? 0
        tickSymbol.value = s
      }
    } catch {
      priceTick.value = 0
      tickSymbol.value = ''
    }
  }

  async function loadChart(sym?: string, iv?: string, refresh = false, type?: 'japanese' | 'heikin_ashi'): Promise<void> {
    if (sym !== undefined) symbol.value = normalizeSymbol(sym)
    if (iv !== undefined) interval.value = iv
    if (type !== undefined) candleType.value = type
    if (!symbol.value) {
      loading.value = false
      return
    }
    if (tickSymbol.value !== symbol.value) void loadTick()
    loading.value = true
    error.value = ''
    const c = connection.value
    const s = symbol.value
    const i = interval.value
    const stale = () => connection.value !== c || symbol.value !== s || interval.value !== i
    try {
      const ask = async (fresh: boolean) =>
        (await invokeDeferring<KlinesResponse>('daemon_klines', { symbol: s, interval: i, limit: FIRST_PAGE, refresh: fresh, connection: c }))
          ?.klines ?? []
      let page = await ask(refresh)
      if (!refresh && holed(page) && mayForceRefresh(null)) {
        const again = await ask(true)
        if (again.length > 0 && !holed(again)) {
          laterPart(page)?.cancel()
          page = again
        } else laterPart(again)?.cancel()
      }
      if (stale()) {
        laterPart(page)?.cancel()
        return
      }
      dropPendingOlder()
      candles.value = withRoom(page)
      historyExhausted.value = false
      epoch.value++
      awaitOlder(page, refresh)
      await invoke('live_watch_chart', { symbol: s, interval: i, connection: c })
    } catch (err) {
      if (!stale()) error.value = errorText(err)
    } finally {
      loading.value = false
    }
  }

  async function loadOlder(limit = OLDER_PAGE): Promise<void> {
    // older bars already in the first reply come before any new page
    const pending = olderPending
    if (pending) {
      pending.finish()
      await pending.done.catch(() => {})
      return
    }
    if (loadingOlder.value || historyExhausted.value || candles.value.length === 0) return
    const first = candles.value[0].start_ts_ms
    const key = seriesKey()
    const args = { symbol: symbol.value, interval: interval.value, limit, endMs: first - 1, connection: connection.value }
    loadingOlder.value = true
    try {
      const ask = async (fresh: boolean) => {
        const reply = await invoke<KlinesResponse>('daemon_klines', fresh ? { ...args, refresh: true } : args)
        return (reply?.klines ?? []).filter((k) => k.start_ts_ms < first)
      }
      let page = await ask(false)
      if (seriesKey() !== key) return
      if (page.length === 0) {
        historyExhausted.value = true
        return
      }
      if ((detached(page, first) || holed(page)) && mayForceRefresh(first - 1)) {
        const again = await ask(true)
        if (seriesKey() !== key) return
        if (again.length > 0 && !detached(again, first) && !holed(again)) page = again
      }
      prependBars(page)
    } catch (err) {
      if (seriesKey() === key) error.value = errorText(err)
    } finally {
      loadingOlder.value = false
    }
  }

  async function ensureHistory(target: number): Promise<void> {
    if (fillingHistory.value) return
    const key = seriesKey()
    fillingHistory.value = true
    try {
      for (let round = 0; round < HISTORY_FILL_ROUNDS; round++) {
        if (candles.value.length >= target || historyExhausted.value || seriesKey() !== key) break
        const before = candles.value.length
        await loadOlder(HISTORY_FILL_PAGE)
        if (candles.value.length <= before) break
      }
    } finally {
      fillingHistory.value = false
    }
  }

  return {
    symbol,
    interval,
    candleType,
    quoteAsset,
    exchange,
    venue,
    connections,
    connection,
    connectionHost,
    daemonOutdated,
    daemonVersion,
    candles,
    quotes,
    watchlist,
    connected,
    connectionNote,
    upstream,
    loading,
    error,
    revision,
    epoch,
    priceTick,
    tickSymbol,
    loadingOlder,
    fillingHistory,
    historyExhausted,
    prepended,
    online,
    exchangeLabel,
    currentConnection,
    multi,
    on,
    bind,
    applyCandle,
    setExchange,
    setConnections,
    selectConnection,
    loadWatchlist,
    pickInitialSymbol,
    addSymbol,
    removeSymbol,
    loadChart,
    loadOlder,
    ensureHistory,
    loadTick,
    mayForceRefresh,
    holed,
    detached,
    seriesKey,
    prependBars,
  }
})

export type MarketStore = ReturnType<typeof useMarketStore>
