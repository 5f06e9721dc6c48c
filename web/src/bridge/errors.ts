import { t, te, tPlural } from '../i18n'
import { symbolLabel } from '../format/symbols'
import { FILTER_NAMES, isFilterKind, parseTimeframe } from '../format/timeframes'

/** The rejection value of a failed native command. */
export interface Refusal {
  code: string
  message: string
  params?: Record<string, unknown>
}

export function isRefusal(value: unknown): value is Refusal {
  if (value === null || typeof value !== 'object') return false
  const v = value as Record<string, unknown>
  return typeof v.code === 'string' && typeof v.message === 'string'
}

export function refusalCode(value: unknown): string {
  return isRefusal(value) ? value.code : ''
}

type Params = Record<string, unknown>

function venueText(value: unknown): unknown {
  if (typeof value === 'string' && te(`venue.${value}`)) return t(`venue.${value}`)
  return value
}

/** The filter's own timeframe, unless it is the coin's own one. */
function ownTimeframe(p: Params): string | null {
  const tf = parseTimeframe(p.tf as string | number | undefined)
  const interval = parseTimeframe(p.interval as string | number | undefined)
  return tf !== null && tf !== interval ? tf : null
}

function plainParams(params: unknown): Params {
  return params && typeof params === 'object' && !Array.isArray(params) ? { ...(params as Params) } : {}
}

// The refusals whose text counts something, and the parameter that holds the count; the count
// chooses the text's plural form.
const COUNTED: Record<string, string> = {
  grid_too_many: 'count',
  grid_too_many_culled: 'count',
  axis_too_fine: 'count',
  target_sets_too_many: 'count',
  period_too_long: 'bars',
  chart_too_many_bars: 'bars',
  history_too_short: 'bars',
  connection_limit: 'max',
  target_set_too_long: 'max',
}

function countOf(code: string, p: Params): number | null {
  const name = COUNTED[code]
  if (!name) return null
  const value = p[name]
  const n = typeof value === 'number' ? value : typeof value === 'string' ? Number(value.replace(/[\s\u00a0\u202f,]/g, '')) : NaN
  return Number.isFinite(n) ? n : null
}

function refusalText(refusal: Refusal): string {
  const p = plainParams(refusal.params)
  const rawField = p.field
  if (typeof p.symbol === 'string') p.symbol = symbolLabel(p.symbol)
  const tf = ownTimeframe(p)
  const kind = p.kind
  if (isFilterKind(kind)) {
    const name = FILTER_NAMES[kind]
    p.filter = tf ? t(kind === 'dump' ? 'entry.name_window' : 'entry.name_tf', { name, tf: t(`tf.${tf}`) }) : name
  }
  const code = refusal.code
  const key = `errors.${code}`
  if ((code === 'coin_other_account' || code === 'position_foreign') && te(key)) {
    p.exchange = venueText(p.exchange)
    p.mode = venueText(p.mode)
    p.side = p.side === undefined || p.side === null ? '' : venueText(p.side)
    return t(key, p)
  }
  if (code === 'param_range' && typeof rawField === 'string' && te(`start.field.${rawField}`)) {
    const text = t('errors.param_range', { ...p, field: t(`start.field.${rawField}`) })
    return isFilterKind(kind) && tf ? t('entry.problem_of', { filter: p.filter, text }) : text
  }
  if (te(key)) {
    const count = countOf(code, p)
    const text = count === null ? t(key, p) : tPlural(key, count, p)
    if (text) return text
  }
  return refusal.message
}

/** One line of text for any failure a command call can reject with. */
export function errorText(value: unknown): string {
  if (isRefusal(value)) return refusalText(value)
  if (value instanceof Error) return value.message
  if (value && typeof value === 'object' && typeof (value as { message?: unknown }).message === 'string') {
    return (value as { message: string }).message
  }
  return String(value)
}

export function errorTextOr(refusal: unknown, fallback?: string | null): string {
  if (refusal !== null && refusal !== undefined) return errorText(refusal)
  return fallback ?? ''
}

export function stageText(code?: string | null, params?: Params | null, fallback?: string | null): string {
  if (code && te(`stages.${code}`)) {
    const text = t(`stages.${code}`, params ?? {})
    if (text) return text
  }
  return fallback ?? ''
}
