// The main-strategy sweep form: its record and defaults, the values in force under the two
// tiers, the stored form, presets and seeds, the checks, and the request it sends.
import { t, tPlural } from '../i18n'
import { formatNumber } from '../format/numbers'
import { marketOf, toAnalysisSymbol } from '../format/symbols'
import { FILTER_KINDS, isFilterKind, parseTimeframe, type FilterKind } from '../format/timeframes'
import {
  FILTER_CATALOGUE,
  MAX_FILTERS,
  insertFilterSorted,
  isAboveFilter,
  kindIndex,
  legacyAdxFilter,
  parseNumber,
  timeframeFits,
} from '../coins/filterCatalogue'
import { axesAreSimple, clampReinvest, filterAxesToRequest, filtersFromEntry, sortAxisTimeframes } from '../coins/coinForm'
import { filterTitle } from '../coins/formChecks'
import { daysAgoIso, dayWindow, restoreWindow, todayIso, windowProblem } from './dateWindows'
import type { ComboCount } from './records'
import type { SeedRange, ZorvanSweepSeed } from './seeds'
import { typedRange } from './typedRange'

export const POWER_MIN = 0.1
export const POWER_MAX = 2.9
export const DEFAULT_HOLDOUT_PCT = 10
export const DEFAULT_WINDOW_DAYS = 180
export const MIN_WINDOW_DAYS = 7
export const DEFAULT_MIN_GAP_PCT = 0.001
/** A gap stored by an old build as a stand-in for "none"; never restored. */
export const IGNORED_STORED_GAP = 0.000001
export const MAX_AXIS_POINTS = 10_000
export const MAX_KEPT_COMBINATIONS = 500_000_000
export const FORM_VERSION = 3
export const FORM_STORAGE_KEY = 'zorvan.sweep.form'
export const MAX_HOLDOUT_PCT = 60

export type Tier = 'lite' | 'pro'
export type Field = number | string

export interface Range {
  min: Field
  max: Field
  step: Field
}

export interface FilterCard {
  id: number
  kind: FilterKind
  tfs: Array<string | null>
  axes: Record<string, Range>
  above?: true
}

export interface SweepAxes {
  tp_pct: Range
  orders: Range
  coverage_pct: Range
  multiplier_pct: Range
  log_coef: Range
  grid_shape: 'power' | 'offset'
  power_coef: Range
  exit_mode: 'fixed' | 'trailing'
  exit_base: 'breakeven' | 'average'
  trail_activation_pct: Range
  trail_distance_pct: Range
  trail_linked: boolean
}

export interface SweepFormState {
  symbol: string
  interval: string
  filters: FilterCard[]
  lastAxes: Partial<Record<FilterKind, Record<string, Range>>>
  min_gap_pct: Field
  margin: Field
  leverage: Field
  deposit: Field | null
  reinvest: boolean
  reinvest_pct: Field
  min_trade_days: Field
  oos_pct: Field
  axes: SweepAxes
}

/** What the form keeps beside its record: the window and the gap controls. */
export interface FormExtras {
  fromDay: string
  toDay: string
  gapOn: boolean
  gapPct: Field
}

export interface MarketView {
  symbol: string
  interval: string
}

type Obj = Record<string, unknown>
const isObj = (v: unknown): v is Obj => !!v && typeof v === 'object' && !Array.isArray(v)
const R = (min: number, max: number, step: number): Range => ({ min, max, step })
const pinned = (v: number): Range => ({ min: v, max: v, step: 1 })

/** A typed number, or the text while it does not read as one. */
export function fieldValue(text: string): Field {
  const s = text.trim()
  if (s === '') return text
  const n = Number(s)
  return Number.isFinite(n) ? n : text
}

export function num(v: unknown): number | null {
  return parseNumber(v)
}

export function rangePoints(r: Partial<Range> | null | undefined): number {
  if (!r) return 0
  const min = num(r.min)
  const max = num(r.max)
  const step = num(r.step)
  if (min === null || max === null || step === null || !(step > 0) || min > max) return 0
  return Math.floor((max - min) / step + 1e-9) + 1
}

