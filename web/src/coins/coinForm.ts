// The editable forms of both strategies and every conversion between them, the coin
// configuration the daemon takes, and the parameter records the account service keeps.
import { TIMEFRAMES } from '../format/timeframes'
import {
  FILTER_CATALOGUE,
  FILTER_KINDS,
  LEGACY_EXCLUDED_KINDS,
  buildFilter,
  cabinetTimeframe,
  copyFilters,
  filterNumbers,
  fitsLegacyEntry,
  isAboveFilter,
  isFilterKind,
  kindIndex,
  legacyRsiFields,
  newFilter,
  normalizeTimeframe,
  parseNumber,
  sortFilters,
  strictNumber,
  timeframeMinutes,
  withLegacyAdx,
  type Filter,
  type FilterKind,
} from './filterCatalogue'

type Obj = Record<string, unknown>
const isObj = (v: unknown): v is Obj => !!v && typeof v === 'object' && !Array.isArray(v)

export type NumberField = number | string

export interface CoinForm {
  margin: NumberField
  leverage: NumberField
  filters: Filter[]
  exit_mode: 'fixed' | 'trailing'
  exit_base: 'breakeven' | 'average'
  tp_pct: NumberField
  trail_activation_pct: NumberField
  trail_distance_pct: NumberField
  orders: NumberField
  coverage_pct: NumberField
  multiplier_pct: NumberField
  log_coef: NumberField
  grid_shape: 'power' | 'offset'
  power_coef: NumberField
  reinvest: boolean
  reinvest_pct: NumberField
  interval?: string
  [extra: string]: unknown
}

export const COIN_FORM_DEFAULTS = {
  margin: 0,
  leverage: 1,
  // shared by every form made from the defaults: each takes a copy (`newCoinForm`)
  filters: [newFilter('sma')] as Filter[],
  exit_mode: 'fixed',
  exit_base: 'breakeven',
  tp_pct: 1,
  trail_activation_pct: 1.2,
  trail_distance_pct: 1.2,
  orders: 5,
  coverage_pct: 10,
  multiplier_pct: 0,
  log_coef: 1,
  grid_shape: 'power',
  power_coef: 1,
  reinvest: false,
  reinvest_pct: 100,
} as const

export const EXIT_BASES = ['breakeven', 'average'] as const
export const COIN_NUMBER_FIELDS = [
  'margin',
  'leverage',
  'orders',
  'coverage_pct',
  'multiplier_pct',
  'log_coef',
  'power_coef',
  'tp_pct',
  'trail_activation_pct',
  'trail_distance_pct',
] as const
export type CoinNumberField = (typeof COIN_NUMBER_FIELDS)[number]
export type CoinNumbers = Record<CoinNumberField, number>

export const REINVEST_PCT_MIN = 1
export const REINVEST_PCT_MAX = 100
export const REINVEST_MAX_PCT = REINVEST_PCT_MAX

export function newCoinForm(): CoinForm {
  return { ...COIN_FORM_DEFAULTS, filters: copyFilters(COIN_FORM_DEFAULTS.filters) }
}

export function copyCoinForm(form: CoinForm): CoinForm {
  return { ...form, filters: copyFilters(form.filters ?? []) }
}

export interface KestravelTarget {
  price_pct: NumberField
  size_pct: NumberField
}

export interface KestravelForm {
  margin: NumberField
  leverage: NumberField
  ks_sma_period: NumberField
  ks_band_pct: NumberField
  ks_stop_pct: NumberField
  ks_sides: 'both' | 'long_only' | 'short_only'
  ks_candles: 'heikin_ashi' | 'japanese'
  ks_line_type: 'sma' | 'hma'
  ks_first_entry: 'flip_only' | 'any_signal'
  ks_targets: KestravelTarget[]
  [extra: string]: unknown
}

