// The bottom panel's tabs, and the dialogs it opens that other areas build.
import type { Component } from 'vue'
import StopCoinDialog from '../chart/StopCoinDialog.vue'

export const BOTTOM_TABS = ['active', 'trades', 'sweep', 'lab'] as const
export type BottomTabId = (typeof BOTTOM_TABS)[number]

// The stop dialog takes symbol, busy, inPosition, partial and partBusy and emits stop (kind),
// close-part (percent) and close.
export const PANEL_DIALOGS: { stopCoin?: Component } = {
  stopCoin: StopCoinDialog,
}