export function defaultCardAxes(kind: FilterKind): Record<string, Range> {
  switch (kind) {
    case 'rsi':
      return { period: pinned(14), entry_below: R(20, 40, 1) }
    case 'macd':
      return { fast: pinned(12), slow: pinned(26), signal: pinned(9), hist_below_pct: pinned(0.1) }
    case 'stoch':
      return { k_period: pinned(14), smooth: pinned(3), entry_below: R(10, 30, 5) }
    case 'sma':
      return { period: R(10, 100, 10) }
    case 'roc':
      return { period: pinned(9), entry_below: R(-1, 0, 0.1) }
    case 'atr_pct':
      return { period: pinned(14), entry_below: R(0.1, 2, 0.1) }
    case 'dump':
      return { drop_pct: R(1, 15, 1) }
    case 'turtle':
      return { period: pinned(200), inner_amp: R(4, 8, 0.4) }
    case 'adx':
      return { period: pinned(14), threshold: R(15, 35, 5) }
  }
}

let nextCardId = 1

function copyAxes(axes: Record<string, Range>): Record<string, Range> {
  return Object.fromEntries(Object.entries(axes).map(([k, r]) => [k, { ...r }]))
}

/** A card's axes come from a preset, a seed, a stored form or a removed card: written as typed. */
export function newCard(kind: FilterKind, axes?: Record<string, Range>, tfs: Array<string | null> = [null], above = false): FilterCard {
  const typed = Object.fromEntries(Object.entries(axes ?? defaultCardAxes(kind)).map(([k, r]) => [k, typedRange(r)]))
  const card: FilterCard = { id: nextCardId++, kind, tfs: [...tfs], axes: typed }
  if (above && isAboveFilter({ kind, above: true })) card.above = true
  return card
}

export function defaultAxes(): SweepAxes {
  return {
    tp_pct: R(0.5, 3, 0.1),
    orders: R(8, 14, 1),
    coverage_pct: R(25, 35, 5),
    multiplier_pct: R(15, 60, 5),
    log_coef: R(1, 2, 0.1),
    grid_shape: 'power',
    power_coef: R(1, 2.5, 0.1),
    exit_mode: 'fixed',
    exit_base: 'breakeven',
    trail_activation_pct: R(0.5, 3, 0.1),
    trail_distance_pct: R(0.5, 3, 0.1),
    trail_linked: true,
  }
}

export function defaultFormState(market: MarketView): SweepFormState {
  return {
    symbol: toAnalysisSymbol(market.symbol ?? ''),
    interval: market.interval,
    filters: [newCard('sma')],
    lastAxes: {},
    min_gap_pct: DEFAULT_MIN_GAP_PCT,
    margin: 10_000,
    leverage: 1,
    deposit: null,
    reinvest: false,
    reinvest_pct: 100,
    min_trade_days: 0,
    oos_pct: DEFAULT_HOLDOUT_PCT,
    axes: defaultAxes(),
  }
}

export function defaultExtras(now = Date.now()): FormExtras {
  return { fromDay: daysAgoIso(DEFAULT_WINDOW_DAYS, now), toDay: todayIso(now), gapOn: true, gapPct: DEFAULT_MIN_GAP_PCT }
}

// ---- values in force ----

export interface InForce {
  gridShape: 'power' | 'offset'
  filters: FilterCard[]
  minGapPct: number
  leverage: Field
  deposit: number | null
  reinvest: boolean
}

export function isSpot(state: Pick<SweepFormState, 'symbol'>): boolean {
  return marketOf(state.symbol) === 'spot'
}

export function inForce(state: SweepFormState, tier: Tier, extras: Pick<FormExtras, 'gapOn' | 'gapPct'>): InForce {
  if (tier === 'lite') {
    return {
      gridShape: 'power',
      filters: state.filters.map((c) => ({ ...c, tfs: [null] })),
      minGapPct: DEFAULT_MIN_GAP_PCT,
      leverage: 1,
      deposit: null,
      reinvest: false,
    }
  }
  const spot = isSpot(state)
  const deposit = num(state.deposit)
  return {
    gridShape: state.axes.grid_shape,
    filters: state.filters,
    minGapPct: extras.gapOn ? (num(extras.gapPct) ?? 0) : 0,
    leverage: spot ? 1 : state.leverage,
    deposit: spot ? null : deposit !== null && deposit > 0 ? deposit : null,
    reinvest: state.reinvest,
  }
}

