import '../../../src/styles/palette.css'
import '../../../src/styles/global.css'
import { createApp } from 'vue'
import { createPinia } from 'pinia'
import { i18n } from '../../../src/i18n'
import { initTheme } from '../../../src/theme'
import { FakeBridge } from '../../../src/testing/fakeBridge'
import { INTERVAL_MS } from '../../../src/report/windows'
import BottomTabs from '../../../src/coins/BottomTabs.vue'
import { useMarketStore } from '../../../src/stores/market'
import { useCoinsStore } from '../../../src/stores/coins'
import type { CoinStatusView } from '../../../src/bridge/tradingRecords'
import { candlePage, mainPayload } from '../../../src/report/testing/payloads'

// The bottom panel opened on its lab tab, on a page of its own over a scripted account service and
// daemon; `empty` starts with an empty own lab.
const params = new URLSearchParams(location.search)
const fake = new FakeBridge().install()
const fav = (id: number, symbol: string, extra: Record<string, unknown> = {}) => ({
  favorite_id: id,
  strategy_id: 'rsi_mr',
  symbol,
  timeframe: '60m',
  optimization_period_days: 30,
  params: { dca_budget_usdt: 1000, dca_tp_pct: 1.2, dca_orders: 5, dca_coverage_pct: 12, dca_multiplier_pct: 10, dca_power_coef: 1.2 },
  snapshotted_net_profit: 84.2,
  snapshotted_win_rate_pct: 71.4,
  snapshotted_max_drawdown_pct: 9.3,
  favorited_at: '2026-10-01T00:00:00Z',
  ...extra,
})
const mine = params.has('empty')
  ? []
  : [
      fav(1, 'BTCUSDT', { lab_list_id: 1 }),
      fav(2, 'ETHUSDT', { favorited_at: '2026-08-01T00:00:00Z', snapshotted_net_profit: -12 }),
      fav(3, 'SOLUSDT', { strategy_id: 'kestravel', candle_type: 'HA', params: { ks_margin: 100, sma_period: 50, band_pct: 0.7, stop_pct: 3, ks_targets: [{ price_pct: 2, size_pct: 50 }], ks_first_entry: 'flip_only' } }),
    ]
fake.reply('lab_lists', { data: [{ id: 1, name: 'Лучшие', color: 'teal', position: 1, count: 1 }], total: mine.length, unlisted: Math.max(0, mine.length - 1), max: 20 })
// `big`: counts past a thousand, written with the language's digit grouping.
if (params.has('big')) fake.reply('lab_lists', { data: [{ id: 1, name: 'Лучшие', color: 'teal', position: 1, count: 1200 }], total: 49_800, unlisted: 48_600, max: 20 })
fake.answer('lab_list', (a) => ({ data: a.list === '1' ? mine.filter((m) => m.lab_list_id === 1) : mine, meta: { last_page: 1 } }))
// `paged`: a second page that repeats the last entry of the first.
if (params.has('paged')) fake.answer('lab_list', (a) => ({ data: a.page === 1 ? mine : [mine[2], fav(4, 'XRPUSDT')], meta: { last_page: 2 } }))
fake.reply('library_list', { data: [{ favorite_id: 40, symbol: 'XRPUSDT', timeframe: '15m', optimization_period_days: 90, params: { dca_tp_pct: 0.8, dca_orders: 7 }, net_profit: 210, profit_per_month: 70, return_pct: 21, return_pct_per_month: 7, win_rate_pct: 80, max_drawdown_pct: 12, is_mine: false }], meta: { last_page: 1 } })
fake.reply('lab_list_save', { id: 2, name: 'Завтра', color: 'blue', position: 2, count: 0 })
fake.reply('lab_delete', {})
fake.reply('lab_set_list', {})
fake.reply('lab_report_get', { favorite_id: 1, candle_range: {}, report: null })
fake.reply('daemon_report_start', { report_id: 1 })
fake.reply('daemon_report_get', { state: 'done', report: mainPayload() })
fake.reply('lab_lookup', { favorite_id: 1 })
fake.reply('grid_preview', { levels: [] })
fake.reply('daemon_backtest_instruments', { symbols: ['BTCUSDT', 'ETHUSDT'], items: [] })
fake.answer('daemon_instrument_for_config', (a) => ({ symbol: a.symbol }))
fake.answer('daemon_backtest_candles', (a) => candlePage(a.fromMs as number, a.toMs as number, INTERVAL_MS[a.display as string] ?? 3_600_000, a.symbol as string, a.interval as string, a.display as string))
fake.reply('share_create', { code: 'K7Q2M9XA4B', url: 'https://vokla.io/cfg/K7Q2M9XA4B' })
fake.reply('share_link_take', null)
fake.reply('plugin:clipboard-manager|write_text', null)
if (params.has('share-refused')) fake.reject('share_create', { code: 'share_unsupported', message: 'x', params: {} })
fake.reply('daemon_trades', { trades: [], has_more: false })
fake.reply('daemon_archive', { coins: [] })
fake.reply('daemon_instrument', { qty_step: 0.001, min_order_qty: 0.001, price_tick: 0.1, min_notional: 5, max_leverage: 50, last_price: 60000 })
fake.reply('daemon_account_balance', { configured: true, mode: 'mainnet', equity: 5000, available: 5000, wallet: 5000, error: null, refusal: null })
fake.reply('daemon_jobs', { jobs: [] })
const w = window as unknown as Record<string, unknown>
w.__fake = fake

initTheme()
const pinia = createPinia()
document.getElementById('app')!.style.height = '100vh'
const app = createApp(BottomTabs).use(pinia).use(i18n)
const market = useMarketStore(pinia)
market.connected = true
market.symbol = 'BTCUSDT'
market.interval = '60'
// BTC trades row 1's settings on this connection (its budget and leverage differ, which does not
// matter); ETH trades other settings than row 2.
const coinConfig = { interval: '60', tp_pct: 1.2, orders: 5, coverage_pct: 12, multiplier_pct: 10, power_coef: 1.2, budget_usdt: 300, leverage: 3 }
const coins = [
  { connection: 0, symbol: 'BTC', state: 'running', config: coinConfig },
  { connection: 0, symbol: 'ETH', state: 'running', config: { ...coinConfig, tp_pct: 1.5 } },
] as unknown as CoinStatusView[]
useCoinsStore(pinia).coins = coins
fake.reply('daemon_coins', { coins, not_resumed: [] })
app.mount('#app')
;(document.querySelector('[data-tab-id="lab"]') as HTMLElement).click()
