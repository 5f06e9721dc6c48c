// Job and row records for the sweep area's tests.
import type { JobView, SweepRowView } from './records'

export function sweepJob(id: number, extra: Partial<JobView> = {}, params: Record<string, unknown> = {}): JobView {
  return {
    id,
    kind: 'sweep',
    status: 'done',
    progress: 100,
    stage: '',
    created_ms: Date.UTC(2025, 2, 1, 10, 30) + id * 60_000,
    error: null,
    params_json: JSON.stringify({
      symbol: 'BTCUSDT',
      interval: '15',
      from_ms: Date.UTC(2025, 0, 1),
      to_ms: Date.UTC(2025, 2, 1),
      margin: 1000,
      leverage: 1,
      oos_pct: 10,
      row_rules: 6,
      axes: { entry: { sma: { period: { min: 10, max: 100, step: 10 } } }, exit_mode: 'fixed', grid_shape: 'power' },
      ...params,
    }),
    rows: 1200,
    best_return_pct: 12.34,
    best_oos_return_pct: null,
    from_ms: Date.UTC(2025, 0, 1),
    to_ms: Date.UTC(2025, 2, 1),
    insample_to_ms: null,
    data_from_ms: null,
    ...extra,
  }
}

/** Jobs newest first, ids counting down from n. */
export function jobList(n: number, extra: (id: number) => Partial<JobView> = () => ({})): JobView[] {
  return Array.from({ length: n }, (_, i) => sweepJob(n - i, extra(n - i)))
}

export function sweepRow(extra: Partial<SweepRowView> = {}): SweepRowView {
  return {
    rsi_period: 0,
    rsi_entry: 0,
    entry: { sma: { period: 50 } },
    tp_pct: 1.2,
    exit_mode: 'fixed',
    trail_activation_pct: 0,
    trail_distance_pct: 0,
    exit_base: 'breakeven',
    orders: 10,
    coverage_pct: 30,
    multiplier_pct: 25,
    log_coef: 0,
    grid_shape: 'power',
    power_coef: 1.5,
    adx_period: 0,
    adx_threshold: 0,
    net_profit: 123.4,
    total_return_pct: 12.34,
    closed_trades: 40,
    trades_filter_passed: 1,
    win_rate_pct: 92.5,
    profit_factor: 3.456,
    max_drawdown_pct: 8.76,
    recovery_factor: 1.5,
    max_trade_days: 4.25,
    oos_return_pct: 1.2,
    oos_net_profit: 12,
    oos_closed_trades: 4,
    oos_max_drawdown_pct: 2,
    open_trade_days: 0,
    open_trade_pnl_pct: 0,
    liquidated: false,
    liq_ts_ms: null,
    min_liq_dist_pct: 40.5,
    oos_liquidated: false,
    margin_skips: 0,
    grid_cut: 0,
    lot_skips: 0,
    lot_cut: 0,
    ...extra,
  }
}