export type AxisKey = 'orders' | 'coverage_pct' | 'multiplier_pct' | 'power_coef' | 'log_coef' | 'tp_pct' | 'trail_activation_pct' | 'trail_distance_pct'

export function tradeAxes(gridShape: 'power' | 'offset'): AxisKey[] {
  return ['orders', 'coverage_pct', 'multiplier_pct', gridShape === 'power' ? 'power_coef' : 'log_coef']
}

export function exitAxes(axes: Pick<SweepAxes, 'exit_mode' | 'trail_linked'>): AxisKey[] {
  if (axes.exit_mode !== 'trailing') return ['tp_pct']
  return axes.trail_linked ? ['trail_activation_pct'] : ['trail_activation_pct', 'trail_distance_pct']
}

export function shownAxes(state: SweepFormState, tier: Tier): AxisKey[] {
  const shape = tier === 'lite' ? 'power' : state.axes.grid_shape
  return [...tradeAxes(shape), ...exitAxes(state.axes)]
}

function numericRange(r: Range): { min: number | null; max: number | null; step: number | null } {
  return { min: num(r.min), max: num(r.max), step: num(r.step) }
}

function cardRanges(card: FilterCard): Record<string, ReturnType<typeof numericRange>> {
  return Object.fromEntries(FILTER_CATALOGUE[card.kind].map((p) => [p.key, numericRange(card.axes[p.key] ?? pinned(p.default))]))
}

/** The axes that are counted and sent. */
export function formAxes(state: SweepFormState, tier: Tier, extras: Pick<FormExtras, 'gapOn' | 'gapPct'>): Obj {
  const force = inForce(state, tier, extras)
  const a = state.axes
  const rsi = force.filters.find((c) => c.kind === 'rsi')
  const cards = force.filters.map((c) => ({ kind: c.kind, tfs: c.tfs, axes: cardRanges(c), ...(c.above ? { above: true as const } : {}) }))
  return {
    tp_pct: numericRange(a.tp_pct),
    orders: numericRange(a.orders),
    coverage_pct: numericRange(a.coverage_pct),
    multiplier_pct: numericRange(a.multiplier_pct),
    log_coef: numericRange(a.log_coef),
    power_coef: numericRange(a.power_coef),
    exit_mode: a.exit_mode,
    exit_base: a.exit_base,
    trail_activation_pct: numericRange(a.trail_activation_pct),
    trail_distance_pct: numericRange(a.trail_distance_pct),
    trail_linked: a.trail_linked,
    grid_shape: force.gridShape,
    rsi_period: rsi ? numericRange(rsi.axes.period) : { min: 14, max: 14, step: 1 },
    rsi_entry: rsi ? numericRange(rsi.axes.entry_below) : { min: 20, max: 40, step: 1 },
    entry: filterAxesToRequest(cards as never),
  }
}

export function cardCombos(card: FilterCard, tier: Tier): number {
  let n = 1
  for (const p of FILTER_CATALOGUE[card.kind]) n *= rangePoints(card.axes[p.key])
  return tier === 'pro' ? n * card.tfs.length : n
}

// ---- stored form ----

export function storedRecord(state: SweepFormState, extras: FormExtras, today: string): Obj {
  return {
    v: FORM_VERSION,
    req: JSON.parse(JSON.stringify(state)),
    window: { from_day: extras.fromDay, to_day: extras.toDay, saved_day: today },
    gapOn: extras.gapOn,
    gapPct: extras.gapPct,
  }
}

function readRange(v: unknown): Range | null {
  if (!isObj(v)) return null
  const min = typeof v.min === 'number' ? v.min : NaN
  const max = typeof v.max === 'number' ? v.max : NaN
  const step = typeof v.step === 'number' ? v.step : NaN
  return [min, max, step].every(Number.isFinite) ? { min, max, step } : null
}

const isField = (v: unknown): v is Field => (typeof v === 'number' && Number.isFinite(v)) || typeof v === 'string'

/** A stored range laid over `base` end by end: an end that is not a number or a text keeps base's. */
export function readRangeOver(base: Range, stored: unknown): Range {
  const r = { ...base }
  if (isObj(stored)) for (const end of ['min', 'max', 'step'] as const) if (isField(stored[end])) r[end] = stored[end]
  return typedRange(r)
}

