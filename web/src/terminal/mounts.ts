// What the terminal shows in its frame. Each area replaces its own line here when its
// component lands; the terminal passes the props and listens to the events noted beside it.
import type { Component, InjectionKey } from 'vue'
import PriceChartView from '../chart/PriceChart.vue'
import MoveStopDialogView from '../chart/MoveStopDialog.vue'
import SettingsDialogView from '../settings/SettingsDialog.vue'

/** Price chart. Emits pick-symbol () and move-stop ({symbol, price}). */
export const PriceChart: Component = PriceChartView

/** Settings dialog. Props tab, host, daemonVersion; emits close, refresh, logout. */
export const SettingsDialog: Component = SettingsDialogView

/** Move-stop dialog. Props coin, initial; emits close, moved. */
export const MoveStopDialog: Component | null = MoveStopDialogView

/** Opens the settings dialog on a tab ("server", "keys", "keys:add", "app", …) from anywhere inside the terminal. */
export const OPEN_SETTINGS: InjectionKey<(tab?: string) => void> = Symbol('open-settings')
