// The arguments each native command reads, written from the command table itself. Do not edit:
// ZORVAN_WRITE_COMMAND_ARGS=1 build/app/zorvan_app_tests --gtest_filter='CommandArgsView.*'
// writes it anew after a change of the table.

export type CoinConfig = unknown
export type LotRules = unknown
export type ZorvanAxes = unknown

export interface CommandArgs {
  app_platform: Record<string, never>
  app_update_check: Record<string, never>
  app_version: Record<string, never>
  daemon_account_balance: { connection?: number | null }
  daemon_archive: { connection?: number | null }
  daemon_archive_delete: { connection?: number | null; id: number }
  daemon_backtest_candles: { symbol: string; interval: '1' | '3' | '5' | '15' | '30' | '60' | '120' | '240' | 'D'; fromMs: number; toMs: number; display: '1' | '3' | '5' | '15' | '30' | '60' | '120' | '240' | 'D' }
  daemon_backtest_instruments: { query: string }
  daemon_cache_clear: Record<string, never>
  daemon_cache_clear_backtest: Record<string, never>
  daemon_cache_clear_symbol: { symbol: string }
  daemon_cache_stats: Record<string, never>
  daemon_calc_result: { id: number }
  daemon_calc_start: { request: unknown }
  daemon_coin_adopt: { connection?: number | null; symbol: unknown }
  daemon_coin_close_part: { connection?: number | null; symbol: unknown; percent: number }
  daemon_coin_drop_pending: { connection?: number | null; symbol: unknown }
  daemon_coin_move_stop: { connection?: number | null; symbol: unknown; price: number }
  daemon_coin_move_take: { connection?: number | null; symbol: unknown; price?: number | null }
  daemon_coin_pause: { connection?: number | null; symbol: unknown }
  daemon_coin_reconfigure: { connection?: number | null; symbol: unknown; config: CoinConfig }
  daemon_coin_resume: { connection?: number | null; symbol: unknown }
  daemon_coin_retry: { connection?: number | null; symbol: unknown }
  daemon_coin_start: { connection?: number | null; config: CoinConfig; adopt?: boolean | null }
  daemon_coin_stop: { connection?: number | null; symbol: unknown; kind: 'close_and_continue' | 'close_and_stop' | 'keep_position' | 'after_cycle' }
  daemon_coins: { all?: boolean | null }
  daemon_connection_add: { keys: unknown; label?: string | null }
  daemon_connection_delete: { id: number }
  daemon_connection_rename: { id: number; label?: string | null }
  daemon_connections: Record<string, never>
  daemon_exchange_keys_status: { connection?: number | null }
  daemon_instrument: { connection?: number | null; symbol: string }
  daemon_instrument_for_config: { connection?: number | null; symbol: string }
  daemon_instruments: { connection?: number | null; query: string }
  daemon_job_cancel: { id: number }
  daemon_job_delete: { id: number }
  daemon_jobs: { before?: number | null; limit?: number | null }
  daemon_kestravel_rows: { id: number; query: unknown }
  daemon_klines: { connection?: number | null; symbol: string; interval: string; limit?: number | null; endMs?: number | null; refresh?: boolean | null }
  daemon_logs: { limit: number; level?: string | null }
  daemon_logs_clear: Record<string, never>
  daemon_margin_to_cross: { connection?: number | null }
  daemon_push_exchange_keys: { apiKey?: string | null; apiSecret?: string | null; privateKey?: string | null; accountAddress?: string | null; mode: string; exchange?: string | null }
  daemon_replace_access_token: Record<string, never>
  daemon_replace_agent_key: { connection?: number | null; privateKey: string }
  daemon_replace_bybit_key: { connection?: number | null; apiKey: string; apiSecret: string }
  daemon_report_cancel: { id: number }
  daemon_report_get: { id: number }
  daemon_report_start: { request: unknown }
  daemon_sweep_kestravel: { request: unknown }
  daemon_sweep_rows: { id: number; query: unknown }
  daemon_sweep_start: { request: unknown }
  daemon_sync: Record<string, never>
  daemon_system: Record<string, never>
  daemon_trade_symbols: { connection?: number | null }
  daemon_trades: { connection?: number | null; symbol?: string | null; limit?: number | null; sinceMs?: number | null; beforeTs?: number | null; beforeId?: number | null }
  daemon_update: Record<string, never>
  daemon_watchlist: { connection?: number | null }
  daemon_watchlist_add: { connection?: number | null; symbol: string }
  daemon_watchlist_remove: { connection?: number | null; symbol: unknown }
  export_csv: { name: string; content: string }
  forget_vps: { removeDaemon: boolean }
  grid_preview: { margin: number; leverage: number; orders: number; coveragePct: number; multiplierPct: number; logCoef: number; gridShape?: 'offset' | 'power' | null; powerCoef?: number | null; rules?: LotRules | null; spot?: boolean | null }
  lab_delete: { favoriteId: number }
  lab_list: { page: number; list?: string | null }
  lab_list_delete: { listId: number }
  lab_list_save: { listId?: number | null; name: string; color: string }
  lab_lists: Record<string, never>
  lab_lookup: { identity: unknown }
  lab_report_get: { favoriteId: number }
  lab_save: { combo: unknown }
  lab_set_list: { favoriteId: number; listId?: number | null }
  library_add: { favoriteId: number }
  library_list: { page: number }
  live_connect: Record<string, never>
  live_watch_chart: { symbol: string; interval: string; connection?: number | null }
  login_poll: { deviceCode: string }
  login_start: Record<string, never>
  logout: Record<string, never>
  notify_settings: Record<string, never>
  notify_telegram_link: Record<string, never>
  notify_update: { channel: string; prefs?: unknown | null; enabled?: boolean | null }
  pairing_apply: { code: string }
  pairing_code: Record<string, never>
  pairing_forget_here: Record<string, never>
  pairing_has_maintenance_key: Record<string, never>
  reset_exchange_keys: { connection?: number | null }
  reset_trades: Record<string, never>
  session_status: Record<string, never>
  set_locale: { tag?: string | null }
  share_create: { body: unknown }
  share_link_take: Record<string, never>
  share_open: { code: string }
  sweep_combinations: { axes: ZorvanAxes; minGapPct?: number | null }
  vps_install: { params: unknown }
}