function readCardAxes(kind: FilterKind, stored: unknown): Record<string, Range> {
  const axes = defaultCardAxes(kind)
  if (isObj(stored)) {
    for (const p of FILTER_CATALOGUE[kind]) {
      const r = readRange(stored[p.key])
      if (r) axes[p.key] = r
    }
  }
  return axes
}

const FIELD_TYPES: Array<[keyof SweepFormState, (v: unknown) => boolean]> = [
  ['min_gap_pct', (v) => typeof v === 'number' || typeof v === 'string'],
  ['margin', (v) => typeof v === 'number' || typeof v === 'string'],
  ['leverage', (v) => typeof v === 'number' || typeof v === 'string'],
  ['deposit', (v) => v === null || typeof v === 'number' || typeof v === 'string'],
  ['reinvest', (v) => typeof v === 'boolean'],
  ['reinvest_pct', (v) => typeof v === 'number' || typeof v === 'string'],
  ['min_trade_days', (v) => typeof v === 'number' || typeof v === 'string'],
  ['oos_pct', (v) => typeof v === 'number' || typeof v === 'string'],
]
const LEGACY_KINDS: FilterKind[] = ['rsi', 'stoch', 'sma', 'roc', 'atr_pct', 'dump']
const AXIS_RANGES: Array<keyof SweepAxes> = ['tp_pct', 'orders', 'coverage_pct', 'multiplier_pct', 'log_coef', 'power_coef', 'trail_activation_pct', 'trail_distance_pct']

/** Lays a stored form over the defaults in place; anything unreadable keeps its default. */
export function readStoredForm(text: string | null, state: SweepFormState, extras: FormExtras, now = Date.now()): void {
  if (!text) return
  let rec: unknown
  try {
    rec = JSON.parse(text)
  } catch {
    return
  }
  if (!isObj(rec)) return
  const v = typeof rec.v === 'number' ? rec.v : 1
  if (v > FORM_VERSION) return
  const req = isObj(rec.req) ? rec.req : {}
  for (const [key, ok] of FIELD_TYPES) {
    if (key === 'oos_pct' && v < 2) continue
    if (req[key] !== undefined && ok(req[key])) (state as unknown as Obj)[key] = req[key]
  }
  if (isObj(req.axes)) {
    const axes = req.axes
    for (const key of AXIS_RANGES) {
      ;(state.axes as unknown as Obj)[key] = readRangeOver(state.axes[key] as Range, axes[key])
    }
    if (axes.grid_shape === 'power' || axes.grid_shape === 'offset') state.axes.grid_shape = axes.grid_shape
    if (axes.exit_mode === 'fixed' || axes.exit_mode === 'trailing') state.axes.exit_mode = axes.exit_mode
    if (axes.exit_base === 'breakeven' || axes.exit_base === 'average') state.axes.exit_base = axes.exit_base
    if (typeof axes.trail_linked === 'boolean') state.axes.trail_linked = axes.trail_linked
  }
  if (v >= 3) {
    state.lastAxes = {}
    if (isObj(req.lastAxes)) {
      for (const [kind, axes] of Object.entries(req.lastAxes)) if (isFilterKind(kind)) state.lastAxes[kind] = readCardAxes(kind, axes)
    }
    if (Array.isArray(req.filters)) {
      const cards: FilterCard[] = []
      for (const c of req.filters) {
        if (!isObj(c) || !isFilterKind(c.kind)) continue
        const raw = Array.isArray(c.tfs) ? c.tfs : []
        const tfs = sortAxisTimeframes(raw.map((x: unknown) => (x === null ? null : parseTimeframe(x as string))))
        const card = newCard(c.kind, readCardAxes(c.kind, c.axes), tfs.length ? tfs : [null], c.above === true)
        insertFilterSorted(cards as never, card as never)
      }
      state.filters = cards
    }
  } else {
    const flat = isObj(req.axes) ? req.axes : {}
    for (const kind of LEGACY_KINDS) {
      const axes = defaultCardAxes(kind)
      for (const p of FILTER_CATALOGUE[kind]) {
        const r = readRange(flat[p.flat])
        if (r) axes[p.key] = r
      }
      state.lastAxes[kind] = axes
    }
    if (LEGACY_KINDS.some((k) => typeof req[`entry_${k}`] === 'boolean')) {
      state.filters = LEGACY_KINDS.filter((k) => req[`entry_${k}`] === true).map((k) => newCard(k, state.lastAxes[k]))
    }
  }
  const adx = legacyAdxFilter(req)
  if (adx && !state.filters.some((c) => c.kind === 'adx')) {
    insertFilterSorted(state.filters as never, newCard('adx', { period: pinned(Number(adx.period)), threshold: pinned(Number(adx.threshold)) }) as never)
  }
  pruneCardTimeframes(state)
  const w = restoreWindow(rec.window, now)
  const days = typeof rec.days === 'number' ? rec.days : typeof req.days === 'number' ? req.days : 0
  if (w) {
    extras.fromDay = w.fromDay
    extras.toDay = w.toDay
  } else if (days > 0) {
    extras.fromDay = daysAgoIso(days, now)
    extras.toDay = todayIso(now)
  }
  if (typeof rec.gapOn === 'boolean') extras.gapOn = rec.gapOn
  if (typeof rec.gapPct === 'number' && rec.gapPct !== IGNORED_STORED_GAP) extras.gapPct = rec.gapPct
}

