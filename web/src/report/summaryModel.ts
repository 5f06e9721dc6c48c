// The figures of a report's summary block as plain records, so the block itself only lays
// them out and the rules behind every tone and picture can be checked without a page.
import { t, tPlural } from '../i18n'
import { marketOf } from '../format/symbols'
import { formatCount } from '../format/numbers'
import { DAY_MS, reportMetrics } from './windows'
import { lotRulesText } from './money'
import { durationText, fixedOrDash, openTradeAtEnd, ratioText, signedFixed, utcDate } from './tradeModel'
import type { ReportPayload } from './payload'

export type Tone = 'good' | 'bad' | 'warn' | 'neutral' | 'dim'
export const SEGMENT_MAX_ORDERS = 12

export interface SummaryCell {
  key: string
  main: boolean
  label: string
  info: string
  value: string
  unit?: string
  tone: Tone
  sub?: string
}

export type RowViz =
  | { kind: 'none' }
  | { kind: 'bar'; pct: number; fill?: 'danger' | 'accent' }
  | { kind: 'zone'; pct: number }
  | { kind: 'mark'; pct: number }
  | { kind: 'segs'; filled: number; total: number }
  | { kind: 'split'; share: number; pair: 'win' | 'side' }
  | { kind: 'sides'; rows: number[] }
  | { kind: 'state'; text: string }

export interface RowPart {
  text: string
  tone?: Tone
  word?: string
}

export interface SummaryRow {
  key: string
  label: string
  info: string
  parts: RowPart[]
  sep: 'slash' | 'dot'
  tone: Tone
  sub?: string
  off?: boolean
  viz: RowViz
}

export interface SummaryGroup {
  id: 'risk' | 'trades' | 'exec'
  name: string
  info: string
  rows: SummaryRow[]
}

export interface SummaryModel {
  cells: SummaryCell[]
  groups: SummaryGroup[]
  truncated: string
}

const NONE: RowViz = { kind: 'none' }
export const clampPct = (v: number) => Math.min(100, Math.max(0, v))
export const signTone = (v: number): Tone => (v > 0 ? 'good' : v < 0 ? 'bad' : 'neutral')

/** Lengths of the bars of a "sides" picture: a percent of its half, at least 3 when not 0. */
export function scaleSides(rows: number[]): number[] {
  const m = Math.max(0, ...rows.map((v) => Math.abs(v)))
  if (m === 0) return rows.map(() => 0)
  return rows.map((v) => (v === 0 ? 0 : Math.sign(v) * Math.max(3, (Math.abs(v) / m) * 100)))
}

function offRow(key: string, label: string, info: string): SummaryRow {
  return { key, label: t(label), info: t(info), parts: [{ text: '\u2014' }], sep: 'dot', tone: 'neutral', off: true, viz: NONE }
}
const one = (text: string): RowPart[] => [{ text }]
const pairPart = (v: number | null | undefined): RowPart =>
  v === null || v === undefined ? { text: '\u2014', tone: 'dim' } : { text: signedFixed(v), tone: signTone(v) }

