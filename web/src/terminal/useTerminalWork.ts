// The terminal's periodic work and its sync with the daemon: what the header, the banner and
// the stores are fed from. Timers live as long as the screen; the stores outlive it.
import { computed, onBeforeUnmount, ref, watch } from 'vue'
import { errorText, invoke } from '../bridge'
import { compareVersions } from '../format/versions'
import { t } from '../i18n'
import { useBusyKeys, useMarketStore } from '../stores/market'
import { useCoinsStore } from '../stores/coins'
import { useTradesStore } from '../stores/trades'
import { useSessionStore } from '../stores/session'
import { useUpdateStore } from '../stores/update'
import type { DaemonSyncReport } from '../bridge/records'
import type { AccountBalance, ExchangeKeysStatus } from '../bridge/tradingRecords'

export const POLL_MS = 5_000
export const SESSION_MS = 60_000

export interface TerminalWorkOptions {
  /** The bottom panel's own refresh, once it is mounted. */
  bottomRefresh?: () => unknown
}

export function useTerminalWork(options: TerminalWorkOptions = {}) {
  const market = useMarketStore()
  const coins = useCoinsStore()
  const trades = useTradesStore()
  const session = useSessionStore()
  const update = useUpdateStore()

  const daemonVersion = ref('')
  const appVersion = ref('')
  const keysStatus = ref<Record<number, ExchangeKeysStatus>>({})
  const balances = ref<Record<number, AccountBalance | null>>({})
  const diskFree = ref<number | null>(null)
  const syncError = ref('')
  const marginSwitched = ref(false)
  const marginConfirm = ref(false)
  const marginBusy = ref(false)
  const guard = useBusyKeys()
  // The mount's sync waits behind the version question and the live binding, which can take a
  // while; until some sync has ended, the header must read as checking, not as a silent daemon.
  const firstSyncPending = ref(true)
  const syncing = computed(() => firstSyncPending.value || guard.is('sync'))
  const timers: Array<ReturnType<typeof setInterval>> = []

  const connectionIds = computed(() => (market.connections.length ? market.connections.map((c) => c.id) : [0]))
  const currentKeys = computed<ExchangeKeysStatus | null>(() => keysStatus.value[market.connection] ?? null)
  const versionOrder = computed(() =>
    daemonVersion.value && appVersion.value ? compareVersions(daemonVersion.value, appVersion.value) : 0,
  )
  const daemonBehind = computed(() => versionOrder.value < 0)
  const terminalBehind = computed(() => versionOrder.value > 0)
  const marginIsolated = computed(
    () => !marginSwitched.value && currentKeys.value?.configured === true && currentKeys.value.margin_isolated === true,
  )

  watch(
    [daemonBehind, daemonVersion],
    ([behind, version]) => {
      market.daemonOutdated = behind
      market.daemonVersion = version
    },
    { immediate: true },
  )

  watch(
    () => market.connection,
    () => {
      coins.select()
      marginConfirm.value = false
      marginSwitched.value = false
      void coins.refreshArchive()
      void trades.switchConnection()
    },
  )

  async function readBalances(): Promise<void> {
    const ids = connectionIds.value
    const replies = await Promise.all(
      ids.map((id) => invoke<AccountBalance>('daemon_account_balance', { connection: id }).catch(() => null)),
    )
    const next: Record<number, AccountBalance | null> = {}
    ids.forEach((id, i) => (next[id] = replies[i]))
    balances.value = next
  }

  async function readKeys(): Promise<void> {
    const ids = connectionIds.value
    const replies = await Promise.all(
      ids.map((id) => invoke<ExchangeKeysStatus>('daemon_exchange_keys_status', { connection: id }).catch(() => undefined)),
    )
    const next: Record<number, ExchangeKeysStatus> = {}
    ids.forEach((id, i) => {
      const r = replies[i]
      if (r) next[id] = r
    })
    keysStatus.value = next
  }

  function pollRound(): void {
    void coins.refresh()
    void trades.refresh()
    void readBalances()
  }

  function sync(): Promise<void> {
    return guard.run('sync', async () => {
      syncError.value = ''
      try {
        const report = await invoke<DaemonSyncReport>('daemon_sync')
        diskFree.value = report.disk_free_bytes ?? null
        daemonVersion.value = report.version ?? ''
        market.setConnections(report.connections ?? [], session.status?.vps_host ?? '', {
          exchange: report.exchange,
          quote: report.quote_asset,
        })
        if (!report.protocol_ok) {
          syncError.value = t(
            report.daemon_protocol > report.client_protocol
              ? 'terminal.protocol_terminal_behind'
              : 'terminal.protocol_daemon_behind',
          )
          return
        }
        await Promise.all([readKeys(), readBalances()])
        await market.loadWatchlist()
        await market.pickInitialSymbol()
        await options.bottomRefresh?.()
      } catch (err) {
        syncError.value = errorText(err)
      } finally {
        firstSyncPending.value = false
      }
    }) as Promise<void>
  }

  async function switchMargin(): Promise<void> {
    marginBusy.value = true
    try {
      await invoke('daemon_margin_to_cross', { connection: market.connection })
      marginSwitched.value = true
      marginConfirm.value = false
    } catch (err) {
      syncError.value = errorText(err)
    } finally {
      marginBusy.value = false
    }
  }

  async function logout(): Promise<void> {
    try {
      await invoke('logout')
      await session.refresh()
    } catch (err) {
      syncError.value = errorText(err)
    }
  }

  async function start(): Promise<void> {
    try {
      appVersion.value = (await invoke<string>('app_version')) ?? ''
    } catch {
      appVersion.value = ''
    }
    update.start()
    pollRound()
    timers.push(setInterval(pollRound, POLL_MS))
    timers.push(setInterval(() => void session.refresh(), SESSION_MS))
    try {
      await market.bind()
    } catch (err) {
      syncError.value = errorText(err)
    }
    // The sync's symbol pick loads the chart it picks; loading it again would fetch and draw the
    // whole first page twice.
    const shown = market.epoch
    await sync()
    if (market.epoch === shown) await market.loadChart()
  }

  function stop(): void {
    while (timers.length) clearInterval(timers.pop())
  }
  onBeforeUnmount(stop)

  return {
    daemonVersion,
    appVersion,
    keysStatus,
    balances,
    diskFree,
    syncError,
    marginSwitched,
    marginConfirm,
    marginBusy,
    syncing,
    connectionIds,
    currentKeys,
    daemonBehind,
    terminalBehind,
    marginIsolated,
    readBalances,
    readKeys,
    sync,
    switchMargin,
    logout,
    start,
    stop,
  }
}
