// The entry-filter catalogue and the timeframe rules of filters: every filter kind, its
// parameters and the names each parameter travels under (filter key, sweep axis, account
// service, legacy flat form).
import { FILTER_KINDS, TIMEFRAMES, isFilterKind, timeframeParam, type FilterKind } from '../format/timeframes'

export { FILTER_KINDS, FILTER_NAMES, isFilterKind } from '../format/timeframes'
export type { FilterKind } from '../format/timeframes'

export interface CatalogueParam {
  key: string
  axis: string
  cabinet: string
  flat: string
  default: number
}

const p = (key: string, axis: string, cabinet: string, flat: string, def: number): CatalogueParam => ({ key, axis, cabinet, flat, default: def })

export const FILTER_CATALOGUE: Readonly<Record<FilterKind, readonly CatalogueParam[]>> = {
  rsi: [p('period', 'period', 'period', 'rsi_period', 14), p('entry_below', 'entry', 'entry', 'rsi_entry', 30)],
  macd: [
    p('fast', 'fast', 'fast', 'macd_fast', 12),
    p('slow', 'slow', 'slow', 'macd_slow', 26),
    p('signal', 'signal', 'signal', 'macd_signal', 9),
    p('hist_below_pct', 'hist_below_pct', 'hist_pct', 'macd_hist_pct', 0.1),
  ],
  stoch: [p('k_period', 'k_period', 'k', 'stoch_k', 14), p('smooth', 'smooth', 'smooth', 'stoch_smooth', 3), p('entry_below', 'entry', 'entry', 'stoch_entry', 20)],
  sma: [p('period', 'period', 'period', 'sma_period', 50)],
  roc: [p('period', 'period', 'period', 'roc_period', 9), p('entry_below', 'entry_below', 'entry', 'roc_entry', -0.5)],
  atr_pct: [p('period', 'period', 'period', 'atr_pct_period', 14), p('entry_below', 'entry_below', 'entry', 'atr_pct_entry', 1)],
  dump: [p('drop_pct', 'drop_pct', 'drop_pct', 'dump_pct', 5)],
  turtle: [p('period', 'period', 'period', 'turtle_period', 200), p('inner_amp', 'inner_amp', 'amp', 'turtle_amp', 5.6)],
  adx: [p('period', 'period', 'period', 'adx_entry_period', 14), p('threshold', 'threshold', 'entry', 'adx_entry', 25)],
}

export const ABOVE_KINDS: readonly FilterKind[] = ['atr_pct', 'adx']
export const LEGACY_EXCLUDED_KINDS: readonly FilterKind[] = ['turtle', 'adx']
export const MAX_ENTRY_FILTERS = 6
export const MAX_FILTERS = MAX_ENTRY_FILTERS

export const TIMEFRAME_MINUTES: Readonly<Record<string, number>> = {
  '1': 1,
  '3': 3,
  '5': 5,
  '15': 15,
  '30': 30,
  '60': 60,
  '120': 120,
  '240': 240,
  D: 1440,
}

/** One entry condition as it is edited: values are numbers, or the text typed while it is not one. */
export interface Filter {
  kind: FilterKind
  tf: string | null
  above?: true
  [param: string]: unknown
}

export function kindIndex(kind: string): number {
  return FILTER_KINDS.indexOf(kind as FilterKind)
}

export function levelParamKey(kind: string): string | null {
  return kind === 'atr_pct' ? 'entry_below' : kind === 'adx' ? 'threshold' : null
}
export const lastParamKey = levelParamKey

export function isAboveFilter(f: { kind?: unknown; above?: unknown } | null | undefined): boolean {
  return !!f && ABOVE_KINDS.includes(f.kind as FilterKind) && f.above === true
}

