// What the trade journal lists: newest first, the position still open at the end on top,
// every price written with the decimals its instrument needs.
import { t } from '../i18n'
import { formatCount } from '../format/numbers'
import { durationParts, durationText, exitReasonText, journalRows, openTradeNet, openTradeNo, signedFixed, utcDayTime } from './tradeModel'
import type { ReportPayload } from './payload'
import { pricePrecision } from './pricePrecision'

export const TRADES_PAGE = 200

export function priceDecimals(report: ReportPayload): number {
  const ks = report.kestravel
  const p = ks
    ? (ks.trades[0]?.entry_price ?? ks.open_at_end?.entry_price ?? 1)
    : (report.trades[0]?.first_price ?? report.open_at_end?.first_price ?? 1)
  return pricePrecision(p)
}

export function qtyText(q: number): string {
  const a = Math.abs(q)
  if (a >= 100) return q.toFixed(1)
  if (a >= 1) return q.toFixed(3)
  return Number(q.toPrecision(3)).toString()
}

export type Sign = 'up' | 'down' | ''
const signOf = (v: number): Sign => (v > 0 ? 'up' : v < 0 ? 'down' : '')

export interface JournalLine {
  key: string
  open: boolean
  from: number
  to: number
  cells: string[]
  resultSign: Sign
  side?: 'long' | 'short'
  /** The grid order count ends with the number actually placed when the margin cut it. */
  cut?: { placed: number; tip: string }
}

export interface Journal {
  kind: 'zorvan' | 'kestravel'
  open: JournalLine | null
  total: number
  /** The i-th closed row, newest first; rows are formatted only when shown. */
  line: (i: number) => JournalLine
}

export function journalPage(j: Journal, shown: number): JournalLine[] {
  const out: JournalLine[] = []
  for (let i = 0; i < Math.min(shown, j.total); i++) out.push(j.line(i))
  return out
}

/** A translated text per distinct argument: a page of rows repeats few exit reasons, durations
 * and cut counts, and a translation costs far more than a lookup. */
function memo<A>(make: (a: A) => string): (a: A) => string {
  const seen = new Map<A, string>()
  return (a) => {
    let v = seen.get(a)
    if (v === undefined) {
      v = make(a)
      seen.set(a, v)
    }
    return v
  }
}

