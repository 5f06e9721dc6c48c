// The calculation form as plain data: the request being edited, its window and entry filters,
// the stored record, the checks and the request the start sends.
import { t, tPlural } from '../i18n'
import { formatNumber } from '../format/numbers'
import { toAnalysisSymbol } from '../format/symbols'
import { parseTimeframe } from '../format/timeframes'
import {
  FILTER_CATALOGUE,
  MAX_FILTERS,
  insertFilterSorted,
  isFilterKind,
  newFilter,
  parseNumber,
  sortFilters,
  timeframeFits,
  type Filter,
  type FilterKind,
} from '../coins/filterCatalogue'
import { filterListProblem, missingFilterFields } from '../coins/formChecks'
import { entryFromFilters } from '../coins/coinForm'
import { dayWindow, daysAgoIso, todayIso, windowDays } from '../sweep/dateWindows'

export const CALC_DEFAULT_DAYS = 365
/** The pause between job-list reloads while a calculation runs. */
export const CALC_POLL_MS = 2000
export const CALC_MAX_ORDERS = 30
export const CALC_MIN_ORDERS = 2
export const CALC_FORM_VERSION = 2
export const CALC_FORM_KEY = 'zorvan.sweep.calc.form'
export const CALC_FILTER_KINDS: FilterKind[] = ['rsi', 'stoch', 'sma', 'roc', 'atr_pct', 'adx', 'turtle', 'macd']

export const CALC_FILTER_FIELDS: Partial<Record<FilterKind, Array<{ key: string; label: string; above?: string }>>> = {
  rsi: [{ key: 'period', label: 'calc.param.rsi_period' }, { key: 'entry_below', label: 'calc.param.rsi_entry' }],
  stoch: [
    { key: 'k_period', label: 'calc.param.stoch_k' },
    { key: 'smooth', label: 'calc.param.stoch_smooth' },
    { key: 'entry_below', label: 'calc.param.stoch_entry' },
  ],
  sma: [{ key: 'period', label: 'calc.param.sma_period' }],
  roc: [{ key: 'period', label: 'calc.param.roc_period' }, { key: 'entry_below', label: 'calc.param.roc_entry' }],
  atr_pct: [{ key: 'period', label: 'calc.param.atr_period' }, { key: 'entry_below', label: 'calc.param.atr_entry', above: 'calc.param.atr_above' }],
  adx: [{ key: 'period', label: 'calc.param.adx_period' }, { key: 'threshold', label: 'calc.param.adx_entry', above: 'calc.param.adx_above' }],
  turtle: [{ key: 'period', label: 'calc.param.turtle_period' }, { key: 'inner_amp', label: 'calc.param.turtle_amp' }],
  macd: [
    { key: 'fast', label: 'calc.param.macd_fast' },
    { key: 'slow', label: 'calc.param.macd_slow' },
    { key: 'signal', label: 'calc.param.macd_signal' },
    { key: 'hist_below_pct', label: 'calc.param.macd_hist' },
  ],
}

const V1_NAMES: Partial<Record<FilterKind, Record<string, string>>> = {
  rsi: { period: 'rsi_period', entry_below: 'rsi_entry' },
  stoch: { k_period: 'stoch_k', smooth: 'stoch_smooth', entry_below: 'stoch_entry' },
  sma: { period: 'sma_period' },
  roc: { period: 'roc_period', entry_below: 'roc_entry' },
  atr_pct: { period: 'atr_period', entry_below: 'atr_entry' },
  macd: { fast: 'macd_fast', slow: 'macd_slow', signal: 'macd_signal', hist_below_pct: 'macd_hist' },
}

type Obj = Record<string, unknown>
const isObj = (v: unknown): v is Obj => !!v && typeof v === 'object' && !Array.isArray(v)

export type Memory = Partial<Record<FilterKind, Record<string, number>>>

