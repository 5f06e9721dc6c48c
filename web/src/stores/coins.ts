import { defineStore } from 'pinia'
import { ref } from 'vue'
import { errorText, invoke } from '../bridge'
import type { ArchiveResponse, ArchivedCoinView, CoinStatusView, CoinsResponse, NotResumedCoin } from '../bridge/tradingRecords'
import { useMarketStore } from './market'

/** A coin the user must look at: an order it could not place or a close not confirmed. */
export function hasCoinAlarm(coin: CoinStatusView): boolean {
  const set = (text: unknown) => typeof text === 'string' && text !== ''
  return set(coin.tp_error) || set(coin.stop_error) || set(coin.entry_error) || coin.close_unconfirmed === true
}

function withConnection<T extends { connection?: number | null }>(entry: T): T & { connection: number } {
  return { ...entry, connection: typeof entry.connection === 'number' ? entry.connection : 0 }
}

// The daemon answers for every connection at once; the store keeps that whole view for the
// header's per-connection counts and exposes the selected connection's part.
export const useCoinsStore = defineStore('coins', () => {
  const market = useMarketStore()
  const coins = ref<CoinStatusView[]>([])
  const notResumed = ref<NotResumedCoin[]>([])
  const allCoins = ref<CoinStatusView[]>([])
  const allNotResumed = ref<NotResumedCoin[]>([])
  const archive = ref<ArchivedCoinView[]>([])
  const error = ref('')

  function select(): void {
    const id = market.connection
    coins.value = allCoins.value.filter((c) => c.connection === id)
    notResumed.value = allNotResumed.value.filter((c) => c.connection === id)
  }

  function apply(reply: CoinsResponse): void {
    allCoins.value = (reply?.coins ?? []).map(withConnection)
    allNotResumed.value = (reply?.not_resumed ?? []).map(withConnection)
    select()
  }

  function applyOne(connection: number, reply: CoinsResponse): void {
    apply({
      coins: [...allCoins.value.filter((c) => c.connection !== connection), ...(reply?.coins ?? [])],
      not_resumed: [...allNotResumed.value.filter((c) => c.connection !== connection), ...(reply?.not_resumed ?? [])],
    })
  }

  async function refreshArchive(): Promise<void> {
    try {
      const reply = await invoke<ArchiveResponse>('daemon_archive', { connection: market.connection })
      archive.value = reply?.coins ?? []
    } catch {
      // the archive stays as it was; the next round asks again
    }
  }

  async function refresh(): Promise<void> {
    try {
      apply(await invoke<CoinsResponse>('daemon_coins', { all: market.multi }))
      error.value = ''
    } catch (err) {
      error.value = errorText(err)
    }
    await refreshArchive()
  }

  async function forgetArchived(id: number): Promise<void> {
    const entry = archive.value.find((a) => a.id === id)
    const reply = await invoke<ArchiveResponse>('daemon_archive_delete', {
      id,
      connection: entry ? entry.connection : market.connection,
    })
    archive.value = reply?.coins ?? []
  }

  function forSymbol(symbol: string): CoinStatusView | null {
    return coins.value.find((c) => c.symbol === symbol) ?? null
  }

  function alarmsOf(connection: number): number {
    return (
      allCoins.value.filter((c) => c.connection === connection && hasCoinAlarm(c)).length +
      allNotResumed.value.filter((c) => c.connection === connection && c.reason?.code !== 'coin_resuming').length
    )
  }

  function countOf(connection: number): number {
    return allCoins.value.filter((c) => c.connection === connection).length
  }

  return {
    coins,
    notResumed,
    allCoins,
    allNotResumed,
    archive,
    error,
    select,
    apply,
    applyOne,
    refresh,
    refreshArchive,
    forgetArchived,
    forSymbol,
    alarmsOf,
    countOf,
  }
})

export type CoinsStore = ReturnType<typeof useCoinsStore>
