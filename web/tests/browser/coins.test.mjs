import { test } from 'node:test'
import assert from 'node:assert/strict'
import { browserSession, screenshot } from './chromium.mjs'
import { fakeNativeScript, ipcCalls } from './fakeNative.mjs'
import { terminalReplies } from './terminalFixture.mjs'

// The bottom panel's active coins in the built page, with a scripted set of coins.
const session = browserSession()

const config = (symbol, extra = {}) => ({ symbol, interval: '5', margin: 1000, leverage: 3, exit_mode: 'fixed', ...extra })
const coin = (symbol, extra = {}, cfg = {}) => ({
  connection: 1,
  symbol,
  state: 'running',
  in_position: true,
  avg_entry: 67000.5,
  qty: 0.015,
  tp_price: 67670.12,
  tp_error: null,
  trail_armed: false,
  pending_config: null,
  side: 'long',
  stop_manual: false,
  grid_prices: [],
  grid_qty: [],
  breakeven_price: null,
  realized_pnl: 12.3456,
  reinvested: 12.5,
  grid_filled: 3,
  grid_total: 8,
  grid_unplaced: 0,
  close_unconfirmed: false,
  stop_after_cycle: false,
  tp_manual: false,
  config: config(symbol, cfg),
  ...extra,
})
const COINS = {
  coins: [
    coin('BTCUSDT'),
    coin('ETHUSDT', { state: 'paused', in_position: false, qty: null, avg_entry: null, tp_price: null, realized_pnl: -3.2, side: undefined }),
    coin('SOLUSDT', { grid_total: 25, grid_filled: 10, grid_unplaced: 2, tp_error: 'order rejected', pending_config: config('SOLUSDT') }),
    coin('spot:ETHUSDT', { in_position: false, side: undefined, qty: null, avg_entry: null, warmup: { have: 40, need: 200 } }, { leverage: 1 }),
  ],
  not_resumed: [{ connection: 1, symbol: 'XRPUSDT', config: config('XRPUSDT'), state: 'running', reason: { code: 'exchange_down', message: 'биржа не отвечает' }, retrying: true, since_ms: 0, attempts: 3, realized_pnl: 0 }],
}

test('active coins in both themes and languages', async () => {
  for (const theme of ['dark', 'light']) {
    for (const lang of ['ru', 'en']) {
      for (const width of [1280, 600]) {
        const page = await session.browser.context.newPage()
        await page.setViewportSize({ width, height: width === 600 ? 860 : 820 })
        const errors = []
        page.on('pageerror', (e) => errors.push(String(e)))
        await page.addInitScript(fakeNativeScript(terminalReplies({ daemon_coins: { ok: COINS } })))
        await page.addInitScript(([t, l]) => {
          localStorage.setItem('vokla.theme', t)
          localStorage.setItem('vokla.locale', l)
          localStorage.setItem('zorvan.layout.chart_split.desktop', '0.45')
          localStorage.setItem('zorvan.layout.chart_split.phone', '0.35')
        }, [theme, lang])
        await page.goto(session.server.url + '/')
        await page.waitForSelector('tr[data-symbol="BTCUSDT"]')
        assert.equal(await page.locator('.active__table tbody tr').count(), 5)
        assert.equal((await ipcCalls(page, 'daemon_coins')).at(-1).all, true, 'several connections: coins of all of them')
        await screenshot(page, `coins-active-${width}-${theme}-${lang}`)
        assert.deepEqual(errors, [])
        await page.close()
      }
    }
  }
})
