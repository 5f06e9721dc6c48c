// What the account chip and its popover show for the rows it is given.
import { t } from '../i18n'
import { formatNumber } from '../format/numbers'
import { EMPTY_ROW, type AccountRow } from './accountRows'

export function shownRow(rows: AccountRow[], current: number): AccountRow {
  return rows.find((r) => r.id === current) ?? rows[0] ?? EMPTY_ROW
}

export function showExchangeLabel(row: AccountRow, several: boolean, phone: boolean): boolean {
  if (!row.exchangeLabel) return false
  return several ? !phone || !row.name : !phone || !row.configured
}

export function equityText(equity: number | null): string {
  return equity === null || equity === undefined ? '—' : equity.toFixed(2)
}

export function chipAmount(equity: number | null, phone: boolean): string {
  if (equity === null || equity === undefined) return '—'
  return phone ? Math.round(equity).toFixed(0) : equity.toFixed(2)
}

function liveRows(rows: AccountRow[]): AccountRow[] {
  return rows.filter((r) => !r.demo && r.equity !== null && r.equity !== undefined)
}

/** Sum of the live accounts' equity; different quote assets are added together. */
export function totalEquity(rows: AccountRow[]): number | null {
  const live = liveRows(rows)
  return live.length ? live.reduce((s, r) => s + (r.equity as number), 0) : null
}

export function totalText(rows: AccountRow[]): string {
  const total = totalEquity(rows)
  if (total === null) return ''
  return t('terminal.account.total', { sum: formatNumber(total, { minimumFractionDigits: 2, maximumFractionDigits: 2 }) })
}

export function splitLine(rows: AccountRow[]): string {
  const sums = new Map<string, number>()
  for (const r of liveRows(rows)) sums.set(r.quote, (sums.get(r.quote) ?? 0) + (r.equity as number))
  const parts = [[...sums].map(([quote, sum]) => `${quote} ${sum.toFixed(2)}`).join(' + ')]
  if (rows.some((r) => r.demo)) parts.push(t('terminal.account.demo_excluded'))
  return parts.filter(Boolean).join(' · ')
}

export function troubledOthers(rows: AccountRow[], shown: AccountRow): AccountRow[] {
  return rows.filter((r) => r !== shown && r.id !== shown.id && r.trouble)
}

export function chipTooltip(rows: AccountRow[], shown: AccountRow): string {
  const others = troubledOthers(rows, shown)
  if (others.length === 0) return shown.failure
  return t('terminal.account.alarm_tip', { names: others.map((r) => `«${r.name || r.exchangeLabel}»`).join(', ') })
}

export type RowDot = 'err' | 'ok' | 'idle'

export function rowDot(row: AccountRow): RowDot {
  if (!row.configured || row.trouble) return 'err'
  return row.coins > 0 ? 'ok' : 'idle'
}

/** The parts of a connection's status line, in order; the line shows them joined by " · ". */
export function rowStatusParts(row: AccountRow, several: boolean, phone: boolean): string[] {
  const coinText = row.coins > 0 ? t('terminal.account.coins', row.coins) : t('terminal.account.no_coins')
  const state = row.configured ? row.trouble || coinText : t('terminal.account.no_keys')
  if (several) {
    return [row.name && !phone ? row.exchangeLabel : '', row.mode, state].filter(Boolean)
  }
  if (row.trouble) return [row.trouble]
  if (row.failure) return [t('terminal.account.failed')]
  return [state]
}

export function rowStatusLine(row: AccountRow, several: boolean, phone: boolean): string {
  return rowStatusParts(row, several, phone).join(' · ')
}
