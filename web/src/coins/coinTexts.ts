// What a coin row shows: state, exit, budget, leverage, size, grid, warm-up, alarms.
import { t } from '../i18n'
import { errorTextOr } from '../bridge'
import { formatNumber } from '../format/numbers'
import { symbolLabel } from '../format/symbols'
import { timeframeLabel } from '../format/timeframes'
import type { CoinStatusView, NotResumedCoin, WarmupView } from '../bridge/tradingRecords'

export const GRID_DOTS_MAX = 20

export type StateTone = 'pause' | 'pos' | 'wait'

const isKestravel = (coin: { config?: { strategy?: string } | null }) => coin.config?.strategy === 'kestravel'

export function coinStateTone(coin: CoinStatusView): StateTone {
  if (coin.state === 'paused' || coin.state === 'stopping') return 'pause'
  return coin.in_position ? 'pos' : 'wait'
}

export function coinStateText(coin: CoinStatusView): string {
  if (coin.state === 'paused') return t('tabs.state.paused')
  if (coin.state === 'stopping') return t('tabs.state.stopping')
  if (coin.in_position) return t('tabs.state.in_position')
  if (coin.awaiting_side) return t('tabs.state.awaiting_side', { side: t(coin.awaiting_side === 'long' ? 'tabs.side.long' : 'tabs.side.short') })
  return t('tabs.state.awaiting')
}

export function coinExitText(coin: CoinStatusView): string {
  if (!coin.in_position) return '—'
  if (isKestravel(coin)) {
    if (coin.stop_error) return t('tabs.exit.no_stop')
    if (coin.stop_price === null || coin.stop_price === undefined) return '—'
    const price = coin.stop_price.toFixed(4)
    return t(coin.stop_manual ? 'tabs.exit.stop_manual' : 'tabs.exit.stop', { price })
  }
  if (coin.tp_error) return t('tabs.exit.missing')
  if (coin.config?.exit_mode === 'trailing' && !coin.trail_armed && coin.tp_price === null) return t('tabs.exit.awaiting_arm')
  if (coin.tp_price === null || coin.tp_price === undefined) return '—'
  const price = coin.tp_price.toFixed(4)
  if (coin.trail_armed) return t('tabs.exit.trail', { price })
  if (coin.tp_manual) return t('tabs.exit.take_manual', { price })
  return price
}

export function coinBudgetText(coin: Pick<CoinStatusView, 'config' | 'reinvested'>, compact: boolean, quote: string): string {
  const margin = Number(coin.config?.margin ?? 0)
  if (!(margin > 0)) return ''
  const m = formatNumber(Math.round(margin))
  const reinvested = coin.reinvested ?? 0
  const r = reinvested >= 0.005 ? formatNumber(reinvested, { minimumFractionDigits: 2, maximumFractionDigits: 2 }) : null
  if (compact) return r ? `${m} +${r}` : m
  return `${r ? `${m} + ${r}` : m} ${quote}`
}

export function leverageText(leverage: unknown): string {
  const v = typeof leverage === 'number' ? leverage : 1
  return String(Number(v.toFixed(2)))
}

export function showLeverageMark(leverage: unknown, phone: boolean): boolean {
  return !phone || (typeof leverage === 'number' ? leverage : 1) !== 1
}

export function sizeText(qty: number | null | undefined): string {
  return qty === null || qty === undefined ? '—' : String(Number(qty.toPrecision(12)))
}

export function resultTone(v: number | null | undefined): '' | 'up' | 'down' {
  if (v === null || v === undefined || Math.abs(v) < 0.00005) return ''
  return v > 0 ? 'up' : 'down'
}

export type GridDot = 'on' | 'miss' | ''

function gridShown(coin: CoinStatusView): boolean {
  return !isKestravel(coin) && coin.in_position && (coin.grid_total ?? 0) > 0
}