export const KESTRAVEL_SIDES = ['both', 'long_only', 'short_only'] as const
export const KESTRAVEL_FORM_DEFAULTS: Readonly<KestravelForm> = {
  margin: 0,
  leverage: 1,
  ks_sma_period: 200,
  ks_band_pct: 0.7,
  ks_stop_pct: 5,
  ks_sides: 'both',
  ks_candles: 'heikin_ashi',
  ks_line_type: 'sma',
  ks_first_entry: 'flip_only',
  ks_targets: [],
}
export const KESTRAVEL_MAX_LEVERAGE = 10
export const KESTRAVEL_MAX_TARGETS = 5
export const KESTRAVEL_DEFAULT_MARGIN = 100
export const DEFAULT_DEPOSIT = 1000

export function depositForMargin(margin: number): number {
  // The deposit lands in a field: 1234.56 × 10 must read 12345.6, not 12345.599999999999.
  return Math.max(DEFAULT_DEPOSIT, Number((margin * 10).toFixed(10)))
}

export function copyKestravelForm(form: KestravelForm): KestravelForm {
  return { ...form, ks_targets: (form.ks_targets ?? []).map((t) => ({ ...t })) }
}

export function coinFormNumbers(form: Partial<CoinForm>): CoinNumbers {
  const out = {} as CoinNumbers
  for (const field of COIN_NUMBER_FIELDS) out[field] = parseNumber(form[field]) ?? 0
  return out
}

/** Whole percent from 1 to 100; an unreadable share means all of it. */
export function normalizeReinvestPct(v: unknown): number {
  const n = parseNumber(v)
  if (n === null) return 100
  return Math.min(REINVEST_PCT_MAX, Math.max(REINVEST_PCT_MIN, Math.floor(n + 0.5)))
}
export const clampReinvest = normalizeReinvestPct

// ---- CoinConfig ----

export function filtersFromEntry(entry: unknown, config: Obj = {}): Filter[] {
  if (Array.isArray(entry)) {
    const list = entry
      .filter((e): e is Obj => isObj(e) && isFilterKind(e.kind))
      .map((e) => buildFilter(e.kind as FilterKind, e, 'key', normalizeTimeframe(e.tf)))
    return sortFilters(list)
  }
  if (isObj(entry)) {
    return FILTER_KINDS.filter((k) => !LEGACY_EXCLUDED_KINDS.includes(k) && isObj(entry[k])).map((k) =>
      buildFilter(k, entry[k] as Obj, 'key', null),
    )
  }
  const period = parseNumber(config.rsi_period)
  if (period !== null && period > 0) {
    return [{ kind: 'rsi', tf: null, period, entry_below: parseNumber(config.rsi_entry) ?? 0 }]
  }
  return []
}

/** A configuration's entry as the forms edit it, its legacy ADX fields included. */
export function filtersOfConfig(config: Obj): Filter[] {
  return withLegacyAdx(filtersFromEntry(config.entry, config), config)
}

export function entryFromFilters(filters: Filter[]): Obj | Obj[] {
  const sorted = sortFilters(filters)
  if (fitsLegacyEntry(sorted)) {
    const out: Obj = {}
    for (const f of sorted) out[f.kind] = filterNumbers(f)
    return out
  }
  return sorted.map((f) => {
    const item: Obj = { kind: f.kind, ...filterNumbers(f) }
    if (isAboveFilter(f)) item.above = true
    if (f.tf !== null && f.tf !== undefined) item.tf = f.tf
    return item
  })
}

export function coinConfigFromForm(form: CoinForm, numbers: CoinNumbers, symbol: string): Obj {
  const power = form.grid_shape === 'power'
  return {
    symbol,
    interval: form.interval,
    strategy: 'zorvan',
    margin: numbers.margin,
    leverage: numbers.leverage,
    orders: numbers.orders,
    coverage_pct: numbers.coverage_pct,
    multiplier_pct: numbers.multiplier_pct,
    tp_pct: numbers.tp_pct,
    trail_activation_pct: numbers.trail_activation_pct,
    trail_distance_pct: numbers.trail_distance_pct,
    log_coef: power ? 0 : numbers.log_coef,
    power_coef: power ? numbers.power_coef : 0,
    grid_shape: form.grid_shape,
    exit_mode: form.exit_mode,
    exit_base: form.exit_base,
    reinvest: form.reinvest,
    reinvest_pct: normalizeReinvestPct(form.reinvest_pct),
    entry: entryFromFilters(form.filters ?? []),
    ...legacyRsiFields(form.filters ?? []),
    adx_period: 0,
    adx_threshold: 0,
  }
}

