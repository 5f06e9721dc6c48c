// What the report's price chart draws, as pure functions of the payload and the loaded candles:
// fills and signals for the markers and cycle boxes, the grid level plans, the liquidation
// lines, the second strategy's position spans and the trade lanes under the candles.
import { themeVar } from '../theme'
import { FillColumns, barStartAt, type CycleFill } from '../chart/overlays'
import { gridAddsByTrade, journalRows, openTradeAtEnd, signedFixed, tradeKey } from './tradeModel'
import { t } from '../i18n'
import { CHUNK, finish, grown, type Work } from '../chart/slices'
import type { GridFill, KestravelReport, ReportPayload, Side } from './payload'

export const LANE_TOP = 0.82
export const LANE_MIN = 0.08
export const LANE_HIT_PX = 6
export const TRANSPARENT = 'rgba(0, 0, 0, 0)'

export type Starts = ReadonlyArray<{ start_ts_ms: number }>

// What a trade without grid adds looks up, shared rather than made anew for each trade.
const NO_ADDS: readonly GridFill[] = []

export function fillKindOfExit(reason: string): string {
  if (reason === 'liquidation') return 'liq_close'
  if (reason === 'trail' || reason === 'trail_at_close') return 'trail_close'
  return 'tp_close'
}

export function zorvanFills(report: ReportPayload): CycleFill[] {
  return finish(zorvanFillsWork(report)).records()
}
export function* zorvanFillsWork(report: ReportPayload, adds = gridAddsByTrade(report)): Work<FillColumns> {
  const out = new FillColumns()
  let n = 0
  for (const tr of report.trades) {
    if (++n % CHUNK === 0) yield
    out.add(tr.entry_ts_ms, 'entry', tr.first_qty, tr.first_price, 0, null, tr.idx)
    for (const a of adds.get(tr.idx) ?? NO_ADDS) out.add(a.ts_ms, 'grid_add', a.qty, a.price, 0, null, tr.idx)
    out.add(tr.exit_ts_ms, fillKindOfExit(tr.exit_reason), tr.qty, tr.exit_price, 0, tr.net_pnl, tr.idx)
  }
  return out
}

export function kestravelFills(block: KestravelReport): CycleFill[] {
  const openKey = block.open_at_end ? tradeKey(block.open_at_end) : null
  const entries = new Map<number, CycleFill>()
  const out: CycleFill[] = []
  for (const r of journalRows(block)) {
    if (openKey !== null && tradeKey(r.trade) === openKey) continue
    let entry = entries.get(r.no)
    if (!entry) {
      entry = { ts_ms: r.trade.entry_ts_ms, kind: 'entry', qty: 0, price: r.trade.entry_price, fee: 0, pnl: null, cycle_id: r.no }
      entries.set(r.no, entry)
      out.push(entry)
    }
    entry.qty += r.trade.qty
    out.push({ ts_ms: r.trade.exit_ts_ms, kind: 'manual_close', qty: r.trade.qty, price: r.trade.exit_price, fee: 0, pnl: r.trade.pnl, cycle_id: r.no })
  }
  return out
}

/** Every fill of a cycle that began after the limit is dropped: it lies beyond the loaded candles. */
export function trimCycles(fills: FillColumns, limit: number): FillColumns {
  if (limit === Infinity) return fills
  const first = new Map<number, number>()
  let late = false
  for (let i = 0; i < fills.count; i++) {
    const id = fills.cycle[i]
    const seen = first.get(id)
    if (seen === undefined || fills.ts[i] < seen) first.set(id, fills.ts[i])
    if (fills.ts[i] > limit) late = true
  }
  // No fill after the limit: no cycle began after it, and the list is kept as it is.
  if (!late) return fills
  const out = new FillColumns()
  for (let i = 0; i < fills.count; i++) if ((first.get(fills.cycle[i]) ?? 0) <= limit) out.copy(fills, i)
  return out
}

export interface ChartSignal {
  ts_ms: number
  kind: string
  price: number
  qty: number
  side?: Side
}

// The engine's sort is stable: equal times keep their order.
const byTime = (list: ChartSignal[]) => list.sort((a, b) => a.ts_ms - b.ts_ms)

