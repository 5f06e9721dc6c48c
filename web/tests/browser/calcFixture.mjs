// A calculation job and its outcomes as the daemon reports them, shared by the unit and browser
// tests of the calculation mode.
const DAY = 86_400_000
const FROM = Date.UTC(2025, 0, 1)
const TO = Date.UTC(2025, 11, 31)

export function calcJob(id, extra = {}) {
  return {
    id,
    kind: 'calc',
    status: 'queued',
    progress: 0,
    stage: '',
    created_ms: TO,
    error: null,
    params_json: JSON.stringify({ symbol: 'BTCUSDT', interval: '5', margin: 1000, max_orders: 24, from_ms: FROM, to_ms: TO }),
    rows: null,
    best_return_pct: null,
    best_oos_return_pct: null,
    from_ms: FROM,
    to_ms: TO,
    insample_to_ms: null,
    data_from_ms: null,
    ...extra,
  }
}

function plan(tp) {
  return {
    coverage_pct: 30,
    orders: 14,
    multiplier_pct: tp === 1 ? 12 : 0,
    power_coef: 1.35,
    tp_pct: tp,
    share_beyond: 0.012,
    rebound_needed_pct: 3.4,
    coverage_table: [20, 25, 30, 35, 40].map((c, i) => ({
      coverage_pct: c,
      share_beyond: 0.05 / (i + 1),
      required_rebound_pct: 2 + i * 0.7,
      close_loss: 180 + i * 40,
      cycles_to_recover: i === 4 ? null : 20 + i * 9,
      thin: c >= 35,
    })),
    ladder: Array.from({ length: 6 }, (_, i) => ({
      depth_pct: i * 5,
      price_ratio: 1 - i * 0.05,
      cost: 40 * 1.12 ** i,
      avg_ratio: 1 - i * 0.03,
      required_rebound_pct: 1 + i * 0.6,
      budget_used: (i + 1) / 7,
      placeable: i > 0,
    })),
    axes: { coverage: [25, 35], orders: [12, 16], multiplier: [5, 20], power: [1.2, 1.5], tp: [0.8, 1.2], combinations: 14_400 },
  }
}

const depth = [2, 5, 10, 15, 20, 25, 30, 35, 40].map((d, i) => ({ depth_pct: d, share: 0.9 / (i + 1), points: Math.round(48000 / (i + 1)), events: d >= 35 ? 3 : 60 - i * 6 }))

function take(tp, withPlan = true) {
  return {
    tp_pct: tp,
    closed_share: 0.9 + tp / 50,
    median_bars: 12 * tp * 4,
    life: [[50, 40], [90, 300], [99, 1600]],
    max_bars: 8640,
    excursions: { points: 47210, depth, percentile: [[50, 3.1], [90, 12.4], [99, 27.8]], max_depth_pct: 41.2 },
    ...(withPlan ? { plan: plan(tp) } : { refusal: { kind: 'grid_too_dense' } }),
  }
}

export const READY = {
  outcome: 'ready',
  symbol: 'BTCUSDT',
  interval: '5',
  from_ms: FROM,
  to_ms: TO,
  bars: 104_832,
  cap_bars: 8640,
  entry_points: 48_000,
  takes: [take(0.5), take(1), take(1.5, false)],
  picked: 1,
  entry: [{ kind: 'rsi', period: 14, entry_below: 30 }, { kind: 'adx', period: 14, threshold: 25, above: true }],
}

export const REFUSALS = [
  { outcome: 'refused', kind: 'not_enough_history', bars: 5000, need: 17280 },
  { outcome: 'refused', kind: 'no_entries' },
  { outcome: 'refused', kind: 'too_few_points', points: 4 },
  { outcome: 'refused', kind: 'budget_too_small', need: 12.3456 },
  { outcome: 'refused', kind: 'grid_too_dense' },
]

export { DAY }
