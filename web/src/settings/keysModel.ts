import type { ConnectionView } from '../bridge/records'
import type { ExchangeKeysStatus } from '../bridge/tradingRecords'
import { compareVersions } from '../format/versions'
import { exchangeName } from '../format/timeframes'
import { t, tPlural } from '../i18n'
import { KEY_EXPIRY_WARN_DAYS, MAX_CONNECTIONS, MS_PER_DAY, MULTI_CONNECTION_VERSION, daysUntil, modeLabelKey } from './connections'

export { KEY_EXPIRY_WARN_DAYS, MS_PER_DAY, daysUntil }

/** The full term the validity bar measures against. */
export const KEY_TERM_DAYS = { hyperliquid: 180, bybit: 90 } as const

export type ExchangeId = 'bybit' | 'hyperliquid'
export const EXCHANGES: readonly ExchangeId[] = ['bybit', 'hyperliquid']
/** Account modes as the wizard offers them: the live account first. */
export const WIZARD_MODES: Record<ExchangeId, readonly string[]> = { bybit: ['mainnet', 'demo'], hyperliquid: ['mainnet', 'testnet'] }
/** The connect form of the main connection leads with the practice account. */
export const FORM_MODES: Record<ExchangeId, readonly string[]> = { bybit: ['demo', 'mainnet'], hyperliquid: ['testnet', 'mainnet'] }

export const asExchange = (id: string | null | undefined): ExchangeId => (id === 'hyperliquid' ? 'hyperliquid' : 'bybit')

/** The mode kept across a change of exchange when the new one offers it, else its first mode. */
export function modeAfterSwitch(mode: string, to: ExchangeId, modes: Record<ExchangeId, readonly string[]>): string {
  return modes[to].includes(mode) ? mode : modes[to][0]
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

export interface KeyFields {
  apiKey: string
  apiSecret: string
  privateKey: string
  accountAddress: string
}
export const emptyKeys = (): KeyFields => ({ apiKey: '', apiSecret: '', privateKey: '', accountAddress: '' })

const AGENT_KEY = /^(0x)?[0-9a-fA-F]{64}$/
const BYBIT_PART = /^[A-Za-z0-9]{8,128}$/
const bybitOk = (value: string) => value === '' || BYBIT_PART.test(value.trim())

/**
 * The message key of what is wrong with typed keys, or '' when nothing is. Empty fields are not
 * a problem here (completeness is judged apart), but a field of blanks only is.
 */
export function keyFormatProblem(exchange: ExchangeId, keys: Pick<KeyFields, 'apiKey' | 'apiSecret' | 'privateKey'>): string {
  if (exchange === 'hyperliquid') {
    const key = keys.privateKey.trim()
    return key !== '' && !AGENT_KEY.test(key) ? 'settings.keys.hl_key_format' : ''
  }
  return bybitOk(keys.apiKey) && bybitOk(keys.apiSecret) ? '' : 'errors.key_malformed'
}

/** Both fields the exchange needs hold something besides blanks. */
export function keysFilled(exchange: ExchangeId, keys: KeyFields): boolean {
  return exchange === 'hyperliquid'
    ? keys.privateKey.trim() !== '' && keys.accountAddress.trim() !== ''
    : keys.apiKey.trim() !== '' && keys.apiSecret.trim() !== ''
}

/** Refusals about the keys themselves, after which the wizard goes back to the keys step. */
export function isKeysStepRefusal(code: string): boolean {
  if (!code) return false
  return (
    code.startsWith('key') ||
    code.startsWith('hl_') ||
    code.startsWith('bybit_key') ||
    code === 'connection_account_taken' ||
    code === 'connection_account_unknown'
  )
}

/** The record the daemon takes: every text trimmed, the other exchange's fields empty. */
export function keysRecord(exchange: ExchangeId, mode: string, keys: KeyFields) {
  const hl = exchange === 'hyperliquid'
  return {
    api_key: hl ? '' : keys.apiKey.trim(),
    api_secret: hl ? '' : keys.apiSecret.trim(),
    private_key: hl ? keys.privateKey.trim() : '',
    account_address: hl ? keys.accountAddress.trim() : '',
    mode,
    exchange,
  }
}

/** Daemons from this version on add and rename connections; an unknown version is given the benefit. */
export function multiSupported(daemonVersion: string): boolean {
  return !daemonVersion || compareVersions(daemonVersion, MULTI_CONNECTION_VERSION) >= 0
}

/** Why no connection can be added now, as text; '' when one can. */
export function addBlockText(mainKeysMissing: boolean, count: number, daemonVersion: string): string {
  if (mainKeysMissing) return ''
  if (count >= MAX_CONNECTIONS) return tPlural('terminal.account.limit', MAX_CONNECTIONS, { max: MAX_CONNECTIONS })
  return multiSupported(daemonVersion) ? '' : t('terminal.account.update_server')
}

/** The one-line subtitle of a connection card: exchange (when renamed), mode and account. */
export function connectionSubtitle(c: Pick<ConnectionView, 'exchange' | 'mode' | 'label' | 'account'>): string {
  const parts: string[] = []
  if ((c.label ?? '').trim()) parts.push(exchangeName(c.exchange))
  parts.push(t(modeLabelKey(c)))
  const account = c.account ?? ''
  if (c.exchange === 'hyperliquid' && account.length > 12) parts.push(`${account.slice(0, 6)}…${account.slice(-4)}`)
  else if (account) parts.push(`UID ${account}`)
  return parts.filter((p) => p !== '').join(' · ')
}

export interface Chip {
  key: string
  tone: 'red' | 'green' | ''
}
export function statusChip(status: ExchangeKeysStatus | null | undefined): Chip {
  if (status?.keys_unreadable) return { key: 'settings.connections.chip_unreadable', tone: 'red' }
  if (status?.configured && status.agent_rejected) return { key: 'settings.keys.chip_rejected', tone: 'red' }
  if (status?.configured) return { key: 'settings.keys.chip_connected', tone: 'green' }
  return { key: '', tone: '' }
}