export function zorvanSignals(report: ReportPayload): ChartSignal[] {
  return finish(zorvanSignalsWork(report))
}
export function* zorvanSignalsWork(report: ReportPayload): Work<ChartSignal[]> {
  const out: ChartSignal[] = []
  let n = 0
  for (const tr of report.trades) {
    if (++n % CHUNK === 0) yield
    out.push({ ts_ms: tr.entry_ts_ms, kind: 'entry', price: tr.first_price, qty: tr.first_qty })
    out.push({ ts_ms: tr.exit_ts_ms, kind: fillKindOfExit(tr.exit_reason), price: tr.exit_price, qty: tr.qty })
  }
  const o = report.open_at_end
  if (o) out.push({ ts_ms: o.entry_ts_ms, kind: 'entry', price: o.first_price, qty: o.first_qty })
  for (const a of report.grid_adds ?? []) {
    if (++n % CHUNK === 0) yield
    out.push({ ts_ms: a.ts_ms, kind: 'grid_add', price: a.price, qty: a.qty })
  }
  for (const s of report.skipped ?? []) {
    if (++n % CHUNK === 0) yield
    const kind = s.reason === 'margin_shortfall' ? 'margin_skip' : s.reason === 'below_exchange_minimum' ? 'lot_skip' : null
    if (kind) out.push({ ts_ms: s.ts_ms, kind, price: s.exec_price, qty: 0 })
  }
  yield
  return byTime(out)
}

const KS_CLOSE: Record<string, string> = { flip: 'flip_close', stop: 'stop_close', target: 'tp_close', forbidden: 'manual_close', liquidation: 'liq_close' }

export function kestravelSignals(block: KestravelReport): ChartSignal[] {
  const out: ChartSignal[] = block.entries.map((e) => ({ ts_ms: e.ts_ms, kind: 'flip_open', price: e.price, qty: 0, side: e.side }))
  for (const p of block.trades) {
    const kind = KS_CLOSE[p.reason]
    if (kind) out.push({ ts_ms: p.exit_ts_ms, kind, price: p.exit_price, qty: p.qty })
  }
  return byTime(out)
}

export interface PositionSpan {
  side: Side
  from_ms: number
  to_ms: number
  liq: number | null
}

export function kestravelSpans(block: KestravelReport): PositionSpan[] {
  const ends = new Map<string, number>()
  for (const p of block.trades) {
    const k = tradeKey(p)
    ends.set(k, Math.max(ends.get(k) ?? -Infinity, p.exit_ts_ms))
  }
  const out: PositionSpan[] = []
  for (const e of block.entries) {
    let to = ends.get(tradeKey({ entry_ts_ms: e.ts_ms, side: e.side })) ?? -Infinity
    const o = block.open_at_end
    if (o && o.entry_ts_ms === e.ts_ms) to = Math.max(to, o.exit_ts_ms)
    if (to === -Infinity) continue
    out.push({ side: e.side, from_ms: e.ts_ms, to_ms: to, liq: e.liq_price ?? null })
  }
  return out
}

export interface LiquidationLine {
  side: Side
  points: Array<{ ts_ms: number; price: number | null }>
  end_ms: number
}

/** Whether the report has any liquidation line, without building them: the first price found
 * answers. */
export function hasLiquidationLines(report: ReportPayload): boolean {
  if (report.kestravel) return kestravelSpans(report.kestravel).some((s) => s.liq !== null)
  if (report.trades.some((tr) => tr.liq_at_entry != null)) return true
  const o = report.open_at_end
  if (o && (o.liq_at_entry != null || o.liq_at_end != null)) return true
  const priced = (report.grid_adds ?? []).filter((a) => a.liq_after != null)
  if (!priced.length) return false
  const owners = new Set(report.trades.map((tr) => tr.idx))
  if (o) owners.add(o.idx)
  return priced.some((a) => owners.has(a.trade_idx))
}

