import { defineStore } from 'pinia'
import { computed, customRef, ref } from 'vue'
import { errorText, invoke } from '../bridge'
import type { TradeSymbolsResponse, TradeView, TradesResponse } from '../bridge/tradingRecords'
import { MS_PER_DAY } from './marketShared'
import { useMarketStore } from './market'

export const JOURNAL_PERIODS: ReadonlyArray<{ id: string; days: number | null }> = [
  { id: 'all', days: null },
  { id: 'today', days: 1 },
  { id: 'week', days: 7 },
  { id: 'month', days: 30 },
]
export const JOURNAL_PAGE_SIZE = 200
const JOURNAL_MAX_RELOAD = 1000

export const useTradesStore = defineStore('trades', () => {
  const market = useMarketStore()
  const trades = ref<TradeView[]>([])
  const symbol = ref('')
  const period = ref('all')
  const journal = ref<TradeView[]>([])
  const journalHasMore = ref(false)
  const loadingJournal = ref(false)
  const loadingMoreJournal = ref(false)
  const journalOpened = ref(false)
  const journalSymbols = ref<string[]>([])
  const journalGen = ref(0)
  const error = ref('')

  const symbols = computed(() => {
    const all = new Set<string>([...journalSymbols.value, ...trades.value.map((t) => t.symbol), ...journal.value.map((t) => t.symbol)])
    return [...all].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0))
  })

  // Read anew every time: "today" means the last 24 hours from now.
  function currentSinceMs(): number | null {
    const days = JOURNAL_PERIODS.find((p) => p.id === period.value)?.days ?? null
    return days === null ? null : Date.now() - days * MS_PER_DAY
  }
  const sinceMs = customRef<number | null>((track) => ({
    get() {
      track()
      return currentSinceMs()
    },
    set() {},
  }))

  function forSymbol(s: string): TradeView[] {
    return trades.value.filter((t) => t.symbol === s)
  }

  function pageQuery(limit: number, cursor?: TradeView | null) {
    return {
      symbol: symbol.value || null,
      limit,
      connection: market.connection,
      sinceMs: currentSinceMs(),
      beforeTs: cursor ? cursor.ts_ms : null,
      beforeId: cursor ? cursor.id : null,
    }
  }

  async function refresh(limit = 500): Promise<void> {
    const s = market.symbol
    const c = market.connection
    try {
      const reply = await invoke<TradesResponse>('daemon_trades', { symbol: s || null, limit, connection: c })
      if (market.symbol === s && market.connection === c) trades.value = reply?.trades ?? []
      error.value = ''
    } catch (err) {
      error.value = errorText(err)
    }
    if (journalOpened.value) await loadJournal()
  }

  async function loadJournal(): Promise<void> {
    journalOpened.value = true
    const g = ++journalGen.value
    loadingJournal.value = true
    const limit = Math.min(JOURNAL_MAX_RELOAD, Math.max(JOURNAL_PAGE_SIZE, journal.value.length))
    try {
      const reply = await invoke<TradesResponse>('daemon_trades', pageQuery(limit))
      if (journalGen.value === g) {
        journal.value = reply?.trades ?? []
        journalHasMore.value = reply?.has_more ?? false
        error.value = ''
      }
    } catch (err) {
      if (journalGen.value === g) error.value = errorText(err)
    } finally {
      if (journalGen.value === g) {
        loadingJournal.value = false
        loadingMoreJournal.value = false
      }
    }
  }

  async function loadMoreJournal(): Promise<void> {
    if (loadingJournal.value || loadingMoreJournal.value || !journalHasMore.value || journal.value.length === 0) return
    const g = ++journalGen.value
    loadingMoreJournal.value = true
    try {
      const reply = await invoke<TradesResponse>('daemon_trades', pageQuery(JOURNAL_PAGE_SIZE, journal.value[journal.value.length - 1]))
      if (journalGen.value === g) {
        journal.value = [...journal.value, ...(reply?.trades ?? [])]
        journalHasMore.value = reply?.has_more ?? false
        error.value = ''
      }
    } catch (err) {
      if (journalGen.value === g) error.value = errorText(err)
    } finally {
      if (journalGen.value === g) loadingMoreJournal.value = false
    }
  }

  async function loadSymbols(): Promise<void> {
    try {
      const reply = await invoke<TradeSymbolsResponse>('daemon_trade_symbols', { connection: market.connection })
      journalSymbols.value = reply?.symbols ?? []
    } catch {
      journalSymbols.value = []
    }
  }

  async function switchConnection(): Promise<void> {
    trades.value = []
    journal.value = []
    journalSymbols.value = []
    journalHasMore.value = false
    symbol.value = ''
    journalGen.value++
    await refresh()
    if (journalOpened.value) await loadSymbols()
  }

  async function allJournal(): Promise<TradeView[]> {
    const rows: TradeView[] = []
    let cursor: TradeView | null = null
    for (;;) {
      const reply: TradesResponse = await invoke<TradesResponse>('daemon_trades', pageQuery(JOURNAL_MAX_RELOAD, cursor))
      const page = reply?.trades ?? []
      rows.push(...page)
      if (!reply?.has_more || page.length === 0) return rows
      cursor = page[page.length - 1]
    }
  }

  return {
    trades,
    symbol,
    period,
    journal,
    journalHasMore,
    loadingJournal,
    loadingMoreJournal,
    journalOpened,
    journalSymbols,
    journalGen,
    error,
    symbols,
    sinceMs,
    forSymbol,
    pageQuery,
    refresh,
    loadJournal,
    loadMoreJournal,
    switchConnection,
    loadSymbols,
    allJournal,
  }
})

export type TradesStore = ReturnType<typeof useTradesStore>
