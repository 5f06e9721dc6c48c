// The one line above the terminal body: the most important problem, in a fixed order.
import { t } from '../i18n'
import { formatDate } from '../format/numbers'
import { daysUntil, KEY_EXPIRY_WARN_DAYS } from '../settings/connections'
import type { ExchangeKeysStatus } from '../bridge/tradingRecords'

export const DISK_LOW_BYTES = 1024 ** 3

export interface TroubledRow {
  name: string
  exchangeLabel: string
  trouble: string
}

export interface BannerInput {
  syncError: string
  keyStatus: ExchangeKeysStatus | null
  notResumed: string
  otherTroubled: TroubledRow[]
  marginIsolated: boolean
  diskFree: number | null
  connected: boolean
  connectionNote: string
  upstream: boolean
  now?: number
}

export type BannerTone = 'danger' | 'warn'

export interface Banner {
  text: string
  tone: BannerTone
  /** The margin line, which carries the switch actions. */
  margin: boolean
}

function line(text: string, tone: BannerTone, margin = false): Banner {
  return { text, tone, margin }
}

export function keyExchangeOf(status: ExchangeKeysStatus | null): 'hyperliquid' | 'bybit' {
  return status?.exchange === 'hyperliquid' ? 'hyperliquid' : 'bybit'
}

export function bannerFor(input: BannerInput): Banner | null {
  const status = input.keyStatus
  const configured = status ? (status.configured ?? null) : null
  const exchange = keyExchangeOf(status)
  if (input.syncError) return line(input.syncError, 'danger')
  if (status?.keys_unreadable === true) return line(t('terminal.banner.keys_unreadable'), 'danger')
  if (input.notResumed) return line(t('terminal.banner.not_resumed', { symbols: input.notResumed }), 'danger')
  if (configured === true && status?.agent_rejected === true) {
    if (exchange === 'hyperliquid') return line(t('terminal.banner.agent_rejected'), 'danger')
    if (status.key_rejected_reason === 'ip') return line(t('terminal.banner.bybit_key_rejected_ip'), 'danger')
    return line(t('terminal.banner.bybit_key_rejected'), 'danger')
  }
  if (input.otherTroubled.length === 1) {
    const row = input.otherTroubled[0]
    return line(t('terminal.banner.other_connection', { name: row.name || row.exchangeLabel, what: row.trouble }), 'danger')
  }
  if (input.otherTroubled.length > 1) {
    return line(t('terminal.banner.other_connections', input.otherTroubled.length), 'danger')
  }
  if (input.marginIsolated) return line(t('terminal.banner.margin_isolated'), 'warn', true)
  if (configured === false) return line(t('terminal.banner.no_keys'), 'warn')
  if (input.diskFree !== null && input.diskFree < DISK_LOW_BYTES) {
    const free = `${Math.round(input.diskFree / 1024 ** 2)} MB`
    return line(t('terminal.banner.disk_low', { free }), 'warn')
  }
  if (!input.connected && input.connectionNote) {
    return line(t('terminal.banner.disconnected', { reason: input.connectionNote }), 'warn')
  }
  if (input.connected && !input.upstream) return line(t('terminal.banner.exchange_down'), 'warn')
  const validUntil = configured === true ? (status?.agent_valid_until_ms ?? null) : null
  if (validUntil !== null && daysUntil(validUntil, input.now) <= KEY_EXPIRY_WARN_DAYS) {
    const date = formatDate(validUntil, { day: 'numeric', month: 'long' })
    return line(t(exchange === 'hyperliquid' ? 'terminal.banner.agent_expiring' : 'terminal.banner.bybit_key_expiring', { date }), 'warn')
  }
  return null
}
