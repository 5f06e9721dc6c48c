// A paired server with two exchange connections, as the terminal sees it through the native
// side: the replies of the commands it asks at start and a helper that delivers live events.
const HOUR = 3_600_000
const NOW = Date.UTC(2026, 11, 15, 9, 0)

function klines(count, start = NOW - count * 5 * 60_000) {
  let price = 67_250
  return Array.from({ length: count }, (_, i) => {
    const open = price
    price = price + Math.sin(i / 7) * 40 + (i % 5) - 2
    return { start_ts_ms: start + i * 300_000, open, high: Math.max(open, price) + 12, low: Math.min(open, price) - 12, close: price, volume: 10, turnover: 10 * price }
  })
}

export const CONNECTIONS = [
  { id: 1, exchange: 'bybit', mode: 'mainnet', account: '4412', label: 'Основной', primary: true, quote_asset: 'USDT' },
  { id: 2, exchange: 'hyperliquid', mode: 'mainnet', account: '0xabc', label: null, primary: false, quote_asset: 'USDC' },
  { id: 3, exchange: 'bybit', mode: 'demo', account: '77', label: 'Demo', primary: false, quote_asset: 'USDT' },
]

export function terminalReplies(extra = {}) {
  const ok = (value) => ({ ok: value })
  return {
    session_status: ok({ logged_in: true, vps_connected: true, vps_host: '203.0.113.7', locale: null }),
    app_version: ok('1.6.1'),
    app_update_check: ok({ version: '1.7.0', notes: '', download_url: 'https://example.invalid/z.msi' }),
    daemon_sync: ok({
      version: '1.6.1',
      protocol_ok: true,
      daemon_protocol: 57,
      client_protocol: 57,
      quote_asset: 'USDT',
      exchange: 'bybit',
      disk_free_bytes: 900 * 1024 ** 2,
      connections: CONNECTIONS,
    }),
    daemon_exchange_keys_status: ok({ configured: true, agent_rejected: false, keys_unreadable: false, margin_isolated: false, exchange: 'bybit', agent_valid_until_ms: null }),
    daemon_account_balance: ok({ configured: true, mode: 'mainnet', equity: 12_450.37, available: 9000, wallet: 12_000, error: null, refusal: null }),
    daemon_coins: ok({ coins: [], not_resumed: [] }),
    daemon_archive: ok({ coins: [] }),
    daemon_trades: ok({ trades: [], has_more: false }),
    daemon_watchlist: ok({ symbols: ['BTCUSDT', 'ETHUSDT', 'SOLUSDT', 'spot:ETHUSDT', 'XRPUSDT', 'DOGEUSDT'] }),
    daemon_instruments: ok({ symbols: ['BTCUSDT', 'BTCPERP'], items: [] }),
    daemon_instrument: ok({ qty_step: 0.001, min_order_qty: 0.001, price_tick: 0.1 }),
    daemon_klines: ok({ symbol: 'BTCUSDT', interval: '5', klines: klines(600) }),
    ...extra,
  }
}

export const TICKERS = [
  ['BTCUSDT', 67_312.5, 0.0213],
  ['ETHUSDT', 3_412.25, -0.0081],
  ['SOLUSDT', 182.4, 0.0004],
  ['spot:ETHUSDT', 3_410.9, -0.0079],
  ['XRPUSDT', 0.61234, 0],
  ['DOGEUSDT', 0.1623, null],
]

/** Delivers one event to every page registration of its name, as the shell does. */
export async function emit(page, event, payload) {
  await page.evaluate(
    ([event, payload]) => {
      for (const c of window.__ipcCalls) {
        if (c.cmd === 'plugin:event|listen' && c.args.event === event) {
          window.__ZORVAN_IPC__.dispatch(c.args.handler, { event, id: null, payload })
        }
      }
    },
    [event, payload],
  )
}

export { HOUR, NOW }