export function liquidationLines(report: ReportPayload): LiquidationLine[] {
  return finish(liquidationLinesWork(report))
}
export function* liquidationLinesWork(report: ReportPayload, adds = gridAddsByTrade(report)): Work<LiquidationLine[]> {
  if (report.kestravel) {
    return kestravelSpans(report.kestravel)
      .filter((s) => s.liq !== null)
      .map((s) => ({ side: s.side, points: [{ ts_ms: s.from_ms, price: s.liq }], end_ms: s.to_ms }))
  }
  const out: LiquidationLine[] = []
  const push = (idx: number, entry: number, liq: number | null | undefined, end: number, last?: { ts_ms: number; price: number | null }) => {
    const own = adds.get(idx) ?? NO_ADDS
    let priced = liq != null || (last !== undefined && last.price !== null)
    for (let k = 0; k < own.length && !priced; k++) priced = own[k].liq_after != null
    // A trade without any price draws no line: nothing is built for it.
    if (!priced) return
    const points: LiquidationLine['points'] = [{ ts_ms: entry, price: liq ?? null }]
    for (const a of own) points.push({ ts_ms: a.ts_ms, price: a.liq_after ?? null })
    if (last) points.push(last)
    out.push({ side: 'long', points, end_ms: end })
  }
  let n = 0
  for (const tr of report.trades) {
    if (++n % CHUNK === 0) yield
    push(tr.idx, tr.entry_ts_ms, tr.liq_at_entry, tr.exit_ts_ms)
  }
  const o = report.open_at_end
  if (o) push(o.idx, o.entry_ts_ms, o.liq_at_entry, o.end_ts_ms, o.liq_at_end != null ? { ts_ms: o.end_ts_ms, price: o.liq_at_end } : undefined)
  return out
}

/** The stepped point list of one side's liquidation series: each trade's level runs to its end
 * and a transparent point closes it, so nothing is drawn between one trade and the next. */
export function liquidationPoints(lines: readonly LiquidationLine[], starts: Starts, limit: number, colour: string): Array<{ time: number; value: number; color: string }> {
  return finish(liquidationPointsWork(lines, starts, limit, colour))
}
export function* liquidationPointsWork(lines: readonly LiquidationLine[], starts: Starts, limit: number, colour: string): Work<Array<{ time: number; value: number; color: string }>> {
  const out: Array<{ time: number; value: number; color: string }> = []
  if (!starts.length) return out
  const first = starts[0].start_ts_ms
  const add = (ms: number, value: number, color: string) => {
    const time = barStartAt(starts, ms) / 1000
    const last = out[out.length - 1]
    if (last && time < last.time) return
    if (last && time === last.time) out[out.length - 1] = { time, value, color }
    else out.push({ time, value, color })
  }
  for (let i = 0; i < lines.length; i++) {
    if ((i + 1) % CHUNK === 0) yield
    const line = lines[i]
    if (line.end_ms < first) continue
    let added = false
    let lastPrice: number | null = null
    for (const p of line.points) {
      if (p.ts_ms > limit) break
      if (p.price === null) continue
      add(p.ts_ms, p.price, colour)
      added = true
      lastPrice = p.price
    }
    if (added && line.end_ms <= limit) {
      let next: LiquidationLine | undefined
      for (let j = i + 1; j < lines.length && !next; j++) if (lines[j].points.some((p) => p.price !== null)) next = lines[j]
      const nextPrice = next?.points.find((p) => p.price !== null)?.price ?? lastPrice
      add(line.end_ms, nextPrice as number, TRANSPARENT)
    }
  }
  return out
}

/** What the report view hands the chart of a grid run: level depths (fractions) and its exit. */
export interface LevelConfig {
  levels: number[]
  exit_pct: number
  exit_base: string
  trailing: boolean
}

export function entryFeeRate(report: ReportPayload): number {
  const tr = report.trades.find((x) => x.qty > 0 && x.entry_price > 0) ?? report.open_at_end
  if (!tr || !(tr.qty > 0) || !(tr.entry_price > 0)) return 0
  return tr.entry_fee / (tr.qty * tr.entry_price)
}

export function takeMultiplier(report: ReportPayload, cfg: LevelConfig): number {
  const f = cfg.exit_base === 'breakeven' ? entryFeeRate(report) : 0
  return ((1 + f) / (1 - f)) * (1 + cfg.exit_pct / 100)
}

