// Small market functions that several screens share: busy keys, instrument lists, listing
// dates, venues and bar lengths.
import { getCurrentScope, onScopeDispose, reactive, ref, watch, type Ref, type WatchSource } from 'vue'
import { invoke } from '../bridge'
import { t } from '../i18n'
import { formatDate } from '../format/numbers'
import { toAnalysisSymbol } from '../format/symbols'
import { TIMEFRAMES } from '../format/timeframes'
import type { ConnectionView } from '../bridge/records'
import type { InstrumentItem, InstrumentsResponse } from '../bridge/tradingRecords'

export const MS_PER_DAY = 86_400_000

export const TIMEFRAME_MS: Readonly<Record<string, number>> = {
  '1': 60_000,
  '3': 180_000,
  '5': 300_000,
  '15': 900_000,
  '30': 1_800_000,
  '60': 3_600_000,
  '120': 7_200_000,
  '240': 14_400_000,
  D: 86_400_000,
}

export function barLength(interval: string): number {
  return Object.prototype.hasOwnProperty.call(TIMEFRAME_MS, interval) ? TIMEFRAME_MS[interval] : 0
}

/** The nine timeframes as option records, for pickers. */
export const TIMEFRAME_OPTIONS: ReadonlyArray<{ id: string }> = TIMEFRAMES.map((id) => ({ id }))

export interface BusyKeys {
  is(key: string): boolean
  any(): boolean
  run<T>(key: string, action: () => Promise<T> | T): Promise<T | undefined>
}

/** Keys of actions in flight: a second run under a busy key does nothing. */
export function useBusyKeys(): BusyKeys {
  const busy = reactive(new Set<string>())
  return {
    is: (key) => busy.has(key),
    any: () => busy.size > 0,
    async run(key, action) {
      if (busy.has(key)) return undefined
      busy.add(key)
      try {
        return await action()
      } finally {
        busy.delete(key)
      }
    },
  }
}
export const useBusySet = useBusyKeys

export function instrumentItems(reply: InstrumentsResponse | null | undefined): InstrumentItem[] {
  if (reply?.items && reply.items.length > 0) return reply.items
  return (reply?.symbols ?? []).map((symbol) => ({ symbol, kind: 'crypto' }))
}

/** A message key for most kinds, a literal for ETF, nothing for crypto and the rest. */
export function instrumentKindLabel(kind: string | null | undefined): string {
  switch (kind) {
    case 'stock':
      return 'instruments.kind.stock'
    case 'etf':
      return 'ETF'
    case 'commodity':
      return 'instruments.kind.commodity'
    case 'index':
      return 'instruments.kind.index'
    default:
      return ''
  }
}

/** The label itself, translated where it is a message key. */
export function instrumentKindText(kind: string | null | undefined): string {
  const label = instrumentKindLabel(kind)
  return label.startsWith('instruments.') ? t(label) : label
}

/** Connections that share symbols and prices share a venue; HyperLiquid modes do not. */
export function venueKey(connection: Pick<ConnectionView, 'exchange' | 'mode'>): string {
  return connection.exchange === 'hyperliquid' ? `hyperliquid:${connection.mode}` : connection.exchange
}

export function useListedSince(source: WatchSource<string | null | undefined>): {
  listedMs: Ref<number | null>
  known: Ref<boolean | null>
} {
  const listedMs = ref<number | null>(null)
  const known = ref<boolean | null>(null)
  let request = 0
  const stop = watch(
    source,
    async (raw) => {
      const symbol = (raw ?? '').toUpperCase().trim()
      const mine = ++request
      listedMs.value = null
      known.value = null
      if (!symbol) return
      try {
        const reply = await invoke<InstrumentsResponse>('daemon_backtest_instruments', { query: symbol })
        if (mine !== request) return
        const wanted = toAnalysisSymbol(symbol)
        const item = instrumentItems(reply).find((i) => i.symbol === symbol || i.symbol === wanted)
        listedMs.value = item?.listed_ms ?? null
        known.value = !!item
      } catch {
        if (mine !== request) return
        listedMs.value = null
        known.value = null
      }
    },
    { immediate: true },
  )
  if (getCurrentScope()) onScopeDispose(stop)
  return { listedMs, known }
}
export const useListingInfo = useListedSince

function dayStart(text: string): number | null {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(text ?? '')) return null
  const ms = Date.parse(`${text}T00:00:00Z`)
  return Number.isFinite(ms) ? ms : null
}

/** How much of a date window an instrument listed inside it can cover. */
export function listingNote(listedMs: number | null, fromDate: string, toDate: string): string {
  if (listedMs === null || listedMs === undefined) return ''
  const start = dayStart(fromDate)
  const endDay = dayStart(toDate)
  if (start === null || endDay === null) return ''
  if (!(listedMs > start)) return ''
  const end = endDay + MS_PER_DAY
  const total = Math.round((end - start) / MS_PER_DAY)
  const days = Math.max(0, Math.round((end - listedMs) / MS_PER_DAY))
  return t('instruments.listing_note', {
    date: formatDate(listedMs, { day: 'numeric', month: 'long', year: 'numeric', timeZone: 'UTC' }),
    days: t('units.days', days),
    total,
  })
}
