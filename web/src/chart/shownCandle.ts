import { inject, provide, shallowRef, type InjectionKey, type ShallowRef } from 'vue'
import type { WireKline } from '../bridge/tradingRecords'
import { useMarketStore } from '../stores/market'

// The figures the chart reads from the last candle (the legend, the risk box) change once a
// frame rather than with every live candle: candles can arrive many times between two frames,
// and only the last of them is ever seen. The chart provides the last candle as it last showed
// it; a figure outside a chart reads the store's.
const SHOWN: InjectionKey<Readonly<ShallowRef<WireKline | null>>> = Symbol('shown candle')

export interface ShownCandle {
  /** A live candle changed the last one: the figures follow with the next frame. */
  follow(): void
  /** The figures follow at once (a new series); a pending frame is dropped. */
  now(): void
  stop(): void
}

export function provideShownCandle(): ShownCandle {
  const market = useMarketStore()
  const last = () => {
    const list = market.candles
    return list.length ? list[list.length - 1] : null
  }
  const shown = shallowRef<WireKline | null>(last())
  let frame = 0
  provide(SHOWN, shown)
  const stop = () => {
    if (frame) cancelAnimationFrame(frame)
    frame = 0
  }
  return {
    follow() {
      if (frame) return
      frame = requestAnimationFrame(() => {
        frame = 0
        shown.value = last()
      })
    },
    now() {
      stop()
      shown.value = last()
    },
    stop,
  }
}

/** The last candle as the figures show it. */
export function useShownCandle(): () => WireKline | null {
  const shown = inject(SHOWN, null)
  if (shown) return () => shown.value
  const market = useMarketStore()
  return () => {
    void market.revision
    const list = market.candles
    return list.length ? list[list.length - 1] : null
  }
}
