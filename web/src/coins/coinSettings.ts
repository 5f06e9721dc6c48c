// A coin's configuration in words for the settings sheet, and the start-dialog preset made
// from a configuration (restart from the archive, edit of a running coin).
import { t } from '../i18n'
import type { CoinConfig, CoinStatusView } from '../bridge/tradingRecords'
import { FILTER_NAMES, timeframeLabel } from '../format/timeframes'
import { normalizeReinvestPct, filtersFromEntry } from './coinForm'
import { isAboveFilter, parseNumber, withLegacyAdx, type Filter } from './filterCatalogue'

type Obj = Record<string, unknown>
const isObj = (v: unknown): v is Obj => !!v && typeof v === 'object' && !Array.isArray(v)

export const PENDING_CONFIG_MIN_VERSION = '1.2.1'

/** The open settings sheet; pending and coin are null for an archived coin. */
export interface SettingsSheet {
  symbol: string
  config: CoinConfig
  pending: CoinConfig | null
  coin: CoinStatusView | null
}

export function presetFromConfig(config: Obj, symbol: string): Obj {
  const out: Obj = {}
  for (const [k, v] of Object.entries(config)) if (!['entry', 'kestravel', 'rsi_period', 'rsi_entry'].includes(k)) out[k] = v
  out.symbol = symbol
  out.strategy = config.strategy ?? 'zorvan'
  out.filters = filtersFromEntry(config.entry, { rsi_period: config.rsi_period, rsi_entry: config.rsi_entry })
  const ks = config.kestravel
  if (isObj(ks)) {
    out.ks_sma_period = ks.sma_period
    out.ks_band_pct = ks.band_pct
    out.ks_sides = ks.sides
    out.ks_stop_pct = ks.stop_pct
    out.ks_candles = ks.candle_type ?? 'japanese'
    out.ks_line_type = ks.line_type ?? 'sma'
    out.ks_first_entry = ks.first_entry ?? 'flip_only'
    out.ks_targets = Array.isArray(ks.targets) ? ks.targets.map((x) => ({ ...(x as Obj) })) : []
  }
  return out
}

export interface ConfigRow {
  label: string
  value: string
  chip?: string
}

// Plain decimal form, as typed: the sheet shows values, not locale-formatted amounts.
const n = (v: unknown) => String(parseNumber(v) ?? 0)

function filterValue(f: Filter, interval: string): string {
  switch (f.kind) {
    case 'rsi':
      return parseNumber(f.entry_below) === 100
        ? t('tabs.config.rsi_open', { period: n(f.period) })
        : t('tabs.config.rsi', { period: n(f.period), below: n(f.entry_below) })
    case 'macd':
      return t('tabs.config.macd', { fast: n(f.fast), slow: n(f.slow), signal: n(f.signal), hist: n(f.hist_below_pct) })
    case 'stoch':
      return t('tabs.config.stoch', { k: n(f.k_period), smooth: n(f.smooth), below: n(f.entry_below) })
    case 'sma':
      return t('tabs.config.sma', { period: n(f.period) })
    case 'roc':
      return t('tabs.config.roc', { period: n(f.period), below: n(f.entry_below) })
    case 'atr_pct':
      return t(isAboveFilter(f) ? 'tabs.config.atr_above' : 'tabs.config.atr', { period: n(f.period), below: n(f.entry_below) })
    case 'dump':
      return f.tf && f.tf !== interval
        ? t('tabs.config.dump_window', { pct: n(f.drop_pct), window: timeframeLabel(f.tf) })
        : t('tabs.config.dump', { pct: n(f.drop_pct) })
    case 'turtle':
      return t('tabs.config.turtle', { period: n(f.period), amp: n(f.inner_amp) })
    case 'adx':
      return t(isAboveFilter(f) ? 'tabs.config.adx_above' : 'tabs.config.adx', { period: n(f.period), threshold: n(f.threshold) })
    default:
      return ''
  }
}

export function configRows(config: Obj): ConfigRow[] {
  const row = (key: string, value: string, chip?: string): ConfigRow => (chip ? { label: t(`tabs.config.${key}`), value, chip } : { label: t(`tabs.config.${key}`), value })
  if (config.strategy === 'kestravel') {
    const rows = [row('strategy', 'VOKLA Kestravel')]
    const ks = config.kestravel
    if (isObj(ks)) {
      const targets = Array.isArray(ks.targets) ? (ks.targets as Obj[]) : []
      rows.push(
        row('line', t('tabs.config.line_value', { type: String(ks.line_type ?? 'sma').toUpperCase(), period: n(ks.sma_period) })),
        row('band', `±${n(ks.band_pct)}%`),
        row('sides', t(`tabs.config.sides_value.${ks.sides ?? 'both'}`)),
        row('stop', t('tabs.config.stop_value', { pct: n(ks.stop_pct) })),
        row(
          'targets',
          targets.length
            ? targets.map((x) => t('tabs.config.target_step', { price: n(x.price_pct), size: n(x.size_pct) })).join(', ')
            : t('tabs.config.targets_none'),
        ),
        row('candles', ks.candle_type === 'heikin_ashi' ? 'Heikin Ashi' : t('tabs.config.candles_plain')),
        row('buffer_logic', t(ks.first_entry === 'any_signal' ? 'tabs.config.buffer_any' : 'tabs.config.buffer_flip')),
      )
    }
    rows.push(row('exit', t('tabs.config.exit_kestravel')))
    return rows
  }
  const interval = String(config.interval ?? '')
  const rows = [
    row('reinvest', config.reinvest ? t('tabs.config.reinvest_on', { pct: normalizeReinvestPct(config.reinvest_pct) }) : t('tabs.config.reinvest_off')),
  ]
  const filters = withLegacyAdx(filtersFromEntry(config.entry, config), config)
  for (const f of filters) {
    const chip = f.tf && f.tf !== interval && f.kind !== 'dump' ? timeframeLabel(f.tf) : ''
    rows.push({ label: FILTER_NAMES[f.kind], value: filterValue(f, interval), ...(chip ? { chip } : {}) })
  }
  if (!filters.length) rows.push(row('entry', t('tabs.config.entry_none')))
  const arm = n(config.trail_activation_pct)
  const gap = n(config.trail_distance_pct)
  rows.push(
    row(
      'exit',
      config.exit_mode === 'trailing'
        ? arm === gap
          ? t('tabs.config.trail_even', { pct: arm })
          : t('tabs.config.trail', { arm, gap })
        : t('tabs.config.take_profit', { pct: n(config.tp_pct) }),
    ),
    row('exit_base', t(config.exit_base === 'breakeven' ? 'start.exit_base.breakeven' : 'start.exit_base.average')),
    row('orders', n(config.orders)),
    row('coverage', `${n(config.coverage_pct)}%`),
    row('multiplier', `${n(config.multiplier_pct)}%`),
    config.grid_shape === 'power' ? row('power', n(config.power_coef)) : row('offset', n(config.log_coef)),
  )
  return rows
}
