import { test } from 'node:test'
import assert from 'node:assert/strict'
import { browserSession, screenshot } from './chromium.mjs'
import { openScripted, callsOf, LANGS, THEMES } from './scriptedNative.mjs'
import { terminalReplies, NOW } from './terminalFixture.mjs'
import { strayFaces } from './faces.mjs'

// The journal, the archive rows, the coin settings sheet and the phone row sheet in the built
// page against a scripted native side.
const session = browserSession()

const MIN = 60_000
let nextId = 1
const trade = (kind, ago, extra = {}) => ({ id: nextId++, connection: 1, symbol: 'BTCUSDT', ts_ms: NOW - ago * MIN, kind, qty: 0.01, price: 67000, fee: 0.0368, pnl: null, cycle_id: 100, side: 'long', ...extra })
const page1 = [
  trade('grid_add', 5, { cycle_id: 300, symbol: 'ETHUSDT', price: 3400 }),
  trade('entry', 40, { cycle_id: 300, symbol: 'ETHUSDT', price: 3420 }),
  trade('tp_close', 90, { pnl: 4.125, fee: 0.04 }),
  trade('grid_add', 200),
  trade('grid_add', 260),
  trade('entry', 300),
  trade('stop_close', 1500, { cycle_id: 50, symbol: 'SOLUSDT', pnl: -2.5, side: 'short', price: 180 }),
  trade('funding', 1600, { cycle_id: 50, symbol: 'SOLUSDT', fee: 0.012, side: null }),
  trade('entry', 3000, { cycle_id: 50, symbol: 'SOLUSDT', side: 'short', price: 182 }),
]
const page2 = [trade('tp_close', 5000, { cycle_id: 20, pnl: 1.5 }), trade('entry', 5100, { cycle_id: 20 })]
const cfg = (symbol, extra = {}) => ({ symbol, interval: '5', margin: 1000, leverage: 3, exit_mode: 'trailing', trail_activation_pct: 1.2, trail_distance_pct: 1.2, exit_base: 'breakeven', orders: 8, coverage_pct: 12, multiplier_pct: 10, grid_shape: 'power', power_coef: 1.3, reinvest: true, reinvest_pct: 50, entry: [{ kind: 'rsi', tf: '15', period: 14, entry_below: 30 }, { kind: 'dump', tf: '60', drop_pct: 3 }], ...extra })
const coin = (symbol, extra = {}) => ({ connection: 1, symbol, state: 'running', in_position: true, avg_entry: 67000.5, qty: 0.015, tp_price: 67670.12, tp_error: null, trail_armed: true, pending_config: null, side: 'long', stop_manual: false, grid_prices: [], grid_qty: [], breakeven_price: null, realized_pnl: 12.3456, reinvested: 12.5, grid_filled: 3, grid_total: 8, grid_unplaced: 0, close_unconfirmed: false, stop_after_cycle: false, tp_manual: false, config: cfg(symbol), ...extra })
const ARCHIVE = [
  { id: 7, connection: 1, symbol: 'DOGEUSDT', config: cfg('DOGEUSDT', { leverage: 5 }), started_at_ms: NOW - 9 * 86_400_000, stopped_at_ms: NOW - 86_400_000, stop_kind: 'manual_kept', realized_pnl: -1.25 },
  { id: 8, connection: 1, symbol: 'spot:ETHUSDT', config: cfg('spot:ETHUSDT', { leverage: 1 }), started_at_ms: NOW - 5 * 86_400_000, stopped_at_ms: NOW - 3600_000, stop_kind: 'kept', realized_pnl: 3.5 },
]

function script() {
  return terminalReplies({
    daemon_coins: { ok: { coins: [coin('BTCUSDT', { pending_config: cfg('BTCUSDT', { trail_distance_pct: 0.8 }) })], not_resumed: [] } },
    daemon_archive: { ok: { coins: ARCHIVE } },
    daemon_trades: { ok: { trades: page1, has_more: false } },
    daemon_trade_symbols: { ok: { symbols: ['BTCUSDT', 'ETHUSDT', 'SOLUSDT'] } },
    export_csv: { ok: '/home/user/Downloads/zorvan-trades.csv' },
  })
}

