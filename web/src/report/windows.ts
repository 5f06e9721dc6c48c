import { t } from '../i18n'
import { toNumber } from '../coins/filterCatalogue'
import { coinFormRangeProblem, filterListProblem, missingFilterFields, rangeProblemText } from '../coins/formChecks'
import { KESTRAVEL_MAX_LEVERAGE, KESTRAVEL_MAX_TARGETS, type CoinForm, type KestravelForm } from '../coins/coinForm'
import type { ReportPayload, SweepRowMetrics } from './payload'

// The report's date windows and constants are the analysis screens' shared ones; what is
// added here are the report form's checks and a typed reading of a payload's metrics.
import { reportMetrics as metricsOf } from '../sweep/dateWindows'

export {
  DAY_MS,
  CANDLE_CHUNK_BARS,
  WHOLE_WINDOW_MAX_BARS,
  FOCUS_MAX_BARS,
  HEIKIN_ASHI_WARMUP_BARS,
  MINUTE_DISPLAY_MIN_VERSION,
  NEW_REPORT_DAYS,
  REPORT_POLL_MS,
  INTERVAL_MS,
  isoDay,
  todayIso,
  daysAgoIso,
  parseIsoDay,
  shiftIsoDay,
  daysBetween,
  spanDays,
  dayWindow,
  windowDays,
  windowProblem,
  restoreWindow,
  floorToStep,
  reportRange,
  mergeCandles,
  displayIntervals,
  type DateWindow,
  type CandleSpan,
  type CandlePage,
} from '../sweep/dateWindows'

export function reportMetrics(report: ReportPayload): SweepRowMetrics {
  return metricsOf(report as never) as SweepRowMetrics
}

export function mainFormFields(form: CoinForm): Array<[string, string]> {
  const out: Array<[string, string]> = [
    ['margin', 'start.field.margin'],
    ['leverage', 'start.field.leverage'],
    ['orders', 'start.field.orders'],
    ['coverage_pct', 'start.field.coverage'],
    ['multiplier_pct', 'start.field.multiplier'],
  ]
  out.push(form.grid_shape === 'power' ? ['power_coef', 'start.field.power'] : ['log_coef', 'start.field.offset'])
  if (form.exit_mode === 'fixed') out.push(['tp_pct', 'start.field.tp'])
  else out.push(['trail_activation_pct', 'start.field.trail_arm'], ['trail_distance_pct', 'start.field.trail_gap'])
  return out.map(([key, label]) => [key, t(label)])
}

export function mainMissingFields(form: CoinForm, interval: string): string[] {
  const labels = mainFormFields(form)
    .filter(([key]) => toNumber(form[key]) === null)
    .map(([, label]) => label)
  return labels.concat(missingFilterFields(form.filters ?? [], interval))
}

export function kestravelMissingFields(form: KestravelForm): string[] {
  const out: string[] = []
  const fields: Array<[keyof KestravelForm, string]> = [
    ['margin', 'start.field.margin'],
    ['leverage', 'start.field.leverage'],
    ['ks_sma_period', 'start.field.period'],
    ['ks_band_pct', 'start.field.band'],
    ['ks_stop_pct', 'start.field.stop'],
  ]
  for (const [key, label] of fields) if (toNumber(form[key]) === null) out.push(t(label))
  ;(form.ks_targets ?? []).forEach((tg, i) => {
    if (toNumber(tg.price_pct) === null || toNumber(tg.size_pct) === null) out.push(t('start.target_no', { no: i + 1 }))
  })
  return out
}

export function kestravelFormProblem(form: KestravelForm): string {
  const n = (v: unknown) => toNumber(v) ?? 0
  const lev = n(form.leverage)
  if (lev < 1 || lev > KESTRAVEL_MAX_LEVERAGE) return t('ks.bad.leverage', { max: KESTRAVEL_MAX_LEVERAGE })
  if (n(form.ks_sma_period) < 2) return t('ks.sweep.bad.period_min')
  if (n(form.ks_band_pct) < 0) return t('ks.sweep.bad.band')
  if (n(form.ks_stop_pct) < 0) return t('ks.bad.stop_negative')
  const targets = form.ks_targets ?? []
  if (targets.length > KESTRAVEL_MAX_TARGETS) return t('ks.bad.too_many_targets', { max: KESTRAVEL_MAX_TARGETS })
  let prev = 0
  let sum = 0
  for (let i = 0; i < targets.length; i++) {
    const price = n(targets[i].price_pct)
    const size = n(targets[i].size_pct)
    if (price <= 0 || size <= 0) return t('ks.bad.target_zero', { no: i + 1 })
    if (price <= prev) return t('ks.bad.target_order', { no: i + 1 })
    prev = price
    sum += size
  }
  if (sum > 100.0001) return t('ks.bad.targets_over', { total: sum.toFixed(0) })
  return ''
}

export function mainFormProblem(form: CoinForm, interval: string): string {
  const range = coinFormRangeProblem(form, toNumber)
  if (range) return rangeProblemText(range, interval)
  return filterListProblem(form.filters ?? [], interval)
}
