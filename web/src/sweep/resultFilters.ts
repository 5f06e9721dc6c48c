// The result filters of main-strategy sweeps: five flags and one range per column, shared by
// every sweep's results and kept in local storage. What does not apply to the open sweep is
// idle: shown, but left out of its query.
import { reactive } from 'vue'
import { FILTER_KINDS, type FilterKind } from '../format/timeframes'
import type { RowsRange } from './records'

export const RESULT_FLAGS = ['profit', 'passed', 'no_liq', 'no_margin', 'no_lot'] as const
export type ResultFlag = (typeof RESULT_FLAGS)[number]

export interface ResultRange {
  field: string
  min: number | null
  max: number | null
}
export interface ResultFilters {
  flags: Record<ResultFlag, boolean>
  ranges: ResultRange[]
}

export interface ContextInstance {
  kind: FilterKind
  tfs: Array<string | null>
  tfMs: number[]
  above?: true
}
export interface ResultsContext {
  entry: { instances: ContextInstance[]; perInstance: boolean }
  interval: string
  exit: 'fixed' | 'trailing'
  trailLinked: boolean
  gridShape: 'offset' | 'power'
  oosPct: number
  days: number
  rowRules: number
  spot: boolean
  lot: boolean
}

export type IdleReason = 'axis' | 'tf' | 'oos' | 'period' | 'rules' | 'liq' | 'margin' | 'spot' | 'lot'
export type FieldGroup = 'entry' | 'exit' | 'grid' | 'result'
export type FieldUnit = '%' | 'days' | ''

export interface FieldInfo {
  id: string
  group: FieldGroup
  integer?: boolean
  unit?: FieldUnit
  timeframe?: boolean
  idle?: (c: ResultsContext) => IdleReason | null
}

export const FILTERS_STORAGE_KEY = 'zorvan.sweep.results.filters'

export const FLAT_ENTRY_FIELDS: Readonly<Record<FilterKind, readonly string[]>> = {
  rsi: ['rsi_period', 'rsi_entry'],
  macd: ['macd_fast', 'macd_slow', 'macd_signal', 'macd_hist_pct'],
  stoch: ['stoch_k', 'stoch_smooth', 'stoch_entry'],
  sma: ['sma_period'],
  roc: ['roc_period', 'roc_entry'],
  atr_pct: ['atr_pct_period', 'atr_pct_entry'],
  dump: ['dump_pct'],
  turtle: ['turtle_period', 'turtle_amp'],
  adx: ['adx_entry_period', 'adx_entry'],
}

const INTEGER_ENTRY = new Set([
  'rsi_period',
  'macd_fast',
  'macd_slow',
  'macd_signal',
  'stoch_k',
  'stoch_smooth',
  'sma_period',
  'roc_period',
  'atr_pct_period',
  'turtle_period',
  'adx_entry_period',
])

const unless = (test: (c: ResultsContext) => boolean, reason: IdleReason) => (c: ResultsContext) => (test(c) ? null : reason)

function entryInfo(id: string): FieldInfo {
  return { id, group: 'entry', integer: INTEGER_ENTRY.has(id) }
}

export const RESULT_FIELDS: readonly FieldInfo[] = [
  ...(['rsi', 'macd', 'stoch', 'sma', 'roc', 'atr_pct', 'dump'] as const).flatMap((k) => FLAT_ENTRY_FIELDS[k].map(entryInfo)),
  { id: 'tp_pct', group: 'exit', idle: unless((c) => c.exit === 'fixed', 'axis') },
  { id: 'trail_activation_pct', group: 'exit', idle: unless((c) => c.exit === 'trailing', 'axis') },
  { id: 'trail_distance_pct', group: 'exit', idle: unless((c) => c.exit === 'trailing' && !c.trailLinked, 'axis') },
  { id: 'orders', group: 'grid', integer: true },
  { id: 'coverage_pct', group: 'grid' },
  { id: 'multiplier_pct', group: 'grid' },
  { id: 'log_coef', group: 'grid', idle: unless((c) => c.gridShape === 'offset', 'axis') },
  { id: 'power_coef', group: 'grid', idle: unless((c) => c.gridShape === 'power', 'axis') },
  { id: 'total_return_pct', group: 'result', unit: '%' },
  { id: 'per_month', group: 'result', unit: '%', idle: unless((c) => c.days > 0, 'period') },
  { id: 'closed_trades', group: 'result', integer: true },
  { id: 'win_rate_pct', group: 'result' },
  { id: 'profit_factor', group: 'result' },
  { id: 'max_drawdown_pct', group: 'result', unit: '%' },
  { id: 'max_trade_days', group: 'result', unit: 'days' },
  { id: 'open_trade_days', group: 'result', unit: 'days', idle: unless((c) => c.rowRules >= 1, 'rules') },
  { id: 'open_trade_pnl_pct', group: 'result', unit: '%', idle: unless((c) => c.rowRules >= 1, 'rules') },
  { id: 'min_liq_dist_pct', group: 'result', unit: '%', idle: (c) => (c.spot ? 'spot' : c.rowRules < 3 ? 'liq' : null) },
  { id: 'oos_return_pct', group: 'result', unit: '%', idle: unless((c) => c.oosPct > 0, 'oos') },
  { id: 'recovery_factor', group: 'result' },
]
const CATALOGUE = new Map(RESULT_FIELDS.map((f) => [f.id, f]))
// Bases of the turtle and adx entry fields; never columns of their own.
for (const id of FLAT_ENTRY_FIELDS.turtle.concat(FLAT_ENTRY_FIELDS.adx)) if (!CATALOGUE.has(id)) CATALOGUE.set(id, entryInfo(id))

