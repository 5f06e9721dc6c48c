import { t } from '../i18n'
import { formatNumber } from '../format/numbers'

export const SERVER_POLL_MS = 10_000
export const GIB = 1024 ** 3
export const DISK_LOW_BYTES = 5 * GIB
const BUSY_PERCENT = 90
/** Circumference of the rings' circle (radius 38 in a 100-unit box). */
export const RING_C = 2 * Math.PI * 38

export interface SystemInfo {
  disk_total_bytes?: number | null
  disk_free_bytes?: number | null
  db_bytes?: number | null
  backtest_bytes?: number | null
  logs_bytes?: number | null
  mem_total_bytes?: number | null
  mem_available_bytes?: number | null
  cpu_cores?: number | null
  load_avg?: number[] | null
  boot_ms?: number | null
  daemon_started_ms?: number | null
  market_connected?: boolean | null
  exchange_ping_ms?: number | null
  connections?: Array<{ id: string; market_connected?: boolean | null; exchange_ping_ms?: number | null }> | null
}

export type Tone = 'danger' | 'warning' | 'success' | 'dim'

const num = (v: unknown): number => (typeof v === 'number' && Number.isFinite(v) ? v : 0)
const has = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v)

/** Gigabytes with one decimal from 1 GiB up, whole megabytes below. */
export function serverSize(bytes: number): string {
  const b = num(bytes)
  if (b >= GIB) return t('settings.server.gb', { n: formatNumber(b / GIB, { minimumFractionDigits: 1, maximumFractionDigits: 1 }) })
  return t('settings.server.mb', { n: formatNumber(Math.round(b / 1024 ** 2)) })
}

/** A span in days and hours, hours and minutes, or minutes alone. */
export function serverDuration(ms: number): string {
  const minutes = Math.max(0, Math.floor(num(ms) / 60_000))
  const days = Math.floor(minutes / 1440)
  const hours = Math.floor((minutes % 1440) / 60)
  const rest = minutes % 60
  if (days > 0) return t('settings.server.dur_dh', { d: days, h: hours })
  if (hours > 0) return t('settings.server.dur_hm', { h: hours, m: String(rest).padStart(2, '0') })
  return t('settings.server.dur_m', { m: rest })
}

export interface DiskView {
  known: boolean
  total: number
  free: number
  db: number
  history: number
  logs: number
  system: number
  low: boolean
  tone: Tone
}

export function diskView(info: SystemInfo | null): DiskView {
  const total = num(info?.disk_total_bytes)
  const free = num(info?.disk_free_bytes)
  const db = num(info?.db_bytes)
  const history = num(info?.backtest_bytes)
  const logs = num(info?.logs_bytes)
  const known = total > 0 && has(info?.disk_free_bytes)
  const system = Math.max(0, total - free - db - history - logs)
  const tone: Tone = !known ? 'dim' : free < GIB ? 'danger' : free < DISK_LOW_BYTES ? 'warning' : 'success'
  return { known, total, free, db, history, logs, system, low: known && free < DISK_LOW_BYTES, tone }
}

export interface RingView {
  key: 'disk' | 'memory' | 'cpu'
  p: number | null
  tone: Tone
  value: string
  sub: string
}

export function rings(info: SystemInfo | null): RingView[] {
  const disk = diskView(info)
  const diskP = disk.known ? Math.round((1 - disk.free / disk.total) * 100) : null
  const memTotal = num(info?.mem_total_bytes)
  const memP = memTotal > 0 && has(info?.mem_available_bytes) ? Math.round((1 - info!.mem_available_bytes! / memTotal) * 100) : null
  const cores = num(info?.cpu_cores)
  const load = info?.load_avg?.[0]
  const cpuP = cores > 0 && has(load) ? Math.min(100, Math.round((load / cores) * 100)) : null
  const busy = (p: number | null): Tone => (p !== null && p >= BUSY_PERCENT ? 'warning' : 'success')
  return [
    { key: 'disk', p: diskP, tone: disk.tone, value: disk.known ? serverSize(disk.free) : '—', sub: t('settings.server.free') },
    { key: 'memory', p: memP, tone: busy(memP), value: has(info?.mem_available_bytes) ? serverSize(info!.mem_available_bytes!) : '—', sub: t('settings.server.free') },
    { key: 'cpu', p: cpuP, tone: busy(cpuP), value: cpuP === null ? '—' : `${cpuP}%`, sub: cores > 0 ? t('settings.server.cores', cores) : '' },
  ]
}

/** Dash offset of a ring's arc: empty until the panel has entered or without a figure. */
export function ringOffset(p: number | null, entered: boolean): number {
  return entered && p !== null ? RING_C * (1 - p / 100) : RING_C
}

export type WireState = 'live' | 'cut' | 'dead'
export interface Wire {
  state: WireState
  label: string
}
const ms = (n: unknown): string => (has(n) ? t('settings.server.ms', { n }) : '')

export interface LinkInputs {
  answering: boolean
  connected: boolean
  upstream: boolean
  connection: string
  info: SystemInfo | null
  rtt: number | null
}

export function terminalWire({ answering, connected, rtt }: LinkInputs): Wire {
  if (!answering) return { state: 'cut', label: t('settings.server.no_link') }
  if (connected) return { state: 'live', label: ms(rtt) }
  return { state: 'cut', label: t('settings.server.no_stream') }
}

export function exchangeWire({ answering, upstream, connection, info }: LinkInputs): Wire {
  if (!answering) return { state: 'dead', label: '—' }
  const entry = info?.connections?.find((c) => c.id === connection)
  const flowing = entry ? !!entry.market_connected : info ? !!info.market_connected : upstream
  if (!flowing) return { state: 'cut', label: t('settings.server.no_stream') }
  return { state: 'live', label: ms(entry ? entry.exchange_ping_ms : info?.exchange_ping_ms) }
}

export function connectionWire(answering: boolean, info: SystemInfo | null, id: string): Wire {
  const entry = answering ? info?.connections?.find((c) => c.id === id) : undefined
  if (!entry) return { state: 'dead', label: '—' }
  if (entry.market_connected) return { state: 'live', label: ms(entry.exchange_ping_ms) }
  return { state: 'cut', label: t('settings.server.no_stream') }
}

/** The exchange box's name, cut so that it fits the drawing. */
export function nodeName(name: string): string {
  if (!name) return '—'
  return name.length > 14 ? name.slice(0, 13) + '…' : name
}