/** Keeps on each card only the timeframes that still fit the coin's interval. */
export function pruneCardTimeframes(state: SweepFormState): void {
  for (const card of state.filters) {
    const kept = card.tfs.filter((tf) => tf === null || (tf !== state.interval && timeframeFits(card.kind, tf, state.interval)))
    const next = kept.length ? kept : [null]
    if (next.length !== card.tfs.length || next.some((x, i) => x !== card.tfs[i])) card.tfs = next
  }
}

export function needsPro(state: SweepFormState): boolean {
  const lev = num(state.leverage) ?? 1
  return (
    (!isSpot(state) && lev > 1) ||
    state.reinvest ||
    state.axes.grid_shape !== 'power' ||
    state.filters.some((c) => c.tfs.some((tf) => tf !== null))
  )
}

export interface CalcAxesPreset {
  coverage: [number, number]
  orders: [number, number]
  multiplier: [number, number]
  power: [number, number]
  tp: [number, number]
  combinations?: number
  symbol: string
  interval: string
  entry?: unknown
}

/** Applies a calculation's axes; true when the result needs the pro tier. */
export function applyPreset(state: SweepFormState, p: CalcAxesPreset): boolean {
  state.symbol = p.symbol
  state.interval = p.interval
  const a = state.axes
  const axis = (pair: [number, number], step: number) => typedRange(R(pair[0], pair[1], step))
  a.coverage_pct = axis(p.coverage, 5)
  a.orders = axis(p.orders, 1)
  a.multiplier_pct = axis(p.multiplier, 5)
  a.power_coef = axis(p.power, 0.1)
  a.tp_pct = axis(p.tp, 0.1)
  a.grid_shape = 'power'
  a.exit_mode = 'fixed'
  const conds = p.entry === undefined || p.entry === null ? [] : filtersFromEntry(p.entry, {})
  state.filters = conds.map((f) => {
    const axes: Record<string, Range> = {}
    for (const param of FILTER_CATALOGUE[f.kind]) axes[param.key] = pinned(num(f[param.key]) ?? param.default)
    const own = f.tf === null || f.tf === undefined || f.tf === p.interval ? null : f.tf
    return newCard(f.kind, axes, [own], isAboveFilter(f))
  })
  pruneCardTimeframes(state)
  return needsPro(state)
}

/** Applies a report's seed; true when the result needs the pro tier. */
export function applySeed(state: SweepFormState, extras: FormExtras, seed: ZorvanSweepSeed): boolean {
  state.symbol = seed.symbol
  state.interval = seed.interval
  state.margin = seed.margin
  state.leverage = seed.leverage
  state.reinvest = seed.reinvest
  state.reinvest_pct = seed.reinvest_pct
  state.filters = seed.filters.map((f) => newCard(f.kind, f.axes as Record<string, SeedRange>, f.tfs, f.above === true))
  for (const [key, value] of Object.entries(seed.axes ?? {})) {
    ;(state.axes as unknown as Obj)[key] = isObj(value) ? typedRange({ ...value } as unknown as Range) : value
  }
  extras.fromDay = seed.fromDay
  extras.toDay = seed.toDay
  pruneCardTimeframes(state)
  return needsPro(state)
}

export function addCard(state: SweepFormState, kind: FilterKind): void {
  if (state.filters.length >= MAX_FILTERS) return
  insertFilterSorted(state.filters as never, newCard(kind, state.lastAxes[kind]) as never)
}

