// State of the bottom panel that outlives a tab switch: the start and edit dialogs with their
// shared preset slot, the settings sheet, the stop dialog, the phone row sheet and the archive.
import { ref } from 'vue'
import { errorText, invoke } from '../bridge'
import { useTapConfirm } from '../composables/useTapConfirm'
import { useCoinsStore } from '../stores/coins'
import { readStored, writeStored } from '../storage'
import type { ArchivedCoinView, CoinStatusView, CoinsResponse } from '../bridge/tradingRecords'
import { presetFromConfig, type SettingsSheet } from './coinSettings'
import { ARCHIVE_OPEN_KEY } from './journal'
import type { useCoinActions } from './useCoinActions'

type Obj = Record<string, unknown>

export function usePanel(actions: ReturnType<typeof useCoinActions>, refresh: () => Promise<void>) {
  const coins = useCoinsStore()
  const preset = ref<Obj | null>(null)
  const startOpen = ref(false)
  const editOpen = ref(false)
  const pool = ref(0)
  const sheet = ref<SettingsSheet | null>(null)
  const sheetError = ref('')
  const stopSymbol = ref<string | null>(null)
  const partBusy = ref(false)
  const sheetKey = ref<string | null>(null)
  const archiveOpen = ref(readStored(ARCHIVE_OPEN_KEY) === '1')
  const twoTap = useTapConfirm()

  function openStart(p: Obj | null = null): void {
    if (p) preset.value = p
    startOpen.value = true
  }
  // The slot is shared by both dialogs: it is emptied whenever one closes, so the next new
  // coin never opens with another coin's symbol and settings.
  function closeStart(): void {
    startOpen.value = false
    preset.value = null
  }
  function closeEdit(): void {
    editOpen.value = false
    preset.value = null
  }
  async function started(): Promise<void> {
    preset.value = null
    await refresh()
  }

  function showSheet(next: SettingsSheet): void {
    if (sheet.value?.symbol !== next.symbol) sheetError.value = ''
    sheet.value = next
  }
  function openSettings(coin: CoinStatusView): void {
    showSheet({ symbol: coin.symbol, config: coin.config, pending: coin.pending_config ?? null, coin })
  }
  function openArchivedSettings(entry: ArchivedCoinView): void {
    showSheet({ symbol: entry.symbol, config: entry.config, pending: null, coin: null })
  }
  function rebuildSheet(symbol: string): void {
    const fresh = coins.forSymbol(symbol)
    if (sheet.value?.symbol === symbol && fresh) openSettings(fresh)
  }
  function closeSheet(): void {
    sheet.value = null
    sheetError.value = ''
  }
  const dropPending = (symbol: string, connection: number) =>
    actions.busy.run(symbol, async () => {
      sheetError.value = ''
      try {
        coins.applyOne(connection, await invoke<CoinsResponse>('daemon_coin_drop_pending', { symbol, connection }))
        rebuildSheet(symbol)
      } catch (err) {
        const text = errorText(err)
        await coins.refresh()
        rebuildSheet(symbol)
        sheetError.value = text
      }
    })
  function editFromSheet(): void {
    const s = sheet.value
    if (!s?.coin) return
    preset.value = presetFromConfig((s.coin.pending_config ?? s.coin.config) as Obj, s.coin.symbol)
    pool.value = s.coin.reinvested ?? 0
    closeSheet()
    editOpen.value = true
  }

  function restart(entry: ArchivedCoinView): void {
    openStart(presetFromConfig(entry.config as Obj, entry.symbol))
  }
  function toggleArchive(): void {
    archiveOpen.value = !archiveOpen.value
    writeStored(ARCHIVE_OPEN_KEY, archiveOpen.value ? '1' : '0')
  }
  function forget(entry: ArchivedCoinView, done?: () => void): void {
    twoTap.tap(entry.id, () => {
      done?.()
      void actions.busy.run(`arch-${entry.id}`, async () => {
        try {
          await coins.forgetArchived(entry.id)
        } catch (err) {
          actions.panelError.value = errorText(err)
        }
      })
    })
  }

  async function stop(kind: string): Promise<void> {
    const symbol = stopSymbol.value
    if (!symbol) return
    await actions.stop(symbol, kind)
    stopSymbol.value = null
  }
  async function closePart(percent: number): Promise<void> {
    const symbol = stopSymbol.value
    if (!symbol) return
    partBusy.value = true
    actions.panelError.value = ''
    try {
      await invoke('daemon_coin_close_part', { symbol, percent, connection: actions.connectionOf(symbol) })
      await refresh()
    } catch (err) {
      actions.panelError.value = errorText(err)
      stopSymbol.value = null
    } finally {
      partBusy.value = false
    }
  }

  /** A change of connection closes everything that was opened for a coin of the old one. */
  function closeForConnection(): void {
    closeStart()
    closeEdit()
    closeSheet()
    stopSymbol.value = null
    sheetKey.value = null
  }

  return {
    preset,
    startOpen,
    editOpen,
    pool,
    sheet,
    sheetError,
    stopSymbol,
    partBusy,
    sheetKey,
    archiveOpen,
    twoTap,
    openStart,
    closeStart,
    closeEdit,
    started,
    openSettings,
    openArchivedSettings,
    closeSheet,
    dropPending,
    editFromSheet,
    restart,
    toggleArchive,
    forget,
    stop,
    closePart,
    closeForConnection,
  }
}

export type Panel = ReturnType<typeof usePanel>
