// The chart area's components that other screens host.
export { default as PriceChart } from './PriceChart.vue'
export { default as StopCoinDialog } from './StopCoinDialog.vue'
export type { StopKind } from './StopCoinDialog.vue'
export { default as MoveStopDialog } from './MoveStopDialog.vue'
export { default as TakePopover } from './TakePopover.vue'
