// Which kinds of lines the chart shows, remembered across restarts.
import { readStored, writeStored } from '../storage'
import type { LineKind } from './overlays'

export const LINE_TOGGLES = ['avg', 'breakeven', 'tp', 'stop', 'grid', 'liq', 'bands', 'drawings', 'markers', 'signals', 'cycles'] as const
export type LineToggle = (typeof LINE_TOGGLES)[number]
export type LineToggles = Record<LineToggle, boolean>

export const LINES_KEY = 'zorvan.chart.lines'

// The exchange's liquidation price is noisy for a grid that keeps adding, so it starts hidden.
export function defaultToggles(): LineToggles {
  const out = {} as LineToggles
  for (const id of LINE_TOGGLES) out[id] = id !== 'liq'
  return out
}

/** The stored flags over the defaults; anything unreadable keeps the default. */
export function loadToggles(): LineToggles {
  const out = defaultToggles()
  const text = readStored(LINES_KEY)
  if (text === null) return out
  let stored: unknown
  try {
    stored = JSON.parse(text)
  } catch {
    return out
  }
  if (!stored || typeof stored !== 'object' || Array.isArray(stored)) return out
  for (const id of LINE_TOGGLES) {
    const v = (stored as Record<string, unknown>)[id]
    if (typeof v === 'boolean') out[id] = v
  }
  return out
}

export function saveToggles(toggles: LineToggles): void {
  writeStored(LINES_KEY, JSON.stringify(toggles))
}

/** The menu swatch of each toggle, as a line kind. */
export const TOGGLE_SWATCH: Readonly<Record<LineToggle, LineKind>> = {
  avg: 'avg',
  breakeven: 'breakeven',
  tp: 'tp',
  stop: 'stop',
  grid: 'grid',
  liq: 'liq',
  bands: 'band',
  drawings: 'drawings',
  markers: 'tp',
  signals: 'band',
  cycles: 'tp',
}