export interface ParsedEntryField {
  kind: FilterKind
  nth: number
  /** Parameter position from 1; null for the timeframe field. */
  p: number | null
  base: string
}

export function entryFieldId(kind: FilterKind, n: number, p: number | null): string {
  const base = p === null ? `${kind}_tf` : FLAT_ENTRY_FIELDS[kind][p - 1]
  return n > 1 ? `${base}#${n}` : base
}

export function parseEntryField(id: string): ParsedEntryField | null {
  const m = /^([a-z_]+)(?:#(\d+))?$/.exec(id)
  if (!m) return null
  const base = m[1]
  const nth = m[2] === undefined ? 1 : Number(m[2])
  if (m[2] !== undefined && (nth < 2 || nth > 6)) return null
  for (const kind of FILTER_KINDS) {
    if (base === `${kind}_tf`) return { kind, nth, p: null, base }
    const at = FLAT_ENTRY_FIELDS[kind].indexOf(base)
    if (at >= 0) return { kind, nth, p: at + 1, base }
  }
  return null
}

export function fieldInfo(id: string): FieldInfo | null {
  const parsed = parseEntryField(id)
  if (parsed) {
    if (parsed.p === null) return { id, group: 'entry', timeframe: true }
    const base = CATALOGUE.get(parsed.base)!
    return { ...base, id }
  }
  return CATALOGUE.get(id) ?? null
}

export function defaultResultFilters(): ResultFilters {
  return { flags: { profit: true, passed: false, no_liq: false, no_margin: false, no_lot: false }, ranges: [] }
}

export function isDefaultResultFilters(f: ResultFilters): boolean {
  const d = defaultResultFilters()
  return f.ranges.length === 0 && RESULT_FLAGS.every((k) => f.flags[k] === d.flags[k])
}

export function rangeIsSet(r: Pick<ResultRange, 'min' | 'max'>): boolean {
  return r.min !== null || r.max !== null
}

export function normalizeRange(r: ResultRange): ResultRange {
  if (r.min !== null && r.max !== null && r.min > r.max) return { field: r.field, min: r.max, max: r.min }
  return { field: r.field, min: r.min, max: r.max }
}

const finite = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null)

export function readResultFilters(text: string | null): ResultFilters {
  const out = defaultResultFilters()
  if (!text) return out
  let rec: unknown
  try {
    rec = JSON.parse(text)
  } catch {
    return out
  }
  if (!rec || typeof rec !== 'object' || Array.isArray(rec)) return out
  const r = rec as Record<string, unknown>
  if (r.v !== 1) return out
  if (r.flags && typeof r.flags === 'object') {
    const flags = r.flags as Record<string, unknown>
    for (const k of RESULT_FLAGS) if (typeof flags[k] === 'boolean') out.flags[k] = flags[k] as boolean
  }
  if (Array.isArray(r.ranges)) {
    for (const item of r.ranges) {
      if (!item || typeof item !== 'object') continue
      const x = item as Record<string, unknown>
      if (typeof x.field !== 'string' || !fieldInfo(x.field) || out.ranges.some((e) => e.field === x.field)) continue
      const range = normalizeRange({ field: x.field, min: finite(x.min), max: finite(x.max) })
      if (rangeIsSet(range)) out.ranges.push(range)
    }
  }
  return out
}

export function writeResultFilters(f: ResultFilters): void {
  try {
    localStorage.setItem(FILTERS_STORAGE_KEY, JSON.stringify({ v: 1, flags: { ...f.flags }, ranges: f.ranges.map((r) => ({ field: r.field, min: r.min, max: r.max })) }))
  } catch {
    // Filters keep working in memory.
  }
}

let shared: ResultFilters | null = null

function storedText(): string | null {
  try {
    return localStorage.getItem(FILTERS_STORAGE_KEY)
  } catch {
    return null
  }
}

/** Forgets the page-wide filters, so the next use reads storage again. */
export function resetSharedResultFilters(): void {
  shared = null
}