export interface LevelPlan {
  from_ms: number
  to_ms: number
  rungs: Array<{ price: number; to_ms: number }>
  avg: Array<{ ts_ms: number; price: number }>
}

export function levelPlans(report: ReportPayload, cfg: LevelConfig): LevelPlan[] {
  return finish(levelPlansWork(report, cfg))
}
type PlannedTrade = { idx: number; entry_ts_ms: number; first_price: number; first_qty: number; orders_placed: number }

/** One trade's plan: its filled rungs at their adds, the rest at the configured depths. */
function planOf(tr: PlannedTrade, end: number, cfg: LevelConfig, adds: ReadonlyMap<number, readonly GridFill[]>): LevelPlan | null {
  if (!(tr.first_price > 0) || !(tr.first_qty > 0)) return null
  const n = tr.orders_placed ? Math.min(tr.orders_placed - 1, cfg.levels.length) : cfg.levels.length
  let qty = tr.first_qty
  let cost = tr.first_price * tr.first_qty
  const rungs: LevelPlan['rungs'] = []
  const avg: LevelPlan['avg'] = [{ ts_ms: tr.entry_ts_ms, price: tr.first_price }]
  const own = adds.get(tr.idx) ?? NO_ADDS
  for (const a of own) {
    rungs.push({ price: a.price, to_ms: a.ts_ms })
    qty += a.qty
    cost += a.price * a.qty
    avg.push({ ts_ms: a.ts_ms, price: cost / qty })
  }
  for (let k = own.length; k < n; k++) rungs.push({ price: tr.first_price * (1 - cfg.levels[k]), to_ms: end })
  return { from_ms: tr.entry_ts_ms, to_ms: end, rungs, avg }
}

/** Each trade's plan of the main strategy (the open one running to the report's end), kept as
 * `keep` turns it, in trade order. */
function* eachPlanWork<T>(report: ReportPayload, cfg: LevelConfig, adds: ReadonlyMap<number, readonly GridFill[]>, keep: (plan: LevelPlan) => T | null): Work<T[]> {
  const out: T[] = []
  const take = (tr: PlannedTrade, end: number) => {
    const plan = planOf(tr, end, cfg, adds)
    const kept = plan && keep(plan)
    if (kept) out.push(kept)
  }
  let n = 0
  for (const tr of report.trades) {
    if (++n % CHUNK === 0) yield
    take(tr, tr.exit_ts_ms)
  }
  if (report.open_at_end) take(report.open_at_end, report.open_at_end.end_ts_ms)
  return out
}

export function* levelPlansWork(report: ReportPayload, cfg: LevelConfig, adds = gridAddsByTrade(report)): Work<LevelPlan[]> {
  if (report.kestravel) return []
  return yield* eachPlanWork(report, cfg, adds, (plan) => plan)
}

export interface PlacedPlan {
  from: number
  to: number
  rungs: Array<{ price: number; to: number }>
  steps: Array<{ time: number; price: number }>
}

export function placePlans(plans: readonly LevelPlan[], starts: Starts, limit: number): PlacedPlan[] {
  return finish(placePlansWork(plans, starts, limit))
}

/** A plan on the loaded candles, or null when it lies outside them or begins after the limit. */
function placeOne(p: LevelPlan, starts: Starts, limit: number): PlacedPlan | null {
  const first = starts[0].start_ts_ms
  if (p.to_ms < first || p.from_ms > limit) return null
  const steps: PlacedPlan['steps'] = []
  for (const s of p.avg) {
    if (s.ts_ms > limit) break
    const time = barStartAt(starts, s.ts_ms) / 1000
    const last = steps[steps.length - 1]
    if (last && last.time === time) last.price = s.price
    else steps.push({ time, price: s.price })
  }
  const rungs: PlacedPlan['rungs'] = []
  for (const r of p.rungs) if (r.to_ms >= first) rungs.push({ price: r.price, to: barStartAt(starts, r.to_ms) / 1000 })
  return { from: barStartAt(starts, p.from_ms) / 1000, to: barStartAt(starts, p.to_ms) / 1000, rungs, steps }
}