export function removeCard(state: SweepFormState, id: number): void {
  const at = state.filters.findIndex((c) => c.id === id)
  if (at < 0) return
  const [card] = state.filters.splice(at, 1)
  state.lastAxes[card.kind] = copyAxes(card.axes)
}

/** Chips of a card's timeframe row: null for the coin's own interval. */
export function cardTimeframeChips(card: FilterCard, interval: string): Array<string | null> {
  const all = ['1', '3', '5', '15', '30', '60', '120', '240', 'D']
  if (card.kind === 'dump') return all.map((tf) => (tf === interval ? null : tf))
  return [null, ...all.filter((tf) => tf !== interval && (timeframeFits(card.kind, tf, interval) || card.tfs.includes(tf)))]
}

export function toggleCardTimeframe(card: FilterCard, tf: string | null): void {
  if (card.tfs.includes(tf)) {
    if (card.tfs.length > 1) card.tfs = card.tfs.filter((x) => x !== tf)
    return
  }
  card.tfs = sortAxisTimeframes([...card.tfs, tf])
}

// ---- checks ----

const AXIS_BOUNDS: Partial<Record<AxisKey, [string, number, number]>> = {
  orders: ['orders', 1, 100],
  coverage_pct: ['coverage', 0.01, 99],
  multiplier_pct: ['multiplier', 0, 1000],
  log_coef: ['offset', 0.01, 100],
  tp_pct: ['tp', 0.01, 1000],
  trail_activation_pct: ['trail_arm', 0.01, 1000],
  trail_distance_pct: ['trail_gap', 0.01, 1000],
}

function cardBounds(card: FilterCard, key: string): [string, number, number] | null {
  switch (`${card.kind}.${key}`) {
    case 'rsi.period':
      return ['rsi_period', 2, 500]
    case 'rsi.entry_below':
      return ['rsi_below', 0, 100]
    case 'turtle.period':
      return ['turtle_period', 2, 500]
    case 'turtle.inner_amp':
      return ['turtle_amp', 0.1, 50]
    case 'adx.period':
      return ['adx_entry_period', 2, 500]
    case 'adx.threshold':
      return card.above ? ['adx_entry', 0, 99.99] : ['adx_entry', 0.01, 100]
    default:
      return null
  }
}

function rangeText(field: string, min: number, max: number): string {
  return t('start.problem.range', { field: t(`start.field.${field}`), min: formatNumber(min), max: formatNumber(max) })
}

function outside(r: Range, lo: number, hi: number): boolean {
  const min = num(r.min)
  const max = num(r.max)
  if (min === null || max === null) return false
  return min < lo || max > hi
}

export interface CheckInput {
  state: SweepFormState
  tier: Tier
  extras: FormExtras
  counts: ComboCount
  /** The instrument list's verdict: false when the symbol is not listed, null while unknown. */
  known: boolean | null
  now?: number
}

export function recordProblem(state: SweepFormState, tier: Tier, extras: FormExtras): string {
  const force = inForce(state, tier, extras)
  const margin = num(state.margin)
  if (margin === null || !(margin > 0)) return rangeText('margin', 0.01, 100_000_000)
  const lev = num(force.leverage)
  if (lev === null || lev < 1 || lev > 200) return rangeText('leverage', 1, 200)
  const oos = num(state.oos_pct) ?? 0
  if (oos < 0 || oos > MAX_HOLDOUT_PCT) return t('errors.holdout_range', { max: MAX_HOLDOUT_PCT })
  if ((num(state.min_trade_days) ?? 0) < 0) return t('errors.max_trade_negative')
  for (const key of shownAxes(state, tier)) {
    const b = AXIS_BOUNDS[key]
    if (b && outside(state.axes[key] as Range, b[1], b[2])) return rangeText(b[0], b[1], b[2])
  }
  if (state.filters.length > MAX_FILTERS && !axesAreSimple(force.filters as never)) {
    return t('errors.entry_filters_too_many', { count: state.filters.length, max: MAX_FILTERS })
  }
  for (const card of force.filters) {
    for (const p of FILTER_CATALOGUE[card.kind]) {
      const b = cardBounds(card, p.key)
      if (!b || !outside(card.axes[p.key] ?? pinned(p.default), b[1], b[2])) continue
      const text = rangeText(b[0], b[1], b[2])
      const own = card.tfs.length === 1 ? card.tfs[0] : null
      return own !== null ? t('entry.problem_of', { filter: filterTitle({ kind: card.kind, tf: own }, state.interval), text }) : text
    }
  }
  for (const card of force.filters) {
    const bad = card.tfs.find((tf) => tf !== null && !timeframeFits(card.kind, tf, state.interval))
    if (bad !== undefined) return t('errors.entry_tf_not_multiple', { filter: filterTitle({ kind: card.kind, tf: bad }, state.interval) })
  }
  return ''
}

