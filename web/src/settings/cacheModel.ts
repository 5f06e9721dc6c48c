import { t } from '../i18n'
import { formatNumber } from '../format/numbers'
import { normalizeSymbol } from '../format/symbols'
import { timeframeLabel } from '../format/timeframes'

export const GIB = 1_073_741_824
const MIB = 1_048_576

export interface CacheSeries {
  symbol: string
  interval: string
  rows: number
  oldest_ms?: number
  newest_ms?: number
}
export interface CacheStats {
  series: CacheSeries[]
  total_rows: number
  db_bytes: number
  backtest_bytes: number
}
export interface DiskFigures {
  disk_total_bytes?: number | null
  disk_free_bytes?: number | null
  db_bytes?: number | null
  backtest_bytes?: number | null
  logs_bytes?: number | null
}

/** A byte count in the largest of KB, MB and GB that it reaches (1024-based). */
export function sizeText(bytes: number): string {
  const n = Number(bytes) || 0
  if (n >= GIB) return t('units.gb', { n: formatNumber(n / GIB, { minimumFractionDigits: 1, maximumFractionDigits: 1 }) })
  if (n >= MIB) return t('units.mb', { n: formatNumber(Math.round(n / MIB)) })
  return t('units.kb', { n: formatNumber(Math.round(n / 1024)) })
}

export const COIN_MARK_COLORS = ['#7b5cff', '#2fa4ff', '#28c08a', '#a35cff', '#e0884a', '#3fb6c9', '#d4589a', '#8aa63a']

/** The same symbol always gets the same colour. */
export function coinMarkColor(symbol: string): string {
  let h = 0
  for (let i = 0; i < symbol.length; i++) h = (Math.imul(h, 31) + symbol.charCodeAt(i)) >>> 0
  return COIN_MARK_COLORS[h % COIN_MARK_COLORS.length]
}

export function coinShort(symbol: string): string {
  return normalizeSymbol(symbol).replace(/(USDT|USDC)$/, '').slice(0, 2)
}

export interface CoinRow {
  symbol: string
  rows: number
  timeframes: string[]
  short: string
  color: string
}

/** Series grouped by symbol, in the order each symbol first occurs. */
export function coinRows(series: CacheSeries[]): CoinRow[] {
  const rows = new Map<string, CoinRow>()
  for (const s of series) {
    let row = rows.get(s.symbol)
    if (!row) {
      row = { symbol: s.symbol, rows: 0, timeframes: [], short: coinShort(s.symbol), color: coinMarkColor(s.symbol) }
      rows.set(s.symbol, row)
    }
    row.rows += Number(s.rows) || 0
    row.timeframes.push(timeframeLabel(s.interval))
  }
  return [...rows.values()]
}

export interface DiskBreakdown {
  total: number
  ours: number
  system: number
  history: number
  candles: number
  logs: number
}

export function diskBreakdown(info: DiskFigures | null | undefined): DiskBreakdown | null {
  if (!info || !info.disk_total_bytes || info.disk_free_bytes === null || info.disk_free_bytes === undefined) return null
  const history = info.backtest_bytes ?? 0
  const candles = info.db_bytes ?? 0
  const logs = info.logs_bytes ?? 0
  const total = info.disk_total_bytes
  return {
    total,
    ours: history + candles + logs,
    system: Math.max(0, total - info.disk_free_bytes - history - candles - logs),
    history,
    candles,
    logs,
  }
}

export const share = (part: number, total: number) => (total > 0 ? (part / total) * 100 : 0)
