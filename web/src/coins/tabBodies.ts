// The bottom panel's tabs and what each one shows. The lab and sweep areas put their
// components here; a tab without a body shows an empty frame.
import type { Component } from 'vue'
import SweepTab from '../sweep/SweepTab.vue'

export const BOTTOM_TABS = ['active', 'trades', 'sweep', 'lab'] as const
export type BottomTabId = (typeof BOTTOM_TABS)[number]

export const TAB_BODIES: Partial<Record<BottomTabId, Component>> = { sweep: SweepTab }