export function useResultFilters() {
  if (!shared) shared = reactive(readResultFilters(storedText())) as ResultFilters
  const filters = shared
  return {
    filters,
    setFlag(flag: ResultFlag, on: boolean): void {
      filters.flags[flag] = on
      writeResultFilters(filters)
    },
    setRange(range: ResultRange): void {
      const r = normalizeRange(range)
      const at = filters.ranges.findIndex((x) => x.field === r.field)
      if (rangeIsSet(r)) {
        if (at >= 0) filters.ranges.splice(at, 1, r)
        else filters.ranges.push(r)
      } else if (at >= 0) filters.ranges.splice(at, 1)
      writeResultFilters(filters)
    },
    removeRange(field: string): void {
      const at = filters.ranges.findIndex((x) => x.field === field)
      if (at < 0) return
      filters.ranges.splice(at, 1)
      writeResultFilters(filters)
    },
    reset(): void {
      const d = defaultResultFilters()
      Object.assign(filters.flags, d.flags)
      filters.ranges.splice(0, filters.ranges.length)
      writeResultFilters(filters)
    },
  }
}

export function findInstance(c: ResultsContext, kind: FilterKind, nth: number): { n: number; instance: ContextInstance } | null {
  let seen = 0
  for (let i = 0; i < c.entry.instances.length; i++) {
    const inst = c.entry.instances[i]
    if (inst.kind !== kind) continue
    seen++
    if (seen === nth) return { n: i + 1, instance: inst }
  }
  return null
}

function entryFieldIdle(p: ParsedEntryField, c: ResultsContext): IdleReason | null {
  const found = findInstance(c, p.kind, p.nth)
  if (!found) return 'axis'
  if (p.p === null) return c.entry.perInstance && found.instance.tfs.length > 1 ? null : 'axis'
  return !c.entry.perInstance && p.nth > 1 ? 'axis' : null
}

export function fieldIdle(id: string, c: ResultsContext): IdleReason | null {
  const parsed = parseEntryField(id)
  if (parsed) return entryFieldIdle(parsed, c)
  return CATALOGUE.get(id)?.idle?.(c) ?? null
}

export function rangeIdle(r: ResultRange, c: ResultsContext): IdleReason | null {
  const reason = fieldIdle(r.field, c)
  if (reason) return reason
  const parsed = parseEntryField(r.field)
  if (parsed && parsed.p === null) {
    const inst = findInstance(c, parsed.kind, parsed.nth)!.instance
    const inside = inst.tfMs.some((ms) => (r.min === null || ms >= r.min) && (r.max === null || ms <= r.max))
    return inside ? null : 'tf'
  }
  return null
}

export function flagIdle(flag: ResultFlag, c: ResultsContext): IdleReason | null {
  switch (flag) {
    case 'no_liq':
      return c.spot ? 'spot' : c.rowRules < 3 ? 'liq' : null
    case 'no_margin':
      return c.spot ? 'spot' : c.rowRules < 4 ? 'margin' : null
    case 'no_lot':
      return c.lot ? null : 'lot'
    default:
      return null
  }
}

export function entryFieldIds(c: ResultsContext): string[] {
  const out: string[] = []
  const listed = new Set<FilterKind>()
  if (c.entry.perInstance) {
    const count = new Map<FilterKind, number>()
    for (const inst of c.entry.instances) {
      const r = (count.get(inst.kind) ?? 0) + 1
      count.set(inst.kind, r)
      listed.add(inst.kind)
      if (inst.tfs.length > 1) out.push(entryFieldId(inst.kind, r, null))
      FLAT_ENTRY_FIELDS[inst.kind].forEach((_, i) => out.push(entryFieldId(inst.kind, r, i + 1)))
    }
  }
  for (const kind of FILTER_KINDS) {
    if (listed.has(kind) || kind === 'turtle' || kind === 'adx') continue
    out.push(...FLAT_ENTRY_FIELDS[kind])
  }
  return out
}

function entryQueryField(p: ParsedEntryField, c: ResultsContext): string | null {
  const found = findInstance(c, p.kind, p.nth)
  if (!found) return null
  if (c.entry.perInstance) return p.p === null ? `e${found.n}_tf` : `e${found.n}_p${p.p}`
  return p.p === null ? null : p.base
}

export function filtersToQueryRanges(f: ResultFilters, c: ResultsContext): RowsRange[] {
  const out: RowsRange[] = []
  for (const r of f.ranges) {
    if (!rangeIsSet(r) || rangeIdle(r, c)) continue
    const parsed = parseEntryField(r.field)
    if (parsed) {
      const field = entryQueryField(parsed, c)
      if (field) out.push({ field, min: r.min, max: r.max })
    } else if (r.field === 'per_month') {
      const k = c.days / 30
      out.push({ field: 'total_return_pct', min: r.min === null ? null : r.min * k, max: r.max === null ? null : r.max * k })
    } else out.push({ field: r.field, min: r.min, max: r.max })
  }
  const zero = (field: string) => out.push({ field, min: 0, max: 0 })
  if (f.flags.no_liq && !flagIdle('no_liq', c)) zero('liquidated')
  if (f.flags.no_margin && !flagIdle('no_margin', c)) {
    zero('margin_skips')
    zero('grid_cut')
  }
  if (f.flags.no_lot && !flagIdle('no_lot', c)) {
    zero('lot_skips')
    zero('lot_cut')
  }
  return out
}