export function* placePlansWork(plans: readonly LevelPlan[], starts: Starts, limit: number): Work<PlacedPlan[]> {
  if (!starts.length) return []
  const out: PlacedPlan[] = []
  let n = 0
  for (const p of plans) {
    if (++n % CHUNK === 0) yield
    const placed = placeOne(p, starts, limit)
    if (placed) out.push(placed)
  }
  return out
}

/** Placed plans in flat columns, for a long report's tens of thousands of trades: plan i has
 * the rungs rungAt[i] .. rungAt[i + 1] − 1 and the steps stepAt[i] .. stepAt[i + 1] − 1 of the
 * shared columns. Times in seconds, as in `PlacedPlan`. */
export interface PlanColumns {
  count: number
  from: Float64Array
  to: Float64Array
  rungAt: Int32Array
  rungPrice: Float64Array
  rungTo: Float64Array
  stepAt: Int32Array
  stepTime: Float64Array
  stepPrice: Float64Array
}

/** Columns grown as plans, rungs and steps are added. */
class PlanBuilder {
  count = 0
  rungs = 0
  steps = 0
  from = new Float64Array(256)
  to = new Float64Array(256)
  rungAt = new Int32Array(257)
  stepAt = new Int32Array(257)
  rungPrice = new Float64Array(1024)
  rungTo = new Float64Array(1024)
  stepTime = new Float64Array(256)
  stepPrice = new Float64Array(256)

  rung(price: number, to: number): void {
    this.rungPrice = grown(this.rungPrice, this.rungs + 1)
    this.rungTo = grown(this.rungTo, this.rungs + 1)
    this.rungPrice[this.rungs] = price
    this.rungTo[this.rungs++] = to
  }
  /** A step on the candle of the previous one of this plan replaces its price. */
  step(time: number, price: number): void {
    if (this.steps > this.stepAt[this.count] && this.stepTime[this.steps - 1] === time) this.stepPrice[this.steps - 1] = price
    else this.addStep(time, price)
  }
  addStep(time: number, price: number): void {
    this.stepTime = grown(this.stepTime, this.steps + 1)
    this.stepPrice = grown(this.stepPrice, this.steps + 1)
    this.stepTime[this.steps] = time
    this.stepPrice[this.steps++] = price
  }
  /** Closes the plan whose rungs and steps were just added. */
  plan(from: number, to: number): void {
    this.from = grown(this.from, this.count + 1)
    this.to = grown(this.to, this.count + 1)
    this.rungAt = grown(this.rungAt, this.count + 2)
    this.stepAt = grown(this.stepAt, this.count + 2)
    this.from[this.count] = from
    this.to[this.count++] = to
    this.rungAt[this.count] = this.rungs
    this.stepAt[this.count] = this.steps
  }
  /** The columns as far as they are filled, over the same memory. */
  done(): PlanColumns {
    const n = this.count
    return {
      count: n,
      from: this.from.subarray(0, n),
      to: this.to.subarray(0, n),
      rungAt: this.rungAt.subarray(0, n + 1),
      rungPrice: this.rungPrice.subarray(0, this.rungs),
      rungTo: this.rungTo.subarray(0, this.rungs),
      stepAt: this.stepAt.subarray(0, n + 1),
      stepTime: this.stepTime.subarray(0, this.steps),
      stepPrice: this.stepPrice.subarray(0, this.steps),
    }
  }
}

export function planColumns(plans: readonly PlacedPlan[]): PlanColumns {
  const b = new PlanBuilder()
  for (const p of plans) {
    for (const r of p.rungs) b.rung(r.price, r.to)
    for (const s of p.steps) b.addStep(s.time, s.price)
    b.plan(p.from, p.to)
  }
  return b.done()
}

/** The columns as plan records, for a test's view of what is drawn. */
export function planRecords(c: PlanColumns): PlacedPlan[] {
  const out: PlacedPlan[] = []
  for (let i = 0; i < c.count; i++) {
    const rungs: PlacedPlan['rungs'] = []
    for (let k = c.rungAt[i]; k < c.rungAt[i + 1]; k++) rungs.push({ price: c.rungPrice[k], to: c.rungTo[k] })
    const steps: PlacedPlan['steps'] = []
    for (let k = c.stepAt[i]; k < c.stepAt[i + 1]; k++) steps.push({ time: c.stepTime[k], price: c.stepPrice[k] })
    out.push({ from: c.from[i], to: c.to[i], rungs, steps })
  }
  return out
}

