// Money texts and the fee reserve are shared with the sweep screens.
export { QUOTE_ASSET, FEE_RESERVE_RATE, feeReserveShare, withFeeReserve, formatQty, lotRulesText } from '../sweep/money'
