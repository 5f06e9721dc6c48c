// Money texts shared by the analysis screens: the quote currency, the fee reserve a margin
// needs on top of itself, and an exchange's lot rules in one line.
import { formatNumber } from '../format/numbers'

export const QUOTE_ASSET = 'USDT'
export const FEE_RESERVE_RATE = 0.00055

export interface LotRules {
  qty_step: number
  min_qty: number
  min_notional?: number | null
}

export function feeReserveShare(leverage: number, shorts = false): number {
  const l = Math.max(leverage, 1)
  return (shorts ? 2 * l + 1 : 2 * l - 1) * FEE_RESERVE_RATE
}

export function withFeeReserve(margin: number, leverage: number, shorts = false): number {
  return margin * (1 + feeReserveShare(leverage, shorts))
}

export function formatQty(n: number): string {
  return formatNumber(n, { maximumFractionDigits: 8 })
}

type Translate = (key: string, params?: Record<string, unknown>) => string

export function lotRulesText(tr: Translate, rules: LotRules, quote: string): string {
  const text = tr('lot.rules', { step: formatQty(rules.qty_step), min: formatQty(rules.min_qty) })
  if (!rules.min_notional) return text
  return `${text}, ${tr('lot.notional', { notional: formatQty(rules.min_notional), quote })}`
}
