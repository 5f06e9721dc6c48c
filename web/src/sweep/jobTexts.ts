// What a job card and the job settings dialog show, read from the job and its stored request.
import { t, tPlural } from '../i18n'
import { errorTextOr, stageText } from '../bridge'
import { formatDate, formatDateTime, formatNumber } from '../format/numbers'
import { symbolLabel } from '../format/symbols'
import { FILTER_NAMES, timeframeLabel, type FilterKind } from '../format/timeframes'
import { FILTER_CATALOGUE, lastParamKey } from '../coins/filterCatalogue'
import { clampReinvest, filterAxesFromSaved } from '../coins/coinForm'
import { filterTitle } from '../coins/formChecks'
import { DAY_MS } from './dateWindows'
import { QUOTE_ASSET } from './money'
import type { JobView } from './records'

type Obj = Record<string, unknown>
const isObj = (v: unknown): v is Obj => !!v && typeof v === 'object' && !Array.isArray(v)

export function parseParams(job: Pick<JobView, 'params_json'>): Obj | null {
  try {
    const v = JSON.parse(job.params_json)
    return isObj(v) ? v : null
  } catch {
    return null
  }
}

export interface NamedFilter {
  kind: FilterKind
  tfs: Array<string | null>
}

/** Display names of a filter list: the kind with its own timeframe, numbered when a name repeats. */
export function filterDisplayNames(filters: NamedFilter[], interval: string): Array<{ name: string; suffix: string }> {
  const own = (f: NamedFilter) => f.tfs.filter((tf): tf is string => tf !== null && tf !== interval)
  const base = filters.map((f) => {
    const tfs = own(f)
    return tfs.length === 1 && f.tfs.length === 1 ? filterTitle({ kind: f.kind, tf: tfs[0] }, interval) : FILTER_NAMES[f.kind]
  })
  const seen = new Map<string, number>()
  return filters.map((f, i) => {
    const n = (seen.get(base[i]) ?? 0) + 1
    seen.set(base[i], n)
    const repeats = base.filter((b) => b === base[i]).length > 1
    const name = repeats && n > 1 ? t('entry.nth', { name: base[i], n }) : base[i]
    return { name, suffix: own(f).map(timeframeLabel).join(', ') }
  })
}

export function jobName(job: JobView, params: Obj | null): string {
  if (!params) return t('sweep.job_no', { id: job.id })
  return symbolLabel(String(params.symbol ?? ''))
}

export function periodDays(job: JobView, params: Obj | null): number | null {
  const from = job.from_ms ?? (typeof params?.from_ms === 'number' ? params.from_ms : null)
  const to = job.to_ms ?? (typeof params?.to_ms === 'number' ? params.to_ms : null)
  if (!from || !to || to <= from) return null
  return Math.round((to - from) / DAY_MS)
}

export function jobRest(job: JobView, params: Obj | null): string {
  if (!params) return ''
  const tf = timeframeLabel(String(params.interval ?? ''))
  const days = periodDays(job, params)
  return days === null ? tf : `${tf} · ${t('units.days_compact', { n: days })}`
}

export function createdText(job: JobView): string {
  return formatDateTime(job.created_ms, { day: '2-digit', month: '2-digit', hour: '2-digit', minute: '2-digit' })
}

const CHIP_CLASS: Record<string, string> = {
  queued: 'queue',
  running: 'run',
  done: 'done',
  failed: 'fail',
  cancelled: 'stop',
  interrupted: 'cut',
}

export function statusChip(job: Pick<JobView, 'status' | 'progress'>): { cls: string; text: string } {
  const cls = CHIP_CLASS[job.status] ?? 'queue'
  if (!(job.status in CHIP_CLASS)) return { cls, text: job.status }
  return { cls, text: t(`sweep.status.${job.status}`, { pct: Math.round(job.progress ?? 0) }) }
}

export function canOpenResults(job: JobView): boolean {
  if (job.status === 'done') return true
  return job.status === 'running' && job.kind === 'sweep' && typeof job.stage_params?.insample_to_ms === 'number'
}

export function canRestart(job: JobView): boolean {
  return job.status === 'interrupted' || job.status === 'cancelled'
}

export function isActive(job: JobView): boolean {
  return job.status === 'queued' || job.status === 'running'
}

const pct = (v: number) => `${v >= 0 ? '+' : ''}${v.toFixed(1)}%`

export type Detail =
  | { kind: 'error'; text: string }
  | { kind: 'progress'; width: number; stage: string }
  | { kind: 'summary'; combos: string; best: string; bestUp: boolean; oos: string }
  | { kind: 'none' }

export function jobDetail(job: JobView): Detail {
  if (job.error) return { kind: 'error', text: errorTextOr(job.refusal, job.error) }
  if (job.status === 'running') {
    const stage = job.stage || job.stage_code ? stageText(job.stage_code, job.stage_params as Obj, job.stage) : ''
    return { kind: 'progress', width: Math.max(0, Math.min(100, job.progress ?? 0)), stage }
  }
  if (job.status === 'done' && (job.rows !== null || job.best_return_pct !== null)) {
    let combos = ''
    if (job.rows !== null) {
      const d = (ms: number) => formatDate(ms, { day: '2-digit', month: '2-digit', year: '2-digit' })
      const over = job.from_ms !== null && job.to_ms !== null ? t('sweep.over_period', { from: d(job.from_ms), to: d(job.to_ms) }) : ''
      combos = tPlural('sweep.combos', job.rows, { n: formatNumber(job.rows), over })
    }
    const best = job.best_return_pct !== null ? pct(job.best_return_pct) : ''
    const oos = job.best_oos_return_pct !== null ? pct(job.best_oos_return_pct) : ''
    return { kind: 'summary', combos, best, bestUp: (job.best_return_pct ?? 0) >= 0, oos }
  }
  return { kind: 'none' }
}

