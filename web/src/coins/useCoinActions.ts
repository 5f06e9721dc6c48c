// The coin actions of the bottom panel, one at a time per symbol, each reply merged into the
// coins store for its connection only.
import { ref } from 'vue'
import { errorText, invoke } from '../bridge'
import { useBusyKeys, useMarketStore } from '../stores/market'
import { useCoinsStore } from '../stores/coins'
import type { CoinsResponse } from '../bridge/tradingRecords'

export function useCoinActions() {
  const market = useMarketStore()
  const coins = useCoinsStore()
  const busy = useBusyKeys()
  const panelError = ref('')

  function connectionOf(symbol: string): number {
    return (
      coins.coins.find((c) => c.symbol === symbol)?.connection ??
      coins.notResumed.find((c) => c.symbol === symbol)?.connection ??
      market.connection
    )
  }

  async function send(cmd: string, symbol: string, extra: Record<string, unknown> = {}, connection = connectionOf(symbol)): Promise<boolean> {
    try {
      coins.applyOne(connection, await invoke<CoinsResponse>(cmd, { symbol, ...extra, connection }))
      return true
    } catch (err) {
      panelError.value = errorText(err)
      return false
    }
  }

  const pauseOrResume = (symbol: string, action: 'pause' | 'resume') => busy.run(symbol, () => send(`daemon_coin_${action}`, symbol))

  const retry = (symbol: string) =>
    busy.run(symbol, async () => {
      panelError.value = ''
      if (!(await send('daemon_coin_retry', symbol))) await coins.refresh()
    })

  const adopt = (symbol: string, connection: number) =>
    busy.run(symbol, async () => {
      panelError.value = ''
      await send('daemon_coin_adopt', symbol, {}, connection)
    })

  const stop = (symbol: string, kind: string) =>
    busy.run(symbol, async () => {
      if (await send('daemon_coin_stop', symbol, { kind })) await coins.refreshArchive()
    })

  const drop = (symbol: string) => stop(symbol, 'keep_position')

  return { busy, panelError, connectionOf, pauseOrResume, retry, adopt, stop, drop }
}
