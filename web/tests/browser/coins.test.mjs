import { test } from 'node:test'
import assert from 'node:assert/strict'
import { browserSession, screenshot } from './chromium.mjs'
import { fakeNativeScript, ipcCalls } from './fakeNative.mjs'
import { terminalReplies } from './terminalFixture.mjs'
import { hiddenCells } from './tableView.mjs'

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

// Coins in most of the states a row can show at once: a position to adopt, a second-strategy
// stop moved by hand, a trailing exit not yet armed, an exit the exchange refused, a take moved
// by hand, warm-up and waiting settings, a grid with orders left out, and a coin that did not
// resume after a restart.
const BUSY_COINS = {
  coins: [
    coin('BTCUSDT', { tp_price: 65124.7312, tp_manual: true, grid_total: 25, grid_filled: 10 }),
    coin('DOGEUSDT', {
      in_position: false,
      qty: null,
      avg_entry: null,
      tp_price: null,
      side: undefined,
      entry_error: 'position exists',
      entry_refusal: { code: 'position_exists', message: 'position exists', params: {} },
      pending_config: config('DOGEUSDT'),
    }),
    coin('ETHUSDT', { tp_price: null, stop_price: 3312.6, stop_manual: true, realized_total: 88.125 }, { strategy: 'kestravel', leverage: 10, margin: 25000 }),
    coin('SOLUSDT', { tp_price: null, targets_error: 'no target', warmup: { have: 40, need: 200 } }, { exit_mode: 'trailing' }),
    coin('XRPUSDT', { tp_error: 'order rejected', grid_unplaced: 2, entry_error: 'rejected', realized_pnl: -1234.5678 }),
    coin('spot:ETHUSDT', { state: 'stopping', in_position: false, side: undefined, qty: null, avg_entry: null, warmup: { have: 40, need: 200 } }, { leverage: 1 }),
  ],
  not_resumed: [
    { connection: 1, symbol: 'ADAUSDT', config: config('ADAUSDT'), state: 'running', reason: { code: 'exchange_down', message: 'биржа не отвечает' }, retrying: false, since_ms: 0, attempts: 3, realized_pnl: 0 },
    { connection: 1, symbol: 'LTCUSDT', config: config('LTCUSDT'), state: 'running', reason: { code: 'coin_resuming', message: '' }, retrying: true, since_ms: 0, attempts: 1, realized_pnl: 4.5 },
  ],
}

test('at the default window the active table fits its column and every cell stands whole', async () => {
  for (const [width, height] of [[1280, 820], [1400, 900]]) {
    for (const theme of ['dark', 'light']) {
      for (const lang of ['ru', 'en']) {
        const page = await session.browser.context.newPage()
        await page.setViewportSize({ width, height })
        await page.addInitScript(fakeNativeScript(terminalReplies({ daemon_coins: { ok: BUSY_COINS } })))
        await page.addInitScript(([t, l]) => {
          localStorage.setItem('vokla.theme', t)
          localStorage.setItem('vokla.locale', l)
          localStorage.setItem('zorvan.layout.chart_split.desktop', '0.3')
        }, [theme, lang])
        await page.goto(session.server.url + '/')
        await page.waitForSelector('tr[data-symbol="LTCUSDT"]')
        await page.waitForSelector('.active__table [data-symbol="DOGEUSDT"] .word.go')
        if (width === 1280) await screenshot(page, `coins-active-busy-${width}-${theme}-${lang}`)
        const scroll = await page.$eval('.active', (s) => ({ width: s.scrollWidth, client: s.clientWidth }))
        const problems = await hiddenCells(page, '.active__table', '.active')
        if (scroll.width > scroll.client) problems.unshift(`the table is ${scroll.width} px in a ${scroll.client} px column`)
        assert.deepEqual(problems, [], `${width} ${theme} ${lang}`)
        await page.close()
      }
    }
  }
})
