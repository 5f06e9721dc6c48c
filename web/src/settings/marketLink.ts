import { computed, inject, type ComputedRef, type InjectionKey } from 'vue'

/** What the server panel needs to know of the live market link and the exchange connections. */
export interface MarketLink {
  connected: boolean
  upstream: boolean
  connection: string
  connections: Array<{ id: string; name: string; mark: string; demo: boolean }>
  exchangeLabel: string
}

// The terminal provides its market state under this key; outside it (no live stream is up)
// nothing is connected and no connection is known.
export const MARKET_LINK: InjectionKey<ComputedRef<MarketLink>> = Symbol('market-link')
const NONE: MarketLink = { connected: false, upstream: false, connection: '', connections: [], exchangeLabel: '' }

export function useMarketLink(): ComputedRef<MarketLink> {
  return inject(MARKET_LINK, computed(() => NONE), false)
}