export function buildJournal(report: ReportPayload): Journal {
  const d = priceDecimals(report)
  const durationOf = memo((key: string) => {
    const [unit, n] = key.split('|')
    return t(unit, { n })
  })
  const duration = (ms: number) => {
    const d = durationParts(ms)
    return d ? durationOf(`${d.key}|${d.n}`) : durationText(ms)
  }
  const px = (v: number) => (Number.isFinite(v) ? v.toFixed(d) : '\u2014')
  const ks = report.kestravel
  if (ks) {
    const list = journalRows(ks)
    const sideText = memo((s: string) => t(s === 'short' ? 'ks.res.sides.short_only' : 'ks.res.sides.long_only'))
    const line = (n: number): JournalLine => {
      const i = list.length - 1 - n
      const r = list[i]
      const tr = r.trade
      return {
        key: `k${i}`,
        open: false,
        from: tr.entry_ts_ms,
        to: tr.exit_ts_ms,
        side: tr.side,
        cells: [String(r.no), sideText(tr.side), utcDayTime(tr.entry_ts_ms), px(tr.entry_price), utcDayTime(tr.exit_ts_ms), px(tr.exit_price), qtyText(tr.qty), r.label, duration(tr.exit_ts_ms - tr.entry_ts_ms), signedFixed(tr.pnl)],
        resultSign: signOf(tr.pnl),
      }
    }
    const o = ks.open_at_end
    const open: JournalLine | null = o
      ? {
          key: 'open',
          open: true,
          from: o.entry_ts_ms,
          to: o.exit_ts_ms,
          side: o.side,
          cells: [String(openTradeNo(ks, list)), sideText(o.side), utcDayTime(o.entry_ts_ms), px(o.entry_price), '\u2014', px(o.exit_price), qtyText(o.qty), t('report.journal.ks_exit.end'), durationText(o.exit_ts_ms - o.entry_ts_ms), signedFixed(o.pnl)],
          resultSign: signOf(o.pnl),
        }
      : null
    return { kind: 'kestravel', open, total: list.length, line }
  }
  const orders = report.summary.orders
  const cutTip = memo((placed: number) => t('report.trades.cut', { placed, orders }))
  const cutOf = (placed: number) => (placed && placed < orders ? { placed, tip: cutTip(placed) } : undefined)
  const reason = memo((r: string) => exitReasonText({ exit_reason: r }))
  const trades = report.trades
  const line = (n: number): JournalLine => {
    const i = trades.length - 1 - n
    const tr = trades[i]
    return {
      key: `z${tr.idx}_${i}`,
      open: false,
      from: tr.entry_ts_ms,
      to: tr.exit_ts_ms,
      cells: [String(tr.idx), utcDayTime(tr.entry_ts_ms), px(tr.first_price), px(tr.entry_price), `${tr.orders_filled}/${orders}`, utcDayTime(tr.exit_ts_ms), px(tr.exit_price), reason(tr.exit_reason), duration(tr.exit_ts_ms - tr.entry_ts_ms), signedFixed(tr.net_pnl)],
      resultSign: signOf(tr.net_pnl),
      cut: cutOf(tr.orders_placed),
    }
  }
  const o = report.open_at_end
  let open: JournalLine | null = null
  if (o) {
    const net = openTradeNet(report)
    open = {
      key: 'open',
      open: true,
      from: o.entry_ts_ms,
      to: o.end_ts_ms,
      cells: [String(o.idx), utcDayTime(o.entry_ts_ms), px(o.first_price), px(o.entry_price), `${o.orders_filled}/${orders}`, '\u2014', px(o.end_price), t('report.journal.ks_exit.end'), durationText(o.end_ts_ms - o.entry_ts_ms), signedFixed(net)],
      resultSign: signOf(net),
      cut: cutOf(o.orders_placed),
    }
  }
  return { kind: 'zorvan', open, total: trades.length, line }
}

export function moreText(total: number, shown: number): string {
  const more = total - Math.min(shown, total)
  return more > 0 ? t('report.trades.more', { n: formatCount(Math.min(TRADES_PAGE, more)), rest: formatCount(more) }) : ''
}

/** Rows that hold, column by column, the values that may be the widest of the given lines:
 * the widest few by the measure and the longest few by characters, since the measure may not
 * know the table's figure widths. Laid out unseen, they make the table's columns as wide as all
 * the lines would, without laying out all of them. */
export function widestCells(lines: JournalLine[], measure: (text: string) => number, ordersCol: number, keep = 3): JournalLine[] {
  if (!lines.length) return []
  const columns = lines[0].cells.length
  const picks: JournalLine[][] = []
  for (let i = 0; i < columns; i++) {
    const text = (l: JournalLine) => (i === ordersCol && l.cut ? `${l.cells[i]}(${l.cut.placed})` : l.cells[i])
    const seen = new Map<string, JournalLine>()
    for (const l of lines) if (!seen.has(text(l))) seen.set(text(l), l)
    const distinct = [...seen.entries()].map(([s, l]) => ({ l, len: s.length, w: measure(s) }))
    const chosen = new Set<JournalLine>()
    for (const c of [...distinct].sort((a, b) => b.w - a.w).slice(0, keep)) chosen.add(c.l)
    for (const c of [...distinct].sort((a, b) => b.len - a.len).slice(0, keep)) chosen.add(c.l)
    picks.push([...chosen])
  }
  const rows = Math.max(...picks.map((p) => p.length))
  return Array.from({ length: rows }, (_, j) => {
    const cells = picks.map((p, i) => p[j]?.cells[i] ?? '')
    const cut = picks[ordersCol]?.[j]?.cut
    return { key: `size${j}`, open: false, from: 0, to: 0, cells, resultSign: '', cut }
  })
}
