import { t } from '../i18n'
import { compareVersions } from './versions'

export const SYMBOL_ALIASES: ReadonlyArray<readonly [analysis: string, prefixed: string]> = [
  ['XAU', 'GOLD'],
  ['XAG', 'SILVER'],
  ['BZ', 'BRENTOIL'],
  ['SPY', 'SP500'],
  ['QQQ', 'XYZ100'],
]

export const SPOT_BYBIT_MIN_DAEMON = '0.87.3'
export const SPOT_HYPERLIQUID_MIN_DAEMON = '0.89.0'
export const SPOT_LAB_MIN_DAEMON = '0.87.0'

export function normalizeSymbol(text: string): string {
  const s = (text ?? '').trim()
  const colon = s.indexOf(':')
  if (colon < 0) return s.toUpperCase()
  return s.slice(0, colon).toLowerCase() + ':' + s.slice(colon + 1).toUpperCase()
}

export function spotBase(symbol: string): string | null {
  const s = (symbol ?? '').trim()
  const colon = s.indexOf(':')
  if (colon < 0 || s.slice(0, colon).toLowerCase() !== 'spot') return null
  return s.slice(colon + 1)
}

export function marketOf(symbol: string): 'spot' | 'perp' {
  return spotBase(symbol) !== null ? 'spot' : 'perp'
}

export function bareSymbol(symbol: string): string {
  return spotBase(symbol) ?? symbol
}

export function spotSymbol(base: string): string {
  return 'spot:' + base
}

export function symbolLabel(symbol: string): string {
  const base = spotBase(symbol)
  return base === null ? symbol : `${base} · ${t('instruments.market.spot')}`
}

function withUsdt(name: string): string {
  return name.endsWith('USDT') ? name : name + 'USDT'
}

export function toAnalysisSymbol(symbol: string): string {
  const s = normalizeSymbol(symbol)
  if (!s) return ''
  const colon = s.indexOf(':')
  if (colon < 0) return withUsdt(s)
  const prefix = s.slice(0, colon)
  const name = s.slice(colon + 1)
  if (prefix === 'spot') return spotSymbol(withUsdt(name))
  const alias = SYMBOL_ALIASES.find(([, prefixed]) => prefixed === name)
  return (alias ? alias[0] : name) + 'USDT'
}

export function spotMinDaemonVersion(exchange: string): string {
  return exchange === 'hyperliquid' ? SPOT_HYPERLIQUID_MIN_DAEMON : SPOT_BYBIT_MIN_DAEMON
}

export function spotNeedsNewerDaemon(symbol: string, daemonVersion: string | null | undefined, exchange = 'bybit'): boolean {
  if (marketOf(symbol) !== 'spot' || !daemonVersion) return false
  return compareVersions(daemonVersion, spotMinDaemonVersion(exchange)) < 0
}
