// Sweep jobs and result rows as the daemon reports them, for the sweep tab's browser tests.
import { NOW, terminalReplies } from './terminalFixture.mjs'

const DAY = 86_400_000

export function job(id, extra = {}, params = {}) {
  return {
    id,
    kind: 'sweep',
    status: 'done',
    progress: 100,
    stage: '',
    created_ms: NOW - id * 3_600_000,
    started_ms: null,
    finished_ms: null,
    error: null,
    params_json: JSON.stringify({
      symbol: 'BTCUSDT',
      interval: '15',
      from_ms: NOW - 120 * DAY,
      to_ms: NOW - DAY,
      margin: 1000,
      leverage: 3,
      oos_pct: 10,
      row_rules: 6,
      min_gap_pct: 0.001,
      axes: {
        entry: { sma: { period: { min: 10, max: 100, step: 10 } } },
        exit_mode: 'fixed',
        exit_base: 'breakeven',
        grid_shape: 'power',
        tp_pct: { min: 0.5, max: 3, step: 0.1 },
        orders: { min: 8, max: 14, step: 1 },
        coverage_pct: { min: 25, max: 35, step: 5 },
        multiplier_pct: { min: 15, max: 60, step: 5 },
        power_coef: { min: 1, max: 2.5, step: 0.1 },
      },
      ...params,
    }),
    rows: 12480,
    best_return_pct: 18.44,
    best_oos_return_pct: 2.1,
    from_ms: NOW - 120 * DAY,
    to_ms: NOW - DAY,
    insample_to_ms: NOW - 13 * DAY,
    data_from_ms: NOW - 120 * DAY,
    ...extra,
  }
}

export const JOBS = [
  job(9, { status: 'running', progress: 37.4, stage: 'перебор', stage_code: 'sweeping', stage_params: { done: 4620, total: 12480 }, rows: null, best_return_pct: null, best_oos_return_pct: null }),
  job(8, { status: 'queued', progress: 0, rows: null, best_return_pct: null, best_oos_return_pct: null }, { symbol: 'spot:ETHUSDT' }),
  job(7),
  job(6, { kind: 'calc' }),
  job(5, { status: 'failed', error: 'daemon said no', refusal: { code: 'period_too_long', message: 'слишком длинный период', params: { bars: 400000, max: 300000 } } }),
  job(4, { status: 'interrupted', rows: null, best_return_pct: null, best_oos_return_pct: null }),
  job(3, { kind: 'sweep_kestravel', status: 'cancelled', rows: null, best_return_pct: null, best_oos_return_pct: null }, { symbol: 'SOLUSDT' }),
  job(2, { params_json: '{broken', status: 'done', best_return_pct: -4.2, rows: 300, best_oos_return_pct: null }),
]

export function row(i, extra = {}) {
  return {
    rsi_period: 0,
    rsi_entry: 0,
    entry: { sma: { period: 10 + (i % 10) * 10 } },
    tp_pct: 0.5 + (i % 26) * 0.1,
    exit_mode: 'fixed',
    trail_activation_pct: 0,
    trail_distance_pct: 0,
    exit_base: 'breakeven',
    orders: 8 + (i % 7),
    coverage_pct: 25 + (i % 3) * 5,
    multiplier_pct: 15 + (i % 10) * 5,
    log_coef: 0,
    grid_shape: 'power',
    power_coef: 1 + (i % 16) * 0.1,
    adx_period: 0,
    adx_threshold: 0,
    net_profit: 200 - i * 0.5,
    total_return_pct: 20 - i * 0.05,
    closed_trades: 40 + (i % 30),
    trades_filter_passed: 1,
    win_rate_pct: 90 - (i % 20),
    profit_factor: 2.5 - (i % 10) * 0.1,
    max_drawdown_pct: 5 + (i % 15),
    recovery_factor: 1.5,
    max_trade_days: 3.25,
    oos_return_pct: i % 4 === 0 ? null : 1.5 - (i % 5),
    oos_net_profit: null,
    oos_closed_trades: null,
    oos_max_drawdown_pct: null,
    open_trade_days: i % 3 === 0 ? 0 : 1.5,
    open_trade_pnl_pct: i % 3 === 0 ? 0 : -2.34,
    liquidated: i === 5,
    liq_ts_ms: i === 5 ? NOW - 30 * DAY : null,
    min_liq_dist_pct: 42.1,
    oos_liquidated: false,
    margin_skips: i % 7 === 0 ? 3 : 0,
    grid_cut: i % 7 === 0 ? null : 0,
    lot_skips: 0,
    lot_cut: 0,
    ...extra,
  }
}

export function rowsPage(n, filtered = n, total = n, from = 0) {
  return { rows: Array.from({ length: n }, (_, i) => row(from + i)), filtered, total }
}

export function sweepReplies(extra = {}) {
  return terminalReplies({
    daemon_jobs: { ok: { jobs: JOBS, has_more: false } },
    daemon_backtest_instruments: { ok: { symbols: ['BTCUSDT'], items: [{ symbol: 'BTCUSDT', kind: 'crypto', name: 'Bitcoin', listed_ms: NOW - 2000 * DAY }] } },
    sweep_combinations: { ok: { total: 1_747_200, kept: 1_612_000, dropped: 135_200 } },
    lab_list: { ok: { data: [], meta: { last_page: 1 } } },
    ...extra,
  })
}