/** The plans placed on the loaded candles in one pass, straight into columns: a long report's
 * plans would otherwise be hundreds of thousands of small records that every collection of the
 * young generation copies while the overlays are worked out. Same plans as placing `levelPlans`
 * with `placePlans`. */
export function* placedLevelPlansWork(report: ReportPayload, cfg: LevelConfig, starts: Starts, limit: number, adds = gridAddsByTrade(report)): Work<PlanColumns> {
  const b = new PlanBuilder()
  if (report.kestravel || !starts.length) return b.done()
  const first = starts[0].start_ts_ms
  const snap = (ms: number) => barStartAt(starts, ms) / 1000
  const take = (tr: PlannedTrade, end: number) => {
    if (!(tr.first_price > 0) || !(tr.first_qty > 0)) return
    if (end < first || tr.entry_ts_ms > limit) return
    const n = tr.orders_placed ? Math.min(tr.orders_placed - 1, cfg.levels.length) : cfg.levels.length
    const own = adds.get(tr.idx) ?? NO_ADDS
    let qty = tr.first_qty
    let cost = tr.first_price * tr.first_qty
    // The rungs and the average steps of `planOf`, placed as `placeOne` places them.
    if (tr.entry_ts_ms <= limit) b.step(snap(tr.entry_ts_ms), tr.first_price)
    let stepping = tr.entry_ts_ms <= limit
    for (const a of own) {
      if (a.ts_ms >= first) b.rung(a.price, snap(a.ts_ms))
      qty += a.qty
      cost += a.price * a.qty
      if (stepping && a.ts_ms > limit) stepping = false
      if (stepping) b.step(snap(a.ts_ms), cost / qty)
    }
    if (own.length < n) {
      const to = snap(end)
      for (let k = own.length; k < n; k++) b.rung(tr.first_price * (1 - cfg.levels[k]), to)
    }
    b.plan(snap(tr.entry_ts_ms), snap(end))
  }
  let n = 0
  for (const tr of report.trades) {
    if (++n % CHUNK === 0) yield
    take(tr, tr.exit_ts_ms)
  }
  if (report.open_at_end) take(report.open_at_end, report.open_at_end.end_ts_ms)
  return b.done()
}

export interface TradeLane {
  entry_ms: number
  exit_ms: number
  entry_price: number
  exit_price: number
  pnl: number
  adds: number | null
  idx: number | null
}

export function tradeLanes(report: ReportPayload): TradeLane[] {
  return finish(tradeLanesWork(report))
}
export function* tradeLanesWork(report: ReportPayload): Work<TradeLane[]> {
  const ks = report.kestravel
  if (!ks) {
    const out: TradeLane[] = []
    let n = 0
    for (const tr of report.trades) {
      if (++n % CHUNK === 0) yield
      out.push({ entry_ms: tr.entry_ts_ms, exit_ms: tr.exit_ts_ms, entry_price: tr.first_price, exit_price: tr.exit_price, pnl: tr.net_pnl, adds: Math.max(0, tr.orders_filled - 1), idx: tr.idx })
    }
    return out
  }
  const lanes = new Map<string, TradeLane>()
  for (const p of ks.trades) {
    const k = tradeKey(p)
    const lane = lanes.get(k)
    if (!lane) {
      lanes.set(k, { entry_ms: p.entry_ts_ms, exit_ms: p.exit_ts_ms, entry_price: p.entry_price, exit_price: p.exit_price, pnl: p.pnl, adds: null, idx: null })
      continue
    }
    lane.pnl += p.pnl
    if (p.exit_ts_ms >= lane.exit_ms) {
      lane.exit_ms = p.exit_ts_ms
      lane.exit_price = p.exit_price
    }
  }
  return [...lanes.values()].map((l, i) => [l, i] as const).sort((a, b) => a[0].entry_ms - b[0].entry_ms || a[1] - b[1]).map(([l]) => l)
}