export function blockingProblem(c: CheckInput): string {
  const { state, tier } = c
  if (c.known === false) return t('symbol.not_found')
  const tooFine =
    shownAxes(state, tier).some((k) => rangePoints(state.axes[k] as Range) > MAX_AXIS_POINTS) ||
    state.filters.some((card) => Object.values(card.axes).some((r) => rangePoints(r) > MAX_AXIS_POINTS))
  if (tooFine) return tPlural('sweep.form.axis_too_fine', MAX_AXIS_POINTS, { max: formatNumber(MAX_AXIS_POINTS) })
  if (c.counts.kept > MAX_KEPT_COMBINATIONS) {
    return tPlural('errors.grid_too_many', c.counts.kept, { count: formatNumber(c.counts.kept), max: formatNumber(MAX_KEPT_COMBINATIONS) })
  }
  return recordProblem(state, tier, c.extras)
}

export function powerProblem(state: SweepFormState, tier: Tier, extras: FormExtras): boolean {
  if (inForce(state, tier, extras).gridShape !== 'power') return false
  const min = num(state.axes.power_coef.min)
  const max = num(state.axes.power_coef.max)
  if (min === null || max === null) return false
  return min < POWER_MIN || max > POWER_MAX
}

export function depositProblem(state: SweepFormState, tier: Tier, extras: FormExtras): boolean {
  const deposit = inForce(state, tier, extras).deposit
  return deposit !== null && deposit < (num(state.margin) ?? 0)
}

export function warningLine(c: CheckInput): string {
  if (powerProblem(c.state, c.tier, c.extras)) return t('sweep.form.power_range', { min: POWER_MIN, max: POWER_MAX })
  if (depositProblem(c.state, c.tier, c.extras)) return t('sweep.form.deposit_below')
  const blocking = blockingProblem(c)
  if (blocking) return blocking
  if (c.counts.total === 0) return t('sweep.form.empty_grid')
  if (c.counts.kept === 0) return t('sweep.form.all_culled')
  return ''
}

export function startAllowed(c: CheckInput): boolean {
  return (
    !blockingProblem(c) &&
    c.counts.kept > 0 &&
    c.state.symbol.trim() !== '' &&
    !windowProblem(c.extras.fromDay, c.extras.toDay, MIN_WINDOW_DAYS, c.now) &&
    !powerProblem(c.state, c.tier, c.extras) &&
    !depositProblem(c.state, c.tier, c.extras)
  )
}

/** The request the start sends; throws the window's problem when it has no window. */
export function sweepRequest(state: SweepFormState, tier: Tier, extras: FormExtras, now = Date.now()): Obj {
  const w = dayWindow(extras.fromDay, extras.toDay, now)
  if (!w) throw new Error(windowProblem(extras.fromDay, extras.toDay, MIN_WINDOW_DAYS, now))
  const force = inForce(state, tier, extras)
  return {
    ...JSON.parse(JSON.stringify(state)),
    symbol: state.symbol.trim().toUpperCase(),
    interval: state.interval,
    from_ms: w.from_ms,
    to_ms: w.to_ms,
    axes: formAxes(state, tier, extras),
    adx_period: 0,
    adx_threshold: 0,
    margin: num(state.margin) ?? state.margin,
    leverage: num(force.leverage) ?? force.leverage,
    min_trade_days: num(state.min_trade_days) ?? 0,
    min_gap_pct: force.minGapPct,
    oos_pct: num(state.oos_pct) ?? 0,
    reinvest: force.reinvest,
    reinvest_pct: clampReinvest(state.reinvest_pct),
    deposit: force.deposit,
  }
}

export { FILTER_KINDS, kindIndex }