export function kestravelTargets(form: Pick<KestravelForm, 'ks_targets'>): Array<{ price_pct: number; size_pct: number }> {
  return (form.ks_targets ?? []).map((t) => ({ price_pct: parseNumber(t.price_pct) ?? 0, size_pct: parseNumber(t.size_pct) ?? 0 }))
}

export function coinConfigFromKestravelForm(form: KestravelForm, symbol: string): Obj {
  return {
    symbol,
    strategy: 'kestravel',
    kestravel: {
      sma_period: parseNumber(form.ks_sma_period) ?? 0,
      band_pct: parseNumber(form.ks_band_pct) ?? 0,
      stop_pct: parseNumber(form.ks_stop_pct) ?? 0,
      line_type: form.ks_line_type,
      sides: form.ks_sides,
      candle_type: form.ks_candles,
      first_entry: form.ks_first_entry,
      targets: kestravelTargets(form),
    },
    margin: parseNumber(form.margin) ?? 0,
    leverage: parseNumber(form.leverage) ?? 0,
    rsi_period: 0,
    rsi_entry: 0,
    tp_pct: 0,
    adx_period: 0,
    adx_threshold: 0,
    exit_mode: 'fixed',
    trail_activation_pct: 0,
    trail_distance_pct: 0,
    exit_base: 'average',
    orders: 0,
    coverage_pct: 0,
    multiplier_pct: 0,
    log_coef: 0,
    grid_shape: 'offset',
    power_coef: 0,
  }
}

// ---- account-service params ----

const FLAT_LEADS: Partial<Record<FilterKind, string>> = {}
for (const k of FILTER_KINDS) if (!LEGACY_EXCLUDED_KINDS.includes(k)) FLAT_LEADS[k] = FILTER_CATALOGUE[k][0].flat

function leadAbove0(f: Filter): boolean {
  const lead = FILTER_CATALOGUE[f.kind][0].key
  const v = parseNumber(f[lead])
  return v !== null && v > 0
}

export function filtersFromCabinet(params: Obj): Filter[] {
  let list: Filter[]
  if (Array.isArray(params.entry_filters) && params.entry_filters.length > 0) {
    list = sortFilters(
      params.entry_filters
        .filter((e): e is Obj => isObj(e) && isFilterKind(e.kind))
        .map((e) => buildFilter(e.kind as FilterKind, e, 'cabinet', normalizeTimeframe(e.tf)))
        .filter(leadAbove0),
    )
  } else {
    list = []
    for (const [kind, flat] of Object.entries(FLAT_LEADS) as Array<[FilterKind, string]>) {
      const raw = params[flat]
      const taken = kind === 'rsi' ? (parseNumber(raw) ?? 0) > 0 : raw !== undefined && raw !== null && raw !== ''
      if (taken) list.push(buildFilter(kind, params, 'flat', null))
    }
  }
  return withLegacyAdx(list, params)
}

function sortedObject(o: Obj): Obj {
  return Object.fromEntries(Object.keys(o).sort().map((k) => [k, o[k]]))
}