test('journal cycles, the archive and the settings sheet in both themes and languages', async () => {
  for (const theme of THEMES) {
    for (const lang of LANGS) {
      const { page, problems } = await openScripted(session.browser, session.server.url, script(), { lang, theme, viewport: { width: 1280, height: 900 } })
      await page.evaluate(() => localStorage.setItem('zorvan.layout.chart_split.desktop', '0.3'))
      await page.reload()
      await page.waitForSelector('tr[data-symbol="BTCUSDT"]')
      await page.click('[data-action="archive"]')
      await page.waitForSelector('tr[data-archive="7"]')
      assert.equal(await page.evaluate(() => localStorage.getItem('archive:open')), '1')
      // the first press on an archived row's remove arms it: the worded button with its bin
      await page.click('tr[data-archive="7"] [data-action="forget"]')
      await page.waitForSelector('tr[data-archive="7"] .word[data-action="forget"]')
      await screenshot(page, `coins-archive-${theme}-${lang}`)
      assert.deepEqual(await strayFaces(page), [], `${theme}/${lang}: texts of the terminal and its archive in a fallback face`)

      await page.click('tr[data-symbol="BTCUSDT"] [data-action="settings"]')
      await page.waitForSelector('[data-sheet="settings"]')
      const sheet = await page.locator('[data-sheet="settings"]').textContent()
      assert.match(sheet, lang === 'ru' ? /трейлинг 1.2%.*трейлинг: активация 1.2%, отступ 0.8%/ : /trailing 1.2%.*trailing: arming 1.2%, callback 0.8%/)
      await screenshot(page, `coins-settings-${theme}-${lang}`)
      await page.click('[data-sheet="settings"] .cs__x')

      await page.click('[data-tab-id="trades"]')
      await page.waitForSelector('[data-cycle="BTCUSDT#100"]')
      await page.click('[data-cycle="BTCUSDT#100"] .cy__head')
      await page.click('[data-cycle="SOLUSDT#50"] .cy__head')
      const btc = await page.locator('[data-cycle="BTCUSDT#100"]').textContent()
      assert.match(btc, lang === 'ru' ? /докупок 2/ : /add-ons 2/)
      assert.match(btc, /\+4\.0146/) // 4.125 minus the fees of the entry and both adds
      assert.match(await page.locator('.jr__count').textContent(), /^9 /)
      await screenshot(page, `coins-journal-${theme}-${lang}`)
      assert.deepEqual(await strayFaces(page), [], `${theme}/${lang}: texts of the journal and its export button in a fallback face`)
      assert.deepEqual(problems, [])
      await page.close()
    }
  }
})

test('the journal pages in as the tail comes into view and exports every filtered row', async () => {
  const { page } = await openScripted(session.browser, session.server.url, script())
  await page.waitForSelector('[data-tab-id="trades"]')
  await page.evaluate(
    ([a, b, last]) =>
      window.__native.set('daemon_trades', {
        byArgs: [
          { when: { beforeTs: null }, ok: { trades: a, has_more: true } },
          { when: { beforeTs: last, limit: 1000 }, ok: { trades: b, has_more: false } },
          { when: { beforeTs: last }, ok: { trades: b, has_more: false } },
        ],
      }),
    [page1, page2, page1.at(-1).ts_ms],
  )
  await page.click('[data-tab-id="trades"]')
  await page.waitForSelector('[data-cycle="BTCUSDT#20"]')
  const queries = await callsOf(page, 'daemon_trades')
  const more = queries.find((q) => q.beforeTs !== null && q.beforeTs !== undefined)
  assert.equal(more.beforeTs, page1.at(-1).ts_ms)
  await page.click('[data-action="export"]')
  await page.waitForSelector('[data-line="saved"]')
  const [csv] = await callsOf(page, 'export_csv')
  assert.equal(csv.name, 'zorvan-trades')
  const lines = csv.content.split('\n')
  assert.equal(lines[0], 'time,symbol,kind,qty,price,fee,pnl,cycle_id')
  assert.equal(lines.length, 1 + page1.length + page2.length, 'every row, not only those on screen')
  await page.close()
})

test('phone: the row sheet of a coin and of an archived coin', async () => {
  for (const theme of THEMES) {
    for (const lang of LANGS) {
      const { page, problems } = await openScripted(session.browser, session.server.url, script(), { lang, theme, viewport: { width: 390, height: 844 } })
      await page.waitForSelector('tr[data-symbol="BTCUSDT"]')
      await page.click('tr[data-symbol="BTCUSDT"] [data-action="more"]')
      await page.waitForSelector('[data-sheet="row"]')
      await screenshot(page, `coins-rowsheet-${theme}-${lang}`)
      await page.keyboard.press('Escape')
      await page.waitForSelector('[data-sheet="row"]', { state: 'detached' })
      await page.click('[data-action="archive"]')
      await page.click('tr[data-archive="7"] [aria-label]')
      await page.click('[data-sheet="row"] [data-action="forget"]')
      // the first tap arms and keeps the sheet open
      assert.equal(await page.locator('[data-sheet="row"] [data-action="forget"].armed').count(), 1)
      await page.click('[data-sheet="row"] [data-action="forget"]')
      await page.waitForSelector('[data-sheet="row"]', { state: 'detached' })
      assert.deepEqual(await callsOf(page, 'daemon_archive_delete'), [{ id: 7, connection: 1 }])
      assert.deepEqual(problems, [])
      await page.close()
    }
  }
})
