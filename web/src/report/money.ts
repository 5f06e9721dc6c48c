// Money shown in the analysis screens: the quote currency, the fee reserve a margin needs on
// top of itself, and the one-line text of an exchange's lot rules.
import { formatNumber } from '../format/numbers'
import type { LotRules } from './payload'

export const QUOTE_ASSET = 'USDT'
export const FEE_RESERVE_RATE = 0.00055

export function feeReserveShare(leverage: number, shorts = false): number {
  const l = 2 * Math.max(leverage, 1)
  return (shorts ? l + 1 : l - 1) * FEE_RESERVE_RATE
}

export function withFeeReserve(margin: number, leverage: number, shorts = false): number {
  return margin * (1 + feeReserveShare(leverage, shorts))
}

export function formatQty(n: number): string {
  return formatNumber(n, { maximumFractionDigits: 8 })
}

export function lotRulesText(translate: (key: string, params?: Record<string, unknown>) => string, rules: LotRules, quote: string): string {
  const text = translate('lot.rules', { step: formatQty(rules.qty_step), min: formatQty(rules.min_qty) })
  if (!rules.min_notional) return text
  return `${text}, ${translate('lot.notional', { notional: formatQty(rules.min_notional), quote })}`
}