export interface CalcFormState {
  req: Obj & { symbol: string; interval: string; margin: unknown; max_orders: unknown; min_gap_pct: unknown }
  fromDay: string
  toDay: string
  filters: Filter[]
  memory: Memory
}

export function newCalcRequest(market: { symbol: string; interval: string }): CalcFormState['req'] {
  return { symbol: toAnalysisSymbol(market.symbol ?? ''), interval: market.interval, margin: 1000, max_orders: 24, min_gap_pct: 0.3 }
}

export function freshCalcForm(market: { symbol: string; interval: string }, now = Date.now()): CalcFormState {
  return { req: newCalcRequest(market), fromDay: daysAgoIso(CALC_DEFAULT_DAYS, now), toDay: todayIso(now), filters: [], memory: {} }
}

/** A typed field: its leading number when it starts with one, else the text. */
export function calcFieldValue(text: string): number | string {
  const n = parseFloat(text.replace(',', '.'))
  return Number.isFinite(n) ? n : text
}

function numbersOf(kind: FilterKind, source: Obj, nameOf: (key: string) => string | undefined): Record<string, number> {
  const out: Record<string, number> = {}
  for (const p of FILTER_CATALOGUE[kind]) {
    const name = nameOf(p.key)
    const n = name === undefined ? null : parseNumber(source[name])
    if (n !== null) out[p.key] = n
  }
  return out
}

export function readStoredFilters(rec: Obj): { filters: Filter[]; memory: Memory } {
  const memory: Memory = {}
  const filters: Filter[] = []
  if (rec.v === 1) {
    const values = isObj(rec.values) ? rec.values : {}
    const active = isObj(rec.active) ? rec.active : {}
    for (const kind of CALC_FILTER_KINDS) {
      const names = V1_NAMES[kind] ?? {}
      memory[kind] = numbersOf(kind, values, (k) => names[k])
      if (active[kind] === true) filters.push({ ...newFilter(kind), ...memory[kind] })
    }
    return { filters: sortFilters(filters), memory }
  }
  if (isObj(rec.memory)) {
    for (const [kind, values] of Object.entries(rec.memory)) {
      if (isFilterKind(kind) && isObj(values)) memory[kind] = numbersOf(kind, values, (k) => k)
    }
  }
  for (const f of Array.isArray(rec.filters) ? rec.filters : []) {
    if (!isObj(f) || !CALC_FILTER_KINDS.includes(f.kind as FilterKind)) continue
    const kind = f.kind as FilterKind
    const filter: Filter = { ...newFilter(kind, parseTimeframe(f.tf as string)), ...numbersOf(kind, f, (k) => k) }
    if ((kind === 'atr_pct' || kind === 'adx') && f.above === true) filter.above = true
    filters.push(filter)
  }
  return { filters: sortFilters(filters), memory }
}

/** Filters whose own timeframe no longer fits the calculation's fall back to it. */
export function pruneFilterTimeframes(filters: Filter[], interval: string): void {
  for (const f of filters) if (f.tf !== null && (f.tf === interval || !timeframeFits(f.kind, f.tf, interval))) f.tf = null
}

export function readStoredCalcForm(text: string | null, state: CalcFormState, market: { symbol: string; interval: string }): void {
  if (!text) return
  try {
    const rec = JSON.parse(text)
    if (!isObj(rec) || (rec.v !== 1 && rec.v !== 2)) return
    const fresh = newCalcRequest(market)
    // The request travels with any further keys it carries; its own fields are taken only when
    // they are a number or a typed text.
    if (isObj(rec.req)) Object.assign(state.req, rec.req)
    for (const key of ['margin', 'max_orders', 'min_gap_pct'] as const) {
      const v = state.req[key]
      if (!((typeof v === 'number' && Number.isFinite(v)) || typeof v === 'string')) state.req[key] = fresh[key]
    }
    state.req.symbol = fresh.symbol
    state.req.interval = fresh.interval
    if (typeof rec.fromDay === 'string') state.fromDay = rec.fromDay
    if (typeof rec.toDay === 'string') state.toDay = rec.toDay
    const { filters, memory } = readStoredFilters(rec)
    pruneFilterTimeframes(filters, state.req.interval)
    state.filters = filters
    state.memory = memory
  } catch {
    // An unreadable record leaves the form as far as it got.
  }
}