export function summaryModel(report: ReportPayload, quote: string): SummaryModel {
  const m = reportMetrics(report)
  const s = report.summary
  const ks = report.kestravel ?? null
  const spot = marketOf(report.symbol) === 'spot'
  const open = openTradeAtEnd(report)
  const start = m.final_equity - m.net_profit

  const cells: SummaryCell[] = [
    { key: 'return', main: true, label: t('report.sum.return'), info: t('report.sum.info.return'), value: `${signedFixed(m.total_return_pct)}%`, tone: signTone(m.total_return_pct) },
    {
      key: 'month',
      main: true,
      label: t('report.sum.per_month'),
      info: m.liquidated ? `${t('report.sum.info.per_month')}\n${t('report.sum.info.per_month_liq')}` : t('report.sum.info.per_month'),
      value: m.liquidated || s.return_pct_per_month === null ? '\u2014' : `\u2248${signedFixed(s.return_pct_per_month)}%`,
      tone: m.liquidated ? 'dim' : signTone(s.return_pct_per_month ?? 0),
    },
    { key: 'pnl', main: false, label: t('report.sum.pnl'), info: t('report.sum.info.pnl'), value: signedFixed(m.net_profit), unit: quote, tone: signTone(m.net_profit) },
    {
      key: 'equity',
      main: false,
      label: t('report.sum.equity'),
      info: open ? `${t('report.sum.info.equity')}\n${t('report.sum.info.equity_open')}` : t('report.sum.info.equity'),
      value: fixedOrDash(m.final_equity),
      unit: quote,
      tone: m.final_equity >= start ? 'good' : 'bad',
      sub: [t('report.sum.equity_start', { amount: fixedOrDash(start) }), open ? t('report.sum.equity_open', { net: signedFixed(open.net), quote }) : '']
        .filter(Boolean)
        .join(' · '),
    },
  ]

  const risk: SummaryRow[] = [
    {
      key: 'drawdown',
      label: t('report.sum.drawdown'),
      info: t(ks ? 'report.sum.info.drawdown_ks' : 'report.sum.info.drawdown_grid'),
      parts: one(`${fixedOrDash(m.max_drawdown_pct)}%`),
      sep: 'dot',
      tone: 'warn',
      viz: { kind: 'bar', pct: m.max_drawdown_pct ?? 0 },
    },
  ]
  if (spot) risk.push(offRow('liq', 'report.sum.liq_dist', 'report.sum.spot_na'))
  else if (s.mmr && m.liquidated) {
    risk.push({
      key: 'liq',
      label: t('report.sum.liquidation'),
      info: t('report.sum.info.liquidation'),
      parts: one(utcDate(m.liq_ts_ms)),
      sep: 'dot',
      tone: 'bad',
      sub: t('report.sum.liq_price', { price: fixedOrDash(m.liq_price, 4) }),
      viz: { kind: 'bar', pct: 100, fill: 'danger' },
    })
  } else if (s.mmr) {
    const d = m.min_liq_dist_pct ?? null
    const rate = ((s.mmr.tiers?.[0]?.rate ?? 0) + (s.mmr.close_fee ?? 0)) * 100
    risk.push({
      key: 'liq',
      label: t('report.sum.liq_dist'),
      info: t('report.sum.info.liq_dist'),
      parts: one(d === null ? '\u2014' : `${fixedOrDash(d, 1)}%`),
      sep: 'dot',
      tone: d === null ? 'neutral' : d < 10 ? 'bad' : d < 25 ? 'warn' : 'good',
      sub: s.mmr_fallback ? t('report.sum.mmr_fallback') : t('report.sum.liq_rate', { rate: fixedOrDash(rate, 2) }),
      viz: d === null ? NONE : { kind: 'zone', pct: d },
    })
  }
  if (!ks) {
    const f = s.peak_orders_filled
    risk.push({
      key: 'peak',
      label: t('report.sum.peak_load'),
      info: t('report.sum.info.peak_load'),
      parts: one(s.peak_load_pct === null ? '\u2014' : `${fixedOrDash(s.peak_load_pct, 1)}%`),
      sep: 'dot',
      tone: 'warn',
      sub: f === null ? undefined : tPlural('report.sum.peak_orders', s.orders, { filled: formatCount(f), orders: formatCount(s.orders) }),
      viz:
        f !== null && s.orders >= 1 && s.orders <= SEGMENT_MAX_ORDERS
          ? { kind: 'segs', filled: f, total: s.orders }
          : s.peak_load_pct === null
            ? NONE
            : { kind: 'bar', pct: s.peak_load_pct },
    })
  }
  risk.push({
    key: 'recovery',
    label: t('report.sum.recovery'),
    info: t('report.sum.info.recovery'),
    parts: one(ratioText(m.recovery_factor)),
    sep: 'dot',
    tone: m.recovery_factor >= 1.5 ? 'good' : 'neutral',
    viz: { kind: 'mark', pct: (m.recovery_factor / 3) * 100 },
  })

  const closed = m.closed_trades > 0
  const trades: SummaryRow[] = [
    {
      key: 'trades',
      label: t('report.sum.trades'),
      info: ks ? `${t('report.sum.info.trades')}\n${t('report.sum.info.trades_ks')}` : t('report.sum.info.trades'),
      parts: one(formatCount(m.closed_trades)),
      sep: 'dot',
      tone: 'neutral',
      sub: open ? t('report.sum.trades_open') : undefined,
      viz: NONE,
    },
    {
      key: 'win',
      label: t('report.sum.win_rate'),
      info: t('report.sum.info.win_rate'),
      parts: one(`${fixedOrDash(m.win_rate_pct)}%`),
      sep: 'dot',
      tone: 'neutral',
      viz: closed ? { kind: 'split', share: m.win_rate_pct, pair: 'win' } : NONE,
    },
    {
      key: 'pf',
      label: t('report.sum.profit_factor'),
      info: t('report.sum.info.profit_factor'),
      parts: one(ks && m.gross_loss === 0 && m.gross_profit > 0 ? t('report.journal.no_losses') : ratioText(m.profit_factor)),
      sep: 'dot',
      tone: closed ? (m.gross_profit >= m.gross_loss ? 'good' : 'bad') : 'neutral',
      sub: closed ? `${signedFixed(m.gross_profit)} / ${signedFixed(-m.gross_loss)}` : undefined,
      viz: closed ? { kind: 'sides', rows: [-m.gross_loss, m.gross_profit] } : NONE,
    },
    {
      key: 'avg',
      label: t('report.sum.avg_win_loss'),
      info: t('report.sum.info.avg_win_loss'),
      parts: [pairPart(s.avg_win), pairPart(s.avg_loss)],
      sep: 'slash',
      tone: 'neutral',
      viz: closed ? { kind: 'sides', rows: [s.avg_loss ?? 0, s.avg_win ?? 0] } : NONE,
    },
    {
      key: 'best',
      label: t('report.sum.best_worst'),
      info: t('report.sum.info.best_worst'),
      parts: [pairPart(s.best_trade), pairPart(s.worst_trade)],
      sep: 'slash',
      tone: 'neutral',
      viz: closed ? { kind: 'sides', rows: [s.worst_trade ?? 0, s.best_trade ?? 0] } : NONE,
    },
  ]
  const maxDays = m.max_trade_days
  trades.push({
    key: 'time',
    label: t('report.sum.avg_time'),
    info: t('report.sum.info.avg_time'),
    parts: one(durationText(s.avg_trade_ms)),
    sep: 'dot',
    tone: 'neutral',
    sub: closed && maxDays !== undefined && maxDays !== null ? t('report.sum.longest', { duration: t('units.days_abbr', { n: fixedOrDash(maxDays, 1) }) }) : undefined,
    viz:
      closed && s.avg_trade_ms !== null && typeof maxDays === 'number' && maxDays !== 0
        ? { kind: 'bar', pct: (s.avg_trade_ms / (maxDays * DAY_MS)) * 100, fill: 'accent' }
        : NONE,
  })
  if (ks) {
    const L = ks.entries.filter((e) => e.side === 'long').length
    const S = ks.entries.filter((e) => e.side === 'short').length
    trades.push({
      key: 'sides',
      label: t('report.sum.long_short'),
      info: t('report.sum.info.long_short'),
      parts: [
        { text: formatCount(L), word: t('venue.long') },
        { text: formatCount(S), word: t('venue.short') },
      ],
      sep: 'dot',
      tone: 'neutral',
      sub: t('report.sum.stopped', { n: formatCount(ks.trades.filter((x) => x.reason === 'stop').length) }),
      viz: L + S > 0 ? { kind: 'split', share: (L / (L + S)) * 100, pair: 'side' } : NONE,
    })
  }

  const exec: SummaryRow[] = []
  if (spot) exec.push(offRow('margin', 'report.sum.margin', 'report.sum.spot_na'))
  else if (s.mmr) {
    const k = m.margin_skips ?? 0
    const c = ks ? 0 : (m.grid_cut ?? 0)
    const parts: RowPart[] = [{ text: formatCount(k), word: t('report.sum.skipped') }]
    if (!ks) parts.push({ text: formatCount(c), word: t('report.sum.cut') })
    exec.push({
      key: 'margin',
      label: t('report.sum.margin'),
      info: t(ks ? 'report.sum.info.margin_ks' : 'report.sum.info.margin'),
      parts,
      sep: 'dot',
      tone: k + c > 0 ? 'warn' : 'good',
      viz: { kind: 'state', text: t(k + c > 0 ? 'report.sum.margin_short' : 'report.sum.margin_ok') },
    })
  }
  if (!s.lot) exec.push(offRow('lot', 'report.sum.lot', s.lot_fallback ? 'report.sum.lot_fallback' : 'report.sum.lot_none'))
  else {
    const k = m.lot_skips ?? 0
    const c = (ks ? m.targets_cut : m.lot_cut) ?? 0
    exec.push({
      key: 'lot',
      label: t('report.sum.lot'),
      info: t(ks ? 'report.sum.info.lot_ks' : 'report.sum.info.lot'),
      parts: [
        { text: formatCount(k), word: t('report.sum.skipped') },
        { text: formatCount(c), word: t(ks ? 'report.sum.targets_cut' : 'report.sum.cut') },
      ],
      sep: 'dot',
      tone: k + c > 0 ? 'warn' : 'good',
      sub: lotRulesText(t, s.lot, quote),
      viz: { kind: 'state', text: t(k + c > 0 ? 'report.sum.lot_refused' : 'report.sum.lot_ok') },
    })
  }

  const group = (id: SummaryGroup['id'], rows: SummaryRow[]): SummaryGroup => ({
    id,
    name: t(`report.sum.group.${id}`),
    info: t(`report.sum.group.${id}_info`),
    rows,
  })
  const shown = ks ? ks.trades.length : report.trades.length
  return {
    cells,
    groups: [group('risk', risk), group('trades', trades), group('exec', exec)],
    truncated: report.truncated ? t('report.sum.truncated', { total: formatCount(s.trades_total), shown: formatCount(shown) }) : '',
  }
}