const LEADING_NUMBER = /^\s*[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?/

/** A number, or the leading number of a text; none (null) unless finite. */
export function parseNumber(v: unknown): number | null {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null
  if (v === null || v === undefined) return null
  const m = LEADING_NUMBER.exec(String(v))
  if (!m) return null
  const n = Number(m[0])
  return Number.isFinite(n) ? n : null
}
export const toNumber = parseNumber

/** Whole-value conversion: blank text is 0, a text with trailing junk is not a number. */
export function strictNumber(v: unknown): number {
  if (typeof v === 'number') return v
  if (typeof v === 'string') return v.trim() === '' ? 0 : Number(v.trim())
  if (v === true) return 1
  if (v === false || v === null) return 0
  return NaN
}

export function nearlyEqual(a: unknown, b: unknown): boolean {
  const x = typeof a === 'number' ? a : NaN
  const y = typeof b === 'number' ? b : NaN
  if (!Number.isFinite(x) || !Number.isFinite(y)) return false
  return Math.abs(x - y) <= 1e-9 * Math.max(1, Math.abs(x), Math.abs(y))
}

export function normalizeTimeframe(v: unknown): string | null {
  if (typeof v !== 'string' && typeof v !== 'number') return null
  let s = String(v).trim()
  if (/^\d+m$/.test(s)) s = s.slice(0, -1)
  return (TIMEFRAMES as readonly string[]).includes(s) ? s : null
}

export function timeframeMinutes(v: unknown): number | null {
  const id = normalizeTimeframe(v)
  return id === null ? null : TIMEFRAME_MINUTES[id]
}

export function filterTimeframeAllowed(kind: string, tf: unknown, coinTf: unknown): boolean {
  const m = timeframeMinutes(tf)
  if (m === null) return false
  if (kind === 'dump') return true
  const c = timeframeMinutes(coinTf)
  return c !== null && m >= c && m % c === 0
}
export const timeframeFits = filterTimeframeAllowed

export function allowedFilterTimeframes(kind: string, coinTf: unknown): string[] {
  return TIMEFRAMES.filter((id) => id !== coinTf && filterTimeframeAllowed(kind, id, coinTf))
}
export const filterTimeframeOptions = allowedFilterTimeframes

export function firstBadFilterTimeframe(filters: Filter[], coinTf: unknown): { number: number; filter: Filter } | null {
  for (let i = 0; i < filters.length; i++) {
    const f = filters[i]
    if (f.tf !== null && f.tf !== undefined && !filterTimeframeAllowed(f.kind, f.tf, coinTf)) return { number: i + 1, filter: f }
  }
  return null
}

export function newFilter(kind: FilterKind, tf: string | null = null): Filter {
  const f: Filter = { kind, tf }
  for (const param of FILTER_CATALOGUE[kind]) f[param.key] = param.default
  return f
}

export function copyFilters(list: Filter[]): Filter[] {
  return list.map((f) => ({ ...f }))
}

export function sortFilters(list: Filter[]): Filter[] {
  return list
    .map((f, i) => [f, i] as const)
    .sort((a, b) => kindIndex(a[0].kind) - kindIndex(b[0].kind) || a[1] - b[1])
    .map(([f]) => f)
}

export function insertFilter(list: Filter[], f: Filter): Filter[] {
  const at = list.filter((x) => kindIndex(x.kind) <= kindIndex(f.kind)).length
  list.splice(at, 0, f)
  return list
}
export const insertFilterSorted = insertFilter

export function fitsLegacyEntry(list: Filter[]): boolean {
  const kinds = new Set<string>()
  for (const f of list) {
    if ((f.tf !== null && f.tf !== undefined) || kinds.has(f.kind) || isAboveFilter(f) || LEGACY_EXCLUDED_KINDS.includes(f.kind)) return false
    kinds.add(f.kind)
  }
  return true
}

export function filterNumbers(f: Filter): Record<string, number> {
  const out: Record<string, number> = {}
  for (const param of FILTER_CATALOGUE[f.kind] ?? []) out[param.key] = parseNumber(f[param.key]) ?? 0
  return out
}

export type NameOf = 'key' | 'cabinet' | 'flat'

export function buildFilter(kind: FilterKind, source: Record<string, unknown>, nameOf: NameOf, tf: string | null): Filter {
  const f: Filter = { kind, tf }
  for (const param of FILTER_CATALOGUE[kind]) {
    const raw = source[param[nameOf]]
    f[param.key] = raw === undefined || raw === null || raw === '' ? param.default : strictNumber(raw)
  }
  if (ABOVE_KINDS.includes(kind) && source.above === true) f.above = true
  return f
}

export function legacyAdxFilter(config: Record<string, unknown>): Filter | null {
  const period = parseNumber(config.adx_period) ?? 0
  const threshold = parseNumber(config.adx_threshold) ?? 0
  return period >= 2 && threshold > 0 ? { kind: 'adx', tf: null, period, threshold } : null
}

export function withLegacyAdx(filters: Filter[], config: Record<string, unknown>): Filter[] {
  const list = copyFilters(filters)
  const adx = legacyAdxFilter(config)
  if (!adx) return list
  const present = list.some(
    (f) =>
      f.kind === 'adx' &&
      (f.tf === null || f.tf === undefined) &&
      !isAboveFilter(f) &&
      parseNumber(f.period) === adx.period &&
      parseNumber(f.threshold) === adx.threshold,
  )
  if (!present) insertFilter(list, adx)
  return list
}
export const withAdxFilter = withLegacyAdx

export function legacyRsiFields(filters: Filter[]): { rsi_period: number; rsi_entry: number } {
  const rsi = filters.find((f) => f.kind === 'rsi')
  return rsi ? { rsi_period: parseNumber(rsi.period) ?? 0, rsi_entry: parseNumber(rsi.entry_below) ?? 0 } : { rsi_period: 0, rsi_entry: 0 }
}

interface Canonical {
  kind: string
  tf: string | null
  above: boolean
  values: number[]
}

function canonicalFilters(list: Filter[], coinTf: unknown): Canonical[] {
  const c = normalizeTimeframe(coinTf)
  const seen = new Set<string>()
  const out: Canonical[] = []
  for (const f of list) {
    const tf = normalizeTimeframe(f.tf)
    const entry: Canonical = {
      kind: f.kind,
      tf: tf === c ? null : tf,
      above: isAboveFilter(f),
      values: (FILTER_CATALOGUE[f.kind] ?? []).map((param) => parseNumber(f[param.key]) ?? NaN),
    }
    const text = JSON.stringify({ ...entry, values: entry.values.map(String) })
    if (seen.has(text)) continue
    seen.add(text)
    out.push(entry)
  }
  const byValue = (a: number, b: number) => (Number.isNaN(a) ? (Number.isNaN(b) ? 0 : -1) : Number.isNaN(b) ? 1 : a - b)
  return out.sort((a, b) => {
    const k = kindIndex(a.kind) - kindIndex(b.kind) || (timeframeMinutes(a.tf) ?? 0) - (timeframeMinutes(b.tf) ?? 0)
    if (k) return k
    for (let i = 0; i < Math.max(a.values.length, b.values.length); i++) {
      const v = byValue(a.values[i], b.values[i])
      if (v) return v
    }
    return Number(a.above) - Number(b.above)
  })
}

export function sameFilters(a: Filter[], b: Filter[], coinTf: unknown): boolean {
  const x = canonicalFilters(a, coinTf)
  const y = canonicalFilters(b, coinTf)
  return (
    x.length === y.length &&
    x.every((f, i) => f.kind === y[i].kind && f.tf === y[i].tf && f.above === y[i].above && f.values.every((v, j) => nearlyEqual(v, y[i].values[j])))
  )
}
export const sameFilterSets = sameFilters

/** The account-service form of a filter's own timeframe. */
export function cabinetTimeframe(tf: string): string {
  return timeframeParam(tf)
}

export { isFilterKind as isCatalogueKind }
export function asFilterKind(v: unknown): FilterKind | null {
  return isFilterKind(v) ? v : null
}
