// The user's drawings as data: how they are stored, and the geometry and measuring that the
// drawing layer and the tools share. Nothing here touches the chart itself; the chart is
// reached through the small `TimeMapper` so the arithmetic can be checked on its own.
import type { WireKline } from '../bridge/tradingRecords'
import { durationText } from '../format/numbers'
import { t, tPlural } from '../i18n'
import { readStored, writeStored } from '../storage'

export interface ChartPoint {
  time: number
  price: number
}

export type Drawing = { id: number; kind: 'hline'; price: number } | { id: number; kind: 'trend'; a: ChartPoint; b: ChartPoint }
export type NewDrawing = { kind: 'hline'; price: number } | { kind: 'trend'; a: ChartPoint; b: ChartPoint }

export const DRAWINGS_KEY = 'zorvan.chart.drawings'
export const HIT_TOLERANCE = 7
export const HANDLE_SIZE = 7

export const drawingKey = (symbol: string, interval: string) => `${symbol}|${interval}`

const finite = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v)
const isPoint = (v: unknown): v is ChartPoint =>
  !!v && typeof v === 'object' && finite((v as ChartPoint).time) && finite((v as ChartPoint).price)

function readDrawing(v: unknown): Drawing | null {
  if (!v || typeof v !== 'object') return null
  const d = v as Record<string, unknown>
  if (!Number.isInteger(d.id)) return null
  const id = d.id as number
  if (d.kind === 'hline' && finite(d.price)) return { id, kind: 'hline', price: d.price }
  if (d.kind === 'trend' && isPoint(d.a) && isPoint(d.b)) return { id, kind: 'trend', a: { ...d.a }, b: { ...d.b } }
  return null
}

/**
 * The stored map of key → drawings. A key whose value is not a list, or a list entry that is
 * not a drawing, is left out; the other keys survive it.
 */
export function parseDrawings(text: string | null): Map<string, Drawing[]> {
  const out = new Map<string, Drawing[]>()
  if (text === null) return out
  let stored: unknown
  try {
    stored = JSON.parse(text)
  } catch {
    return out
  }
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return out
  for (const [key, value] of Object.entries(stored as Record<string, unknown>)) {
    if (!Array.isArray(value)) continue
    const list = value.map(readDrawing).filter((d): d is Drawing => d !== null)
    if (list.length) out.set(key, list)
  }
  return out
}

export function loadDrawings(): Map<string, Drawing[]> {
  return parseDrawings(readStored(DRAWINGS_KEY))
}

export function saveDrawings(map: ReadonlyMap<string, readonly Drawing[]>): void {
  const out: Record<string, readonly Drawing[]> = {}
  for (const [key, list] of map) if (list.length) out[key] = list
  writeStored(DRAWINGS_KEY, JSON.stringify(out))
}

/** The next id: one above every stored id, and never below 1. */
export function nextIdAfter(map: ReadonlyMap<string, readonly Drawing[]>): number {
  let max = 0
  for (const list of map.values()) for (const d of list) max = Math.max(max, d.id)
  return max + 1
}

// ---- geometry ----

/** What the geometry needs of the chart's time scale. */
export interface TimeMapper {
  coordinate(time: number): number | null
  timeAt(x: number): number | null
  spacing(): number
}

type Starts = ReadonlyArray<Pick<WireKline, 'start_ts_ms'>>

/** The x of a time, also beyond the loaded candles, where the chart itself knows none. */
export function xAtTime(scale: TimeMapper, candles: Starts, barMs: number, time: number): number | null {
  const firstT = candles.length ? candles[0].start_ts_ms / 1000 : 0
  const lastT = candles.length ? candles[candles.length - 1].start_ts_ms / 1000 : 0
  if (candles.length === 0 || (time >= firstT && time <= lastT) || !(barMs > 0)) return scale.coordinate(time)
  const anchor = time > lastT ? lastT : firstT
  const ax = scale.coordinate(anchor)
  const spacing = scale.spacing()
  if (ax === null || !(spacing > 0)) return null
  return ax + ((time - anchor) / (barMs / 1000)) * spacing
}

