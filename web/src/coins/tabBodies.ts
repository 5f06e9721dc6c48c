// The bottom panel's tabs and what each one shows. The lab and sweep areas put their
// components here; a tab without a body shows an empty frame.
import type { Component } from 'vue'
import LabTab from '../lab/LabTab.vue'
import SweepTab from '../sweep/SweepTab.vue'
import ShareCodeStandIn from './ShareCodeStandIn.vue'
import StopCoinDialog from '../chart/StopCoinDialog.vue'

export const BOTTOM_TABS = ['active', 'trades', 'sweep', 'lab'] as const
export type BottomTabId = (typeof BOTTOM_TABS)[number]

export const TAB_BODIES: Partial<Record<BottomTabId, Component>> = { sweep: SweepTab, lab: LabTab }

// Dialogs the panel opens that other areas build. The stop dialog takes symbol, busy,
// inPosition, partial and partBusy and emits stop (kind), close-part (percent) and close; the
// share import takes code and emits close and opened (a shared configuration).
export const PANEL_DIALOGS: { stopCoin?: Component; importShare: Component } = {
  stopCoin: StopCoinDialog,
  importShare: ShareCodeStandIn,
}