export function cabinetFromFilters(filters: Filter[], coinTf: unknown): Obj {
  const c = normalizeTimeframe(coinTf)
  const seen = new Set<string>()
  let groups: Array<{ g: Obj; f: Filter; values: number[] }> = []
  for (const f of filters) {
    const v = filterNumbers(f)
    const params = FILTER_CATALOGUE[f.kind]
    if (!(v[params[0].key] > 0)) continue
    const g: Obj = { kind: f.kind }
    for (const param of params) g[param.cabinet] = v[param.key]
    if (isAboveFilter(f)) g.above = true
    const tf = normalizeTimeframe(f.tf)
    if (tf !== null && tf !== c) g.tf = cabinetTimeframe(tf)
    const ordered = sortedObject(g)
    const text = JSON.stringify(ordered)
    if (seen.has(text)) continue
    seen.add(text)
    groups.push({ g: ordered, f, values: params.map((param) => v[param.key]) })
  }
  groups.sort((a, b) => {
    const k = kindIndex(a.f.kind) - kindIndex(b.f.kind)
    if (k) return k
    const t = (timeframeMinutes(a.g.tf) ?? 0) - (timeframeMinutes(b.g.tf) ?? 0)
    if (t) return t
    for (let i = 0; i < a.values.length; i++) if (a.values[i] !== b.values[i]) return a.values[i] - b.values[i]
    const r = Number(a.g.above === true) - Number(b.g.above === true)
    if (r) return r
    const x = JSON.stringify(a.g)
    const y = JSON.stringify(b.g)
    return x < y ? -1 : x > y ? 1 : 0
  })
  const out: Obj = {}
  const adx = groups.filter((x) => x.f.kind === 'adx')
  if (adx.length === 1 && adx[0].g.tf === undefined && adx[0].g.above !== true) {
    out.adx_period = adx[0].g.period
    out.adx_threshold = adx[0].g.entry
    groups = groups.filter((x) => x !== adx[0])
  }
  const asFilters: Filter[] = groups.map((x) => ({ kind: x.f.kind, tf: (x.g.tf as string | undefined) ?? null, above: x.g.above === true ? true : undefined }))
  if (!fitsLegacyEntry(asFilters)) {
    out.entry_filters = groups.map((x) => x.g)
    return out
  }
  for (const x of groups) {
    for (const param of FILTER_CATALOGUE[x.f.kind]) out[param.flat] = x.g[param.cabinet]
  }
  return out
}
export const filtersToLabParams = cabinetFromFilters

export function exitBaseFromCabinet(params: Obj): 'breakeven' | 'average' {
  return params.dca_exit_base === 'breakeven' ? 'breakeven' : 'average'
}
export const exitBaseOfParams = exitBaseFromCabinet

export function exitBaseToCabinet(base: string): Obj {
  return base === 'breakeven' ? { dca_exit_base: 'breakeven' } : {}
}
export const exitBaseParams = exitBaseToCabinet

const CABINET_FIELDS: Array<[string, CoinNumberField | 'tp_pct']> = [
  ['dca_tp_pct', 'tp_pct'],
  ['dca_orders', 'orders'],
  ['dca_coverage_pct', 'coverage_pct'],
  ['dca_multiplier_pct', 'multiplier_pct'],
  ['dca_log_coef', 'log_coef'],
  ['dca_power_coef', 'power_coef'],
  ['dca_trail_activation_pct', 'trail_activation_pct'],
  ['dca_trail_distance_pct', 'trail_distance_pct'],
  ['dca_budget_usdt', 'margin'],
]

export function coinFormFromCabinet(params: Obj): Partial<CoinForm> {
  const out: Partial<CoinForm> = {}
  for (const [from, to] of CABINET_FIELDS) if (params[from] !== undefined) out[to] = strictNumber(params[from])
  out.exit_mode = params.dca_exit_mode === 'trailing' ? 'trailing' : 'fixed'
  out.exit_base = exitBaseFromCabinet(params)
  out.grid_shape = params.dca_power_coef !== undefined && strictNumber(params.dca_power_coef) !== 0 ? 'power' : 'offset'
  out.filters = filtersFromCabinet(params)
  return out
}
export const coinFormFromParams = coinFormFromCabinet

