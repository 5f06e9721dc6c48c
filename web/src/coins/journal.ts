// The trade journal grouped into cycles, its texts, and the CSV file made from it.
import { t, te } from '../i18n'
import { formatDate } from '../format/numbers'
import type { ArchivedCoinView, TradeView } from '../bridge/tradingRecords'

export const CYCLE_CLOSE_KINDS = ['tp_close', 'trail_close', 'manual_close', 'flip_close', 'stop_close', 'liquidation', 'adl_close']
export const CYCLE_OPEN_KINDS = ['entry', 'flip_open']
export const ARCHIVE_OPEN_KEY = 'archive:open'
export const CSV_NAME = 'zorvan-trades'

export interface JournalCycle {
  key: string
  symbol: string
  rows: TradeView[]
  closeKind: string | null
  endMs: number | null
  net: number | null
  fees: number
  funding: number
  adds: number | null
  side: 'long' | 'short' | null
  startMs: number
  tone: 'win' | 'loss' | 'run'
}

/** Cycles of a newest-first journal, the cycle with the newest row first. */
export function journalCycles(journal: TradeView[]): JournalCycle[] {
  const groups = new Map<string, TradeView[]>()
  for (const row of journal) {
    const key = `${row.symbol}#${row.cycle_id}`
    const list = groups.get(key)
    if (list) list.push(row)
    else groups.set(key, [row])
  }
  const out: JournalCycle[] = []
  for (const [key, rows] of groups) {
    const newest = rows[0]
    const oldest = rows[rows.length - 1]
    const closeKind = CYCLE_CLOSE_KINDS.includes(newest.kind) ? newest.kind : null
    const withPnl = rows.filter((r) => r.pnl !== null && r.pnl !== undefined)
    const net = withPnl.length
      ? withPnl.reduce((a, r) => a + (r.pnl as number), 0) - rows.filter((r) => r.pnl === null || r.pnl === undefined).reduce((a, r) => a + r.fee, 0)
      : null
    const opens = rows.filter((r) => CYCLE_OPEN_KINDS.includes(r.kind))
    const startMs = opens.length ? opens[opens.length - 1].ts_ms : Math.min(newest.cycle_id, oldest.ts_ms)
    const hasLegs = rows.some((r) => r.kind === 'entry' || r.kind === 'grid_add')
    out.push({
      key,
      symbol: newest.symbol,
      rows,
      closeKind,
      endMs: closeKind ? newest.ts_ms : null,
      net,
      fees: rows.filter((r) => r.kind !== 'funding').reduce((a, r) => a + r.fee, 0),
      funding: rows.filter((r) => r.kind === 'funding').reduce((a, r) => a + r.fee, 0),
      adds: hasLegs ? rows.filter((r) => r.kind === 'grid_add').length : null,
      side: rows.find((r) => r.side)?.side ?? null,
      startMs,
      tone: closeKind ? ((net ?? 0) >= 0 ? 'win' : 'loss') : 'run',
    })
  }
  return out
}

const KIND_TONES: Record<string, string> = {
  entry: 'open',
  flip_open: 'open',
  grid_add: 'add',
  tp_close: 'win',
  trail_close: 'win',
  stop_close: 'loss',
  liquidation: 'loss',
  adl_close: 'loss',
  flip_close: 'flip',
}
export function kindTone(kind: string): string {
  return KIND_TONES[kind] ?? 'neu'
}
export function kindLabel(kind: string): string {
  return te(`tabs.kind.${kind}`) ? t(`tabs.kind.${kind}`) : kind
}

/** A span in whole minutes as days and hours, hours and minutes, or minutes. */
export function cycleDuration(spanMs: number): string {
  const minutes = Math.max(0, Math.round(spanMs / 60_000))
  const d = Math.floor(minutes / 1440)
  const h = Math.floor((minutes % 1440) / 60)
  const m = minutes % 60
  if (d !== 0) return t('units.days_hours_short', { d, h })
  if (h !== 0) return t('units.hours_minutes_short', { h, m })
  return t('units.minutes_short', { n: m })
}

export function netText(net: number | null): string {
  if (net === null) return '—'
  return net >= 0 ? `+${net.toFixed(4)}` : `\u2212${Math.abs(net).toFixed(4)}`
}
export function feeText(fee: number): string {
  return fee === 0 ? '—' : fee.toFixed(4)
}

export function stopKindText(kind: string): string {
  const key = { kept: 'position_kept', manual: 'stopped_by_hand', manual_kept: 'kept_by_hand' }[kind] ?? 'stopped'
  return t(`tabs.state.${key}`)
}
/** Day and month, then hours:minutes, in local time: "02.01 03:04"; English names the month, "02 Jan 03:04". */
export function stopTime(entry: Pick<ArchivedCoinView, 'stopped_at_ms'>): string {
  const d = new Date(entry.stopped_at_ms)
  const p = (v: number) => String(v).padStart(2, '0')
  return `${formatDate(entry.stopped_at_ms, { day: '2-digit', month: '2-digit' })} ${p(d.getHours())}:${p(d.getMinutes())}`
}

/**
 * The shortest decimal that reads back as the same number, never in exponent form: a
 * spreadsheet or a script reading the file must not meet 1e-7 for a tiny fee.
 */
export function plainNumber(v: number): string {
  if (!Number.isFinite(v)) return String(v)
  const text = String(v)
  const m = /^(-?)(\d)(?:\.(\d+))?e([-+]\d+)$/.exec(text)
  if (!m) return text
  const [, sign, lead, rest = '', expText] = m
  const digits = lead + rest
  const exp = Number(expText)
  if (exp < 0) return `${sign}0.${'0'.repeat(-exp - 1)}${digits}`
  const point = exp + 1
  return point >= digits.length ? `${sign}${digits}${'0'.repeat(point - digits.length)}` : `${sign}${digits.slice(0, point)}.${digits.slice(point)}`
}

export function journalCsv(rows: TradeView[]): string {
  const lines = ['time,symbol,kind,qty,price,fee,pnl,cycle_id']
  for (const r of rows) {
    lines.push(
      [
        new Date(r.ts_ms).toISOString(),
        r.symbol,
        r.kind,
        plainNumber(r.qty),
        plainNumber(r.price),
        plainNumber(r.fee),
        r.pnl === null || r.pnl === undefined ? '' : plainNumber(r.pnl),
        String(Math.trunc(r.cycle_id)),
      ].join(','),
    )
  }
  return lines.join('\n')
}