export function gridDots(coin: CoinStatusView): GridDot[] | null {
  if (!gridShown(coin) || coin.grid_total > GRID_DOTS_MAX) return null
  return Array.from({ length: coin.grid_total }, (_, i) => (i < coin.grid_filled ? 'on' : i < coin.grid_filled + coin.grid_unplaced ? 'miss' : ''))
}

/** Fill percent of the bar that stands for a grid too long for dots. */
export function gridBar(coin: CoinStatusView): number | null {
  if (!gridShown(coin) || coin.grid_total <= GRID_DOTS_MAX) return null
  return Math.min(100, (coin.grid_filled / coin.grid_total) * 100)
}

export function gridText(coin: CoinStatusView): string {
  return isKestravel(coin) || !coin.in_position ? '—' : `${coin.grid_filled} / ${coin.grid_total}`
}

export function warmupChip(w: WarmupView): { text: string; hint: string } {
  const series = w.series ?? []
  const parts: string[] = []
  if (series.length > 0 && w.have < w.need) parts.push(t('tabs.chip.warmup_bars', { have: w.have, need: w.need }))
  let short = false
  for (const s of series) {
    if (s.seeding) {
      parts.push(t('tabs.chip.warmup_seeding', { tf: timeframeLabel(s.tf) }))
      short = true
    } else if (s.have < s.need) {
      parts.push(t('tabs.chip.warmup_series', { tf: timeframeLabel(s.tf), have: s.have, need: s.need }))
      short = true
    }
  }
  return {
    text: parts.length ? t('tabs.chip.warmup_parts', { parts: parts.join(' · ') }) : t('tabs.chip.warmup', { have: w.have, need: w.need }),
    hint: t(short ? 'tabs.chip.warmup_series_hint' : 'tabs.chip.warmup_hint'),
  }
}

export function adoptable(coin: CoinStatusView): boolean {
  return !coin.in_position && coin.entry_refusal?.code === 'position_exists'
}

export interface AlarmLine {
  text: string
  tone: 'danger' | 'warn'
}

const ENTRY_POSITION_CODES = ['position_exists', 'position_foreign', 'position_wrong_side']

/** The lines under the panel's content, in their fixed order. */
export function alarmLines(coins: CoinStatusView[], notResumed: NotResumedCoin[], panelError: string): AlarmLine[] {
  const out: AlarmLine[] = []
  for (const n of notResumed) {
    if (n.reason?.code === 'coin_resuming') continue
    out.push({
      tone: 'danger',
      text: t(n.retrying ? 'tabs.not_resumed_retrying' : 'tabs.not_resumed_waiting', {
        symbol: symbolLabel(n.symbol),
        reason: errorTextOr(n.reason, n.reason?.message),
      }),
    })
  }
  for (const c of coins) {
    if (!c.in_position && ENTRY_POSITION_CODES.includes(c.entry_refusal?.code ?? '')) {
      out.push({ tone: 'danger', text: errorTextOr(c.entry_refusal, c.entry_error) })
    }
  }
  const inPos = coins.filter((c) => c.in_position)
  const sym = (c: CoinStatusView) => symbolLabel(c.symbol)
  for (const c of inPos) if (c.stop_error) out.push({ tone: 'danger', text: t('tabs.no_stop', { symbol: sym(c), reason: errorTextOr(c.stop_refusal, c.stop_error) }) })
  for (const c of inPos) if (c.close_unconfirmed) out.push({ tone: 'warn', text: t('tabs.close_unconfirmed', { symbol: sym(c) }) })
  for (const c of inPos) {
    if (c.grid_unplaced > 0) out.push({ tone: 'warn', text: t('tabs.grid_unplaced', { symbol: sym(c), count: c.grid_unplaced, reason: errorTextOr(c.grid_refusal, '') }) })
  }
  for (const c of inPos) if (c.tp_error) out.push({ tone: 'danger', text: t('tabs.no_exit', { symbol: sym(c), reason: errorTextOr(c.tp_refusal, c.tp_error) }) })
  if (panelError) out.push({ tone: 'danger', text: panelError })
  return out
}