export function cabinetFromCoinForm(form: CoinForm, numbers: CoinNumbers, coinTf: unknown): Obj {
  const trailing = form.exit_mode === 'trailing'
  const out: Obj = { ...cabinetFromFilters(form.filters ?? [], coinTf), dca_tp_pct: trailing ? 0 : numbers.tp_pct }
  if (trailing) {
    out.dca_exit_mode = 'trailing'
    out.dca_trail_activation_pct = numbers.trail_activation_pct
    out.dca_trail_distance_pct = numbers.trail_distance_pct
  }
  Object.assign(out, exitBaseToCabinet(form.exit_base))
  out.dca_orders = numbers.orders
  out.dca_coverage_pct = numbers.coverage_pct
  out.dca_multiplier_pct = numbers.multiplier_pct
  if (form.grid_shape === 'power') {
    out.dca_power_coef = numbers.power_coef
    out.dca_log_coef = 0
  } else {
    out.dca_log_coef = numbers.log_coef
  }
  out.dca_budget_usdt = numbers.margin
  return out
}
export const paramsFromCoinForm = cabinetFromCoinForm

export function targetsFromCabinet(v: unknown): Array<{ price_pct: number; size_pct: number }> {
  if (!Array.isArray(v)) return []
  return v
    .filter(isObj)
    .map((t) => ({ price_pct: strictNumber(t.price_pct), size_pct: strictNumber(t.size_pct) }))
    .filter((t) => Number.isFinite(t.price_pct) && Number.isFinite(t.size_pct))
}

export function kestravelFormFromCabinet(params: Obj, candles: KestravelForm['ks_candles']): Partial<KestravelForm> {
  const out: Partial<KestravelForm> = {
    ks_sma_period: strictNumber(params.sma_period),
    ks_band_pct: strictNumber(params.band_pct),
    ks_stop_pct: strictNumber(params.stop_pct),
    ks_sides: (KESTRAVEL_SIDES as readonly string[]).includes(params.ks_sides as string) ? (params.ks_sides as KestravelForm['ks_sides']) : 'both',
    ks_candles: candles,
    ks_line_type: params.ks_line_type === 'hma' ? 'hma' : 'sma',
    ks_first_entry: params.ks_first_entry === 'any_signal' ? 'any_signal' : 'flip_only',
    ks_targets: targetsFromCabinet(params.ks_targets),
  }
  if (params.ks_leverage !== undefined) out.leverage = strictNumber(params.ks_leverage)
  if (params.ks_margin !== undefined) out.margin = strictNumber(params.ks_margin)
  return out
}
export const kestravelFormFromParams = kestravelFormFromCabinet

export function cabinetFromKestravelForm(form: KestravelForm): Obj {
  const out: Obj = {
    sma_period: parseNumber(form.ks_sma_period) ?? 0,
    band_pct: parseNumber(form.ks_band_pct) ?? 0,
    stop_pct: parseNumber(form.ks_stop_pct) ?? 0,
  }
  if (form.ks_line_type === 'hma') out.ks_line_type = 'hma'
  out.ks_first_entry = form.ks_first_entry
  out.ks_sides = form.ks_sides
  out.ks_targets = kestravelTargets(form)
  out.ks_margin = parseNumber(form.margin) ?? 0
  out.ks_leverage = parseNumber(form.leverage) ?? 1
  return out
}
export const paramsFromKestravelForm = cabinetFromKestravelForm

function canonicalText(v: unknown): string {
  const walk = (x: unknown): unknown => (Array.isArray(x) ? x.map(walk) : isObj(x) ? Object.fromEntries(Object.keys(x).sort().map((k) => [k, walk(x[k])])) : x)
  return JSON.stringify(walk(v))
}

export function sameCabinetParams(a: Obj, b: Obj): boolean {
  const strip = (o: Obj) => Object.fromEntries(Object.entries(o ?? {}).filter(([k]) => k !== 'dca_budget_usdt'))
  return canonicalText(strip(a)) === canonicalText(strip(b))
}
export const sameParams = sameCabinetParams

export function sameKestravelParams(a: Obj, b: Obj): boolean {
  const text = (o: Obj) =>
    JSON.stringify(
      Object.keys(o ?? {})
        .filter((k) => k !== 'ks_margin')
        .sort()
        .map((k) => [k, o[k]]),
    )
  return text(a) === text(b)
}

