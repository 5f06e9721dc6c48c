// Arithmetic of the stop and take-profit editors: tick rounding, the texts they show, and the
// checks that keep a stop or a take from being sent where it would act at once or never.
import { seriesPrecision, tickDecimals } from './chartMath'

/** A move of more than this many percent from the reference needs a second press. */
export const FAR_MOVE_PCT = 50

export function roundToTick(p: number, tick: number): number {
  if (!(tick > 0)) return p
  return Number((Math.round(p / tick) * tick).toFixed(8))
}

/** The price as typed: empty or anything but a plain number gives none. */
export function readPrice(text: string | number | null | undefined): number | null {
  if (typeof text === 'number') return Number.isFinite(text) ? text : null
  if (text === null || text === undefined) return null
  const s = text.replace(/[\s\u00a0\u202f]/g, '').replace(/,/g, '.')
  if (s === '' || !/^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i.test(s)) return null
  const n = Number(s)
  return Number.isFinite(n) ? n : null
}

/**
 * The text an editor's price field starts from, whatever filled it (a click or a drag on the
 * chart, a quick button, a step): the price on the tick, with the tick's decimals, so that the
 * field never shows a raw float and what is sent is what the field shows. Without a tick the
 * price keeps the decimals the chart's own scale gives it, which never turns a small price to 0.
 */
export function fieldPrice(v: number, tick: number): string {
  const p = roundToTick(v, tick)
  return p.toFixed(tick > 0 ? tickDecimals(tick) : seriesPrecision(0, p))
}

export function priceText(v: number | null | undefined, tick: number): string {
  if (v === null || v === undefined || !Number.isFinite(v)) return '—'
  return v.toFixed(tickDecimals(tick))
}

/** +12%, −3.25%: no decimals from 10 % on, the true minus sign for a fall. */
export function percentText(v: number): string {
  const body = Math.abs(v).toFixed(Math.abs(v) >= 10 ? 0 : 2)
  return (v > 0 ? '+' : v < 0 ? '\u2212' : '') + body + '%'
}

const usable = (v: number | null | undefined): v is number => typeof v === 'number' && Number.isFinite(v) && v !== 0

export function movePercent(price: number | null, reference: number | null | undefined): number | null {
  if (price === null || !Number.isFinite(price) || price <= 0 || !usable(reference)) return null
  return ((price - reference) / reference) * 100
}

export interface Problem {
  key: string
  params?: Record<string, string>
}

export interface StopCheck {
  price: number | null
  side: 'long' | 'short'
  liq: number | null | undefined
  current: number | null
  tick: number
}

/** Why a stop cannot go there, or null. The liquidation check holds even without a current price. */
export function stopProblem(c: StopCheck): Problem | null {
  const p = c.price
  if (p === null || !Number.isFinite(p) || p <= 0) return { key: 'dialogs.stop.need_price' }
  if (typeof c.liq === 'number' && c.liq > 0) {
    if ((c.side === 'long' && p <= c.liq) || (c.side === 'short' && p >= c.liq)) {
      return { key: 'dialogs.stop.beyond_liq', params: { liq: priceText(c.liq, c.tick) } }
    }
  }
  if (c.current === null) return null
  if (c.side === 'long' && p >= c.current) return { key: 'dialogs.stop.long_below' }
  if (c.side === 'short' && p <= c.current) return { key: 'dialogs.stop.short_above' }
  return null
}

export function takeProblem(price: number | null, current: number | null): Problem | null {
  if (price === null || !Number.isFinite(price) || price <= 0) return { key: 'dialogs.take.need_price' }
  if (current !== null && price <= current) return { key: 'dialogs.take.below_price' }
  return null
}

/** Whether the move is far enough to ask again before sending. */
export function isFarMove(pct: number | null): boolean {
  return pct !== null && Math.abs(pct) > FAR_MOVE_PCT
}

export const POPOVER_WIDTH = 272

/** Where the take popover sits in the chart host: beside the pointer, above it near the bottom. */
export function popoverPlacement(x: number, y: number, width: number, height: number): { left: number; top?: number; bottom?: number } {
  const left = Math.min(Math.max(8, x - 40), Math.max(8, width - POPOVER_WIDTH - 66))
  return y > height - 200 ? { left, bottom: Math.round(height - y + 14) } : { left, top: Math.round(y + 14) }
}

/** The stop dialog's partial close: a whole or fractional percent from 1 to 100. */
export function partPercent(text: string | number): number | null {
  const v = readPrice(typeof text === 'number' ? String(text) : text)
  return v !== null && v >= 1 && v <= 100 ? v : null
}