/** The time at an x, counted in whole bars from the nearest end of the loaded candles where the chart knows none. */
export function timeAtX(scale: TimeMapper, candles: Starts, barMs: number, x: number): number | null {
  const known = scale.timeAt(x)
  if (known !== null) return known
  const spacing = scale.spacing()
  if (candles.length === 0 || !(barMs > 0) || !(spacing > 0)) return null
  const anchor = x < 0 ? candles[0].start_ts_ms / 1000 : candles[candles.length - 1].start_ts_ms / 1000
  const ax = scale.coordinate(anchor)
  if (ax === null) return null
  return anchor + Math.round((x - ax) / spacing) * (barMs / 1000)
}

export interface Pixel {
  x: number
  y: number
}

export function distanceToSegment(p: Pixel, a: Pixel, b: Pixel): number {
  const dx = b.x - a.x
  const dy = b.y - a.y
  const len2 = dx * dx + dy * dy
  if (len2 === 0) return Math.hypot(p.x - a.x, p.y - a.y)
  const k = Math.max(0, Math.min(1, ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2))
  return Math.hypot(p.x - (a.x + k * dx), p.y - (a.y + k * dy))
}

type Ohlc = Pick<WireKline, 'start_ts_ms' | 'open' | 'high' | 'low' | 'close'>

/** With the magnet on: the price of the candle at that time nearest to the pointer's (open first on a tie). */
export function magnetPoint(candles: readonly Ohlc[], point: ChartPoint): ChartPoint {
  const c = findCandle(candles, point.time)
  if (!c) return point
  let best = c.open
  for (const v of [c.high, c.low, c.close]) if (Math.abs(v - point.price) < Math.abs(best - point.price)) best = v
  return { time: point.time, price: best }
}

/** The loaded candle starting exactly at a chart time (seconds), by binary search. */
export function findCandleIndex(candles: Starts, time: number): number {
  const ms = time * 1000
  let lo = 0
  let hi = candles.length - 1
  while (lo <= hi) {
    const mid = (lo + hi) >> 1
    const s = candles[mid].start_ts_ms
    if (s === ms) return mid
    if (s < ms) lo = mid + 1
    else hi = mid - 1
  }
  return -1
}

function findCandle<T extends Pick<WireKline, 'start_ts_ms'>>(candles: readonly T[], time: number): T | null {
  const i = findCandleIndex(candles, time)
  return i < 0 ? null : candles[i]
}

/** A trend end moved by whole bars: along the loaded candles where it sits on one, else by bar lengths. */
export function shiftTime(candles: Starts, barMs: number, time: number, bars: number): number {
  if (bars === 0) return time
  const i = findCandleIndex(candles, time)
  if (i >= 0 && i + bars >= 0 && i + bars < candles.length) return candles[i + bars].start_ts_ms / 1000
  return barMs > 0 ? time + bars * (barMs / 1000) : time
}

// ---- the ruler ----

export interface MoveMeasure {
  change: number
  percent: number
  bars: number
  duration: string
  rising: boolean
}

export function measureMove(a: ChartPoint, b: ChartPoint, barMs: number): MoveMeasure {
  const change = b.price - a.price
  const span = Math.abs(b.time - a.time) * 1000
  return {
    change,
    percent: a.price === 0 ? 0 : (change / a.price) * 100,
    bars: barMs > 0 ? Math.round(span / barMs) : 0,
    duration: durationText(span),
    rising: change >= 0,
  }
}

/** The ruler's readout: percent, price change, bars and duration. */
export function rulerLabels(m: MoveMeasure, decimals: number): string[] {
  const sign = m.rising ? '+' : ''
  return [sign + m.percent.toFixed(2) + '%', sign + m.change.toFixed(decimals), tPlural('chart.bars', m.bars), m.duration]
}
