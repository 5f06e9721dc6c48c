// Texts of the result filters: field labels, chip texts and idle reasons.
import { t } from '../i18n'
import { formatNumber } from '../format/numbers'
import { FILTER_NAMES, TIMEFRAMES, timeframeLabel } from '../format/timeframes'
import { TIMEFRAME_MINUTES } from '../coins/filterCatalogue'
import { filterDisplayNames } from './jobTexts'
import { fieldInfo, findInstance, parseEntryField, type ResultRange, type ResultsContext } from './resultFilters'

const PARAM_SHORT: Record<string, string[]> = {
  rsi: ['period', 'below'],
  macd: ['fast', 'slow', 'signal', 'hist'],
  stoch: ['k', 'smooth', 'below'],
  sma: ['period'],
  roc: ['period', 'below'],
  atr_pct: ['period', 'below'],
  dump: ['drop'],
  turtle: ['period', 'amp'],
  adx: ['period', 'below'],
}

const PLAIN: Record<string, () => string> = {
  rsi_period: () => t('sweep.results.filters.field.period', { name: 'RSI' }),
  sma_period: () => t('sweep.results.filters.field.period', { name: 'SMA' }),
  roc_period: () => t('sweep.results.filters.field.period', { name: 'RoC' }),
  atr_pct_period: () => t('sweep.results.filters.field.period', { name: 'ATR%' }),
  rsi_entry: () => t('sweep.results.filters.field.below', { name: 'RSI' }),
  stoch_entry: () => t('sweep.results.filters.field.below', { name: '%K' }),
  roc_entry: () => t('sweep.results.filters.field.below', { name: 'RoC' }),
  atr_pct_entry: () => t('sweep.results.filters.field.below', { name: 'ATR%' }),
  dump_pct: () => 'DUMP',
}
const COL: Record<string, string> = {
  macd_fast: 'macd_fast',
  macd_slow: 'macd_slow',
  macd_signal: 'macd_signal',
  macd_hist_pct: 'macd_hist',
  stoch_k: 'stoch_k',
  stoch_smooth: 'stoch_smooth',
  tp_pct: 'tp',
  trail_activation_pct: 'trail_arm',
  trail_distance_pct: 'trail_gap',
  orders: 'orders',
  coverage_pct: 'coverage',
  multiplier_pct: 'multiplier',
  total_return_pct: 'total_return',
  per_month: 'per_month',
  closed_trades: 'trades',
  win_rate_pct: 'win_rate',
  profit_factor: 'profit_factor',
  max_drawdown_pct: 'drawdown',
  max_trade_days: 'max_trade',
  min_liq_dist_pct: 'liq_dist',
  oos_return_pct: 'oos',
  recovery_factor: 'recovery',
}

export function fieldLabel(id: string, c: ResultsContext): { text: string; composed: boolean } {
  const parsed = parseEntryField(id)
  if (parsed) {
    const found = findInstance(c, parsed.kind, parsed.nth)
    const param = (() => {
      if (parsed.p === null) return t(parsed.kind === 'dump' ? 'sweep.results.filters.param.window' : 'sweep.results.filters.param.tf')
      let short = PARAM_SHORT[parsed.kind][parsed.p - 1]
      if (short === 'below' && found?.instance.above) short = 'above'
      return t(`sweep.results.filters.param.${short}`)
    })()
    if (c.entry.perInstance && found) {
      const names = filterDisplayNames(c.entry.instances, c.interval)
      return { text: t('sweep.results.filters.field.of', { name: names[found.n - 1].name, param }), composed: true }
    }
    if (parsed.p !== null && parsed.nth === 1 && !id.includes('#')) return { text: plainLabel(parsed.base), composed: false }
    const name = parsed.nth > 1 ? t('entry.nth', { name: FILTER_NAMES[parsed.kind], n: parsed.nth }) : FILTER_NAMES[parsed.kind]
    return { text: `${name} ${param}`, composed: true }
  }
  return { text: plainLabel(id), composed: false }
}

function plainLabel(id: string): string {
  if (PLAIN[id]) return PLAIN[id]()
  if (COL[id]) return t(`sweep.results.col.${COL[id]}`)
  if (id === 'log_coef') return t('sweep.shape.offset')
  if (id === 'power_coef') return t('sweep.shape.power')
  if (id === 'open_trade_days' || id === 'open_trade_pnl_pct') return t(`sweep.results.filters.label.${id}`)
  return id
}

export function idleText(reason: string | null): string {
  return reason ? t(`sweep.results.filters.idle.${reason}`) : ''
}

export function timeframeValueText(ms: number, interval: string): string {
  if (ms === 0) return t('entry.coin_tf_option', { tf: timeframeLabel(interval) })
  const tf = TIMEFRAMES.find((id) => TIMEFRAME_MINUTES[id] * 60_000 === ms)
  return tf ? timeframeLabel(tf) : String(ms)
}

function valueNumber(v: number): string {
  return formatNumber(v, { maximumFractionDigits: 6 })
}

export function chipText(r: ResultRange, c: ResultsContext): string {
  const info = fieldInfo(r.field)
  const { text, composed } = fieldLabel(r.field, c)
  const join = (v: string) => (composed ? `${text} ${v}` : `${text}: ${v}`)
  if (info?.timeframe && r.min !== null && r.min === r.max) return join(timeframeValueText(r.min, c.interval))
  const unit = (v: number) => (info?.unit === '%' ? `${valueNumber(v)}%` : info?.unit === 'days' ? t('units.days_short', { n: valueNumber(v) }) : valueNumber(v))
  if (r.min !== null && r.max !== null) return join(t('sweep.results.filters.range.both', { from: valueNumber(r.min), to: unit(r.max) }))
  if (r.min !== null) return join(t('sweep.results.filters.range.from', { v: unit(r.min) }))
  return join(t('sweep.results.filters.range.to', { v: unit(r.max as number) }))
}

/** A typed end: a number stays one; a text is read with its first comma as a point. */
export function editorValue(v: number | string): number | null {
  if (typeof v === 'number') return Number.isFinite(v) ? v : null
  const s = v.trim().replace(',', '.')
  if (s === '') return null
  const n = Number(s)
  return Number.isFinite(n) ? n : null
}
