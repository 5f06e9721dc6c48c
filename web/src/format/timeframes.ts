import { t } from '../i18n'

export const TIMEFRAMES = ['1', '3', '5', '15', '30', '60', '120', '240', 'D'] as const
export type Timeframe = (typeof TIMEFRAMES)[number]

export const FILTER_KINDS = ['rsi', 'macd', 'stoch', 'sma', 'roc', 'atr_pct', 'dump', 'turtle', 'adx'] as const
export type FilterKind = (typeof FILTER_KINDS)[number]

export const FILTER_NAMES: Record<FilterKind, string> = {
  rsi: 'RSI',
  macd: 'MACD',
  stoch: 'Stochastic',
  sma: 'SMA',
  roc: 'RoC',
  atr_pct: 'ATR%',
  dump: 'DUMP',
  turtle: 'Turtle Zone',
  adx: 'ADX',
}

export function isFilterKind(kind: unknown): kind is FilterKind {
  return typeof kind === 'string' && (FILTER_KINDS as readonly string[]).includes(kind)
}

/** "15" or "15m" → "15" when it is a known timeframe; anything else → null. */
export function parseTimeframe(text: string | number | null | undefined): Timeframe | null {
  if (text === null || text === undefined) return null
  const s = String(text).trim().replace(/^(\d+)m$/, '$1')
  return (TIMEFRAMES as readonly string[]).includes(s) ? (s as Timeframe) : null
}

export function timeframeParam(id: string): string {
  return /^\d+$/.test(id) ? id + 'm' : id
}

export function timeframeLabel(text: string | null | undefined): string {
  if (!text) return '—'
  const id = parseTimeframe(text)
  return id ? t(`tf.${id}`) : text
}

export function exchangeName(exchange: string): string {
  if (exchange === 'bybit') return 'Bybit'
  if (exchange === 'hyperliquid') return 'HyperLiquid'
  return ''
}