/** Completes a start preset laid over the defaults: its filters, grid shape and exit base. */
export function applyPreset(form: CoinForm, preset: Obj): CoinForm {
  const base = Array.isArray(preset.filters) ? sortFilters(copyFilters(preset.filters as Filter[])) : filtersFromCabinet(preset)
  form.filters = withLegacyAdx(base, preset)
  if (preset.grid_shape === undefined) form.grid_shape = (parseNumber(preset.power_coef) ?? 0) > 0 ? 'power' : 'offset'
  if (preset.exit_base === undefined) form.exit_base = 'average'
  return form
}

// ---- sweep entry axes ----

export interface AxisRange {
  min: number
  max: number
  step: number
}
export interface AxisEntry {
  kind: FilterKind
  tfs: Array<string | null>
  axes: Record<string, AxisRange>
  above?: true
}

export function sortAxisTimeframes(tfs: Array<string | null>): Array<string | null> {
  const order = (t: string | null) => (t === null ? -1 : (TIMEFRAMES as readonly string[]).indexOf(t))
  return [...new Set(tfs)].sort((a, b) => order(a) - order(b))
}

export function axesFitLegacy(list: AxisEntry[]): boolean {
  const kinds = new Set<string>()
  for (const e of list) {
    const own = e.tfs.length === 0 || (e.tfs.length === 1 && e.tfs[0] === null)
    if (!own || isAboveFilter(e) || LEGACY_EXCLUDED_KINDS.includes(e.kind) || kinds.has(e.kind)) return false
    kinds.add(e.kind)
  }
  return true
}
export const axesAreSimple = axesFitLegacy

export function axisEntryToWire(e: AxisEntry): Obj {
  const out: Obj = { kind: e.kind }
  for (const param of FILTER_CATALOGUE[e.kind]) out[param.axis] = e.axes[param.key]
  if (isAboveFilter(e)) out.above = true
  return out
}

export function entryAxesToWire(list: AxisEntry[]): Obj | Obj[] {
  const sorted = [...list].sort((a, b) => kindIndex(a.kind) - kindIndex(b.kind))
  if (axesFitLegacy(sorted)) {
    const out: Obj = {}
    for (const e of sorted) {
      const { kind, ...axes } = axisEntryToWire(e)
      out[kind as string] = axes
    }
    return out
  }
  return sorted.map((e) => {
    const item = axisEntryToWire(e)
    const tfs = sortAxisTimeframes(e.tfs.length ? e.tfs : [null])
    if (!(tfs.length === 1 && tfs[0] === null)) item.tfs = tfs
    return item
  })
}
export const filterAxesToRequest = entryAxesToWire

function axisEntryFromWire(kind: FilterKind, e: Obj): AxisEntry {
  const axes: Record<string, AxisRange> = {}
  for (const param of FILTER_CATALOGUE[kind]) {
    const m = e[param.axis]
    axes[param.key] = isObj(m)
      ? { min: strictNumber(m.min), max: strictNumber(m.max), step: strictNumber(m.step) }
      : { min: param.default, max: param.default, step: 1 }
  }
  const raw = Array.isArray(e.tfs) && e.tfs.length ? e.tfs : [null]
  const entry: AxisEntry = { kind, tfs: sortAxisTimeframes(raw.map((t: unknown) => (t === null ? null : normalizeTimeframe(t)))), axes }
  if ((kind === 'atr_pct' || kind === 'adx') && e.above === true) entry.above = true
  return entry
}

export function entryAxesFromWire(v: unknown): AxisEntry[] {
  if (Array.isArray(v)) {
    return v
      .filter((e): e is Obj => isObj(e) && isFilterKind(e.kind))
      .map((e) => axisEntryFromWire(e.kind as FilterKind, e))
      .sort((a, b) => kindIndex(a.kind) - kindIndex(b.kind))
  }
  if (isObj(v)) {
    return FILTER_KINDS.filter((k) => !LEGACY_EXCLUDED_KINDS.includes(k) && isObj(v[k])).map((k) => axisEntryFromWire(k, v[k] as Obj))
  }
  return []
}
export const filterAxesFromSaved = entryAxesFromWire