function channels(name: string): number[] {
  return themeVar(`${name}-rgb`)
    .split(',')
    .map((x) => Number(x.trim()) || 0)
}

/** Lane colour by how many grid adds a trade took: cyan for none, through lime, to heat. */
export function addsColor(n: number, m: number): string {
  const q = m > 0 ? Math.min(1, n / m) : 0
  const [a, b, k] = q <= 0.5 ? ['cyan', 'lime', q / 0.5] : ['lime', 'heat', (q - 0.5) / 0.5]
  const ca = channels(a as string)
  const cb = channels(b as string)
  const mix = [0, 1, 2].map((i) => Math.round((ca[i] ?? 0) + ((cb[i] ?? 0) - (ca[i] ?? 0)) * (k as number)))
  return `rgb(${mix[0]}, ${mix[1]}, ${mix[2]})`
}

export interface LaneEntry {
  from: number
  to: number | null
  tr: TradeLane
}
export interface LaneBar {
  time: number
  value: number
  color: string
}

/** The lane strip's bars and lookups over the loaded candles: the bar of a candle belongs to the
 * trade with the largest result entering on it. */
export function laneLayout(lanes: readonly TradeLane[], starts: Starts, barMs: number, limit: number): LaneLayout {
  return finish(laneLayoutWork(lanes, starts, barMs, limit))
}
export interface LaneLayout {
  entries: LaneEntry[]
  byBar: Map<number, LaneEntry>
  bars: LaneBar[]
  maxAdds: number
}
export function* laneLayoutWork(lanes: readonly TradeLane[], starts: Starts, barMs: number, limit: number): Work<LaneLayout> {
  const entries: LaneEntry[] = []
  const byBar = new Map<number, LaneEntry>()
  const bars: LaneBar[] = []
  let N = 1e-9
  let maxAdds = 0
  for (const l of lanes) {
    N = Math.max(N, Math.abs(l.pnl))
    maxAdds = Math.max(maxAdds, l.adds ?? 0)
  }
  if (!starts.length) return { entries, byBar, bars, maxAdds }
  const first = starts[0].start_ts_ms
  const end = starts[starts.length - 1].start_ts_ms + barMs
  let n = 0
  for (const l of lanes) {
    if (++n % CHUNK === 0) yield
    if (l.exit_ms < first || l.entry_ms > limit) continue
    const from = barStartAt(starts, Math.max(l.entry_ms, first))
    const e: LaneEntry = { from, to: l.exit_ms > end ? null : barStartAt(starts, l.exit_ms), tr: l }
    entries.push(e)
    if (l.entry_ms < first) continue
    const held = byBar.get(from)
    if (!held || Math.abs(l.pnl) > Math.abs(held.tr.pnl)) byBar.set(from, e)
  }
  const danger = themeVar('danger')
  // The bar of each colour is mixed once: a long run has only a few counts of adds.
  const mixed = new Map<number, string>()
  const top = Math.max(maxAdds, 1)
  yield
  // The candles in time order through a typed array: no pair made for each of them.
  const times = Float64Array.from(byBar.keys()).sort()
  for (const ms of times) {
    if (++n % CHUNK === 0) yield
    const e = byBar.get(ms) as LaneEntry
    const adds = e.tr.adds ?? 0
    let colour = e.tr.pnl < 0 ? danger : mixed.get(adds)
    if (colour === undefined) mixed.set(adds, (colour = addsColor(adds, top)))
    bars.push({ time: ms / 1000, value: LANE_MIN + (1 - LANE_MIN) * Math.sqrt(Math.abs(e.tr.pnl) / N), color: colour })
  }
  return { entries, byBar, bars, maxAdds }
}

/** The marker of the trade still open at the end, on the candle of its end. */
export function openTradeMarker(report: ReportPayload, starts: Starts) {
  const o = openTradeAtEnd(report)
  if (!o || !starts.length) return null
  return {
    time: barStartAt(starts, o.end_ts_ms) / 1000,
    position: 'aboveBar' as const,
    shape: 'circle' as const,
    color: themeVar(o.net >= 0 ? 'success' : 'danger'),
    text: t('report.journal.open_mark', { net: signedFixed(o.net) }),
  }
}
