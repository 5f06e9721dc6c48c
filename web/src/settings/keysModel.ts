export const MS_PER_DAY = 86_400_000
/** A key with this many days left or fewer counts as expiring soon. */
export const KEY_EXPIRY_WARN_DAYS = 14
/** The full term the validity bar measures against. */
export const KEY_TERM_DAYS = { hyperliquid: 180, bybit: 90 } as const

/**
 * Whole days until a time, rounded up. A time already past still gives 1: the key is about to
 * be refused and is shown as the most urgent case rather than as a negative count.
 */
export function daysUntil(time: number, now: number = Date.now()): number {
  return Math.max(1, Math.ceil((time - now) / MS_PER_DAY))
}

/** Share of the full term left, as a percentage of the bar; a sliver stays visible at the end. */
export function keyBarWidth(daysLeft: number | null, exchange: keyof typeof KEY_TERM_DAYS): number {
  if (daysLeft === null) return 0
  return Math.min(100, Math.max(2, (daysLeft / KEY_TERM_DAYS[exchange]) * 100))
}

/**
 * The server address for the exchange's IP hints: only a literal IPv4 or IPv6 address is shown,
 * so that a host name never ends up in a text about IP binding.
 */
export function serverIpSuffix(host: string | null | undefined): string {
  const h = (host ?? '').trim()
  if (!h) return ''
  return /^\d{1,3}(\.\d{1,3}){3}$/.test(h) || h.includes(':') ? ` (${h})` : ''
}