export function storedCalcRecord(state: CalcFormState): Obj {
  return {
    v: CALC_FORM_VERSION,
    req: { ...state.req },
    fromDay: state.fromDay,
    toDay: state.toDay,
    filters: state.filters.map((f) => ({ ...f })),
    memory: JSON.parse(JSON.stringify(state.memory)),
  }
}

export function addCalcFilter(state: CalcFormState, kind: FilterKind): void {
  if (state.filters.length >= MAX_FILTERS) return
  insertFilterSorted(state.filters, { ...newFilter(kind), ...(state.memory[kind] ?? {}) })
}

export function removeCalcFilter(state: CalcFormState, index: number): void {
  const [f] = state.filters.splice(index, 1)
  if (f) state.memory[f.kind] = numbersOf(f.kind, f as Obj, (k) => k)
}

export function filtersInForce(state: CalcFormState, tier: 'lite' | 'pro'): Filter[] {
  return tier === 'lite' ? state.filters.map((f) => ({ ...f, tf: null })) : state.filters
}

export function barMinutes(id: string): number {
  if (id === 'D') return 1440
  const n = Number(id)
  return Number.isFinite(n) && n > 0 ? n : 5
}

export function calcEntryNote(count: number): string {
  return t(count === 0 ? 'calc.note.every_bar' : count === 1 ? 'calc.note.one_filter' : 'calc.note.all_filters')
}

export function calcPeriodNote(state: CalcFormState, listing: string, now = Date.now()): string {
  const days = windowDays(state.fromDay, state.toDay, now)
  if (days <= 0) return t('calc.note.bad_period')
  const bars = Math.round((days * 1440) / barMinutes(state.req.interval))
  const note = t('calc.note.period', { days: tPlural('units.days', Math.round(days)), bars: tPlural('calc.note.about_bars', bars, { n: formatNumber(bars) }) })
  return listing ? `${note} ${listing}` : note
}

export function calcFormProblem(state: CalcFormState, tier: 'lite' | 'pro', known: boolean | null): string {
  if (known === false) return t('symbol.not_found')
  const filters = filtersInForce(state, tier)
  const missing = missingFilterFields(filters, state.req.interval)
  if (missing.length) return t('start.fill_numbers', { fields: missing.join(', ') })
  const list = filterListProblem(filters, state.req.interval)
  if (list) return list
  const orders = Number(state.req.max_orders)
  if (!(orders >= CALC_MIN_ORDERS && orders <= CALC_MAX_ORDERS)) {
    return t('start.problem.range', { field: t('calc.form.max_orders'), min: CALC_MIN_ORDERS, max: CALC_MAX_ORDERS })
  }
  return ''
}

export function calcCanLaunch(state: CalcFormState, tier: 'lite' | 'pro', known: boolean | null, now = Date.now()): boolean {
  const margin = typeof state.req.margin === 'number' ? state.req.margin : Number.NaN
  return (
    !calcFormProblem(state, tier, known) &&
    String(state.req.symbol ?? '').length >= 3 &&
    margin > 0 &&
    dayWindow(state.fromDay, state.toDay, now) !== null
  )
}

export function calcRequest(state: CalcFormState, tier: 'lite' | 'pro', now = Date.now()): Obj | null {
  const w = dayWindow(state.fromDay, state.toDay, now)
  if (!w) return null
  const request: Obj = { ...state.req, from_ms: w.from_ms, to_ms: w.to_ms }
  const filters = filtersInForce(state, tier)
  if (filters.length) request.entry = entryFromFilters(filters)
  else delete request.entry
  return request
}