const SETTINGS_LABELS: Record<FilterKind, Record<string, string>> = {
  rsi: { period: 'rsi_period', entry_below: 'rsi_below' },
  macd: { fast: 'macd_fast', slow: 'macd_slow', signal: 'macd_signal', hist_below_pct: 'macd_hist' },
  stoch: { k_period: 'stoch_period', smooth: 'stoch_smooth', entry_below: 'stoch_below' },
  sma: { period: 'sma_period' },
  roc: { period: 'roc_period', entry_below: 'roc_below' },
  atr_pct: { period: 'atr_period', entry_below: 'atr_below' },
  dump: { drop_pct: 'dump' },
  turtle: { period: 'turtle_period', inner_amp: 'turtle_amp' },
  adx: { period: 'adx_entry_period', threshold: 'adx_below' },
}
const ABOVE_LABELS: Partial<Record<FilterKind, string>> = { atr_pct: 'atr_above', adx: 'adx_above' }

export function axisText(v: unknown): string {
  if (!isObj(v)) return '—'
  if (v.min === v.max) return String(v.min)
  return t('sweep.axis_range', { min: String(v.min), max: String(v.max), step: String(v.step) })
}

const pos = (v: unknown) => typeof v === 'number' && v > 0

/** The rows of a main-strategy job's settings dialog, or null when they cannot be built. */
export function settingsRows(job: JobView): Array<[string, string]> | null {
  const params = parseParams(job)
  if (!params) return null
  try {
    const axes = isObj(params.axes) ? params.axes : {}
    const interval = String(params.interval ?? '')
    const rows: Array<[string, string]> = []
    if (axes.entry !== undefined) {
      const cards = filterAxesFromSaved(axes.entry)
      if (cards.length === 0) rows.push([t('sweep.field.entry'), t('sweep.entry_none')])
      const names = filterDisplayNames(cards, interval)
      cards.forEach((card, i) => {
        for (const p of FILTER_CATALOGUE[card.kind]) {
          const name = card.above && p.key === lastParamKey(card.kind) ? ABOVE_LABELS[card.kind]! : SETTINGS_LABELS[card.kind][p.key]
          const field = t(`sweep.field.${name}`)
          const label = names[i].suffix ? t('entry.field_of', { field, tf: names[i].suffix }) : field
          rows.push([label, axisText(card.axes[p.key])])
        }
      })
    } else {
      rows.push([t('sweep.field.rsi_period'), axisText(axes.rsi_period)])
      rows.push([t('sweep.field.rsi_below'), axisText(axes.rsi_entry)])
    }
    const trailing = axes.exit_mode === 'trailing'
    const linked = axes.trail_linked === true
    rows.push([t('sweep.field.exit'), trailing ? t(linked ? 'sweep.exit_trail_linked' : 'sweep.exit_trail_split') : t('sweep.exit_take')])
    rows.push([t('tabs.config.exit_base'), t(axes.exit_base === 'breakeven' ? 'start.exit_base.breakeven' : 'start.exit_base.average')])
    if (trailing && linked) rows.push([t('sweep.field.trail'), axisText(axes.trail_activation_pct)])
    else if (trailing) {
      rows.push([t('sweep.field.trail_arm'), axisText(axes.trail_activation_pct)])
      rows.push([t('sweep.field.trail_gap'), axisText(axes.trail_distance_pct)])
    } else rows.push([t('sweep.field.tp'), axisText(axes.tp_pct)])
    rows.push([t('sweep.field.orders'), axisText(axes.orders)])
    rows.push([t('sweep.field.coverage'), axisText(axes.coverage_pct)])
    rows.push([t('sweep.field.multiplier'), axisText(axes.multiplier_pct)])
    if (axes.grid_shape === 'power') rows.push([t('sweep.field.power'), axisText(axes.power_coef)])
    else rows.push([t('sweep.field.offset'), axisText(axes.log_coef)])
    if (pos(params.adx_period) && pos(params.adx_threshold)) {
      rows.push([t('sweep.field.adx'), t('sweep.adx_value', { period: params.adx_period, below: params.adx_threshold })])
    }
    rows.push([t('sweep.field.account'), `${formatNumber(params.margin)} ${QUOTE_ASSET} · ×${params.leverage}`])
    rows.push([t('sweep.form.reinvest'), params.reinvest ? `${clampReinvest(params.reinvest_pct)}%` : t('sweep.off')])
    rows.push([t('sweep.field.min_gap'), pos(params.min_gap_pct) ? t('sweep.min_gap_value', { pct: params.min_gap_pct }) : t('sweep.off')])
    rows.push([t('sweep.field.holdout'), pos(params.oos_pct) ? `${params.oos_pct}%` : t('sweep.off')])
    if (pos(params.min_trade_days)) rows.push([t('sweep.field.max_trade'), t('units.days_short', { n: params.min_trade_days })])
    return rows
  } catch {
    return null
  }
}
