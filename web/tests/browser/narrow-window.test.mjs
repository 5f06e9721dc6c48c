import { test } from 'node:test'
import assert from 'node:assert/strict'
import { browserSession, screenshot } from './chromium.mjs'
import { openScripted } from './scriptedNative.mjs'
import { terminalReplies } from './terminalFixture.mjs'

// The terminal at the window's smallest size.
const session = browserSession()

test('at the smallest window the bottom tab labels stay on one line', async () => {
  for (const lang of ['ru', 'en']) {
    const { page } = await openScripted(session.browser, session.server.url, terminalReplies(), { lang, viewport: { width: 720, height: 560 } })
    await page.waitForSelector('[data-tab-id="sweep"]')
    // the lab's strip holds the most: its scope switch and its add button
    await page.click('[data-tab-id="lab"]')
    await page.waitForSelector('[data-action="lab-add"]')
    const lines = await page.$$eval('.btabs__tab', (tabs) =>
      tabs.map((tab) => {
        const range = document.createRange()
        range.selectNodeContents(tab)
        const tops = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)))
        return { label: tab.textContent.trim(), lines: tops.size }
      }),
    )
    for (const { label, lines: n } of lines) assert.equal(n, 1, `${lang}: “${label}” on ${n} lines`)
    await screenshot(page, `terminal-720-tabs-${lang}`)
    await page.close()
  }
})

const coin = (symbol, extra = {}) => ({
  connection: 1, symbol, state: 'running', in_position: true, avg_entry: 67000.5, qty: 0.015, tp_price: 67670.12, tp_error: null, trail_armed: false,
  pending_config: null, side: 'long', stop_manual: false, grid_prices: [], grid_qty: [], breakeven_price: null, realized_pnl: 12.3, reinvested: 0,
  grid_filled: 3, grid_total: 8, grid_unplaced: 0, close_unconfirmed: false, stop_after_cycle: false, tp_manual: false,
  config: { symbol, interval: '5', margin: 1000, leverage: 3, exit_mode: 'fixed' }, ...extra,
})

test('at the smallest window every chart tool, the coins table and the header fit', async () => {
  // with and without the disk banner, which takes the chart two more lines
  const cases = [
    { name: 'banner', replies: terminalReplies({ daemon_coins: { ok: { coins: [coin('BTCUSDT'), coin('ETHUSDT', { state: 'paused', in_position: false })], not_resumed: [] } } }) },
    { name: 'plain', replies: terminalReplies({ app_update_check: { ok: null }, daemon_coins: { ok: { coins: [], not_resumed: [] } } }) },
  ]
  cases[1].replies.daemon_sync.ok.disk_free_bytes = 90 * 1024 ** 3
  for (const lang of ['ru', 'en']) {
    for (const { name, replies } of cases) {
      const { page } = await openScripted(session.browser, session.server.url, replies, { lang, viewport: { width: 720, height: 560 } })
      await page.waitForSelector('[data-tool="clear"]')
      await page.waitForSelector('.active__table thead th')
      // every tool lies inside the chart's body and is what a press at its centre reaches
      const tools = await page.$$eval('.pchart__tools [data-tool]', (buttons) => {
        const body = document.querySelector('.pchart__body').getBoundingClientRect()
        return buttons.map((b) => {
          const r = b.getBoundingClientRect()
          const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)
          return { tool: b.dataset.tool, inside: r.top >= body.top && r.bottom <= body.bottom, reached: b.contains(hit), at: `${hit?.className} ${Math.round(r.top)}-${Math.round(r.bottom)} in ${Math.round(body.top)}-${Math.round(body.bottom)}` }
        })
      })
      for (const t of tools) assert.ok(t.inside && t.reached, `${lang}/${name}: the tool “${t.tool}” is out of reach (${t.at})`)
      // the coins table needs no sideways scroll and no header is covered by the pinned actions
      const table = await page.$eval('.active', (el) => ({ scroll: el.scrollWidth, width: el.clientWidth }))
      assert.ok(table.scroll <= table.width, `${lang}/${name}: the coins table scrolls sideways (${table.scroll} > ${table.width})`)
      const covered = await page.$$eval('.active__table thead th', (ths) => {
        const pinned = ths.at(-1).getBoundingClientRect()
        return ths.slice(0, -1).filter((th) => th.getBoundingClientRect().right > pinned.left + 0.5).map((th) => th.textContent.trim())
      })
      assert.deepEqual(covered, [], `${lang}/${name}: headers under the actions column`)
      // the header's controls stay on its one line
      const tops = await page.$$eval('.terminal__head > *', (els) => [...new Set(els.filter((e) => e.getBoundingClientRect().height > 0).map((e) => Math.round(e.getBoundingClientRect().top + e.getBoundingClientRect().height / 2)))])
      assert.ok(Math.max(...tops) - Math.min(...tops) <= 2, `${lang}/${name}: the header wraps`)
      await screenshot(page, `terminal-720x560-${name}-${lang}`)
      await page.close()
    }
  }
})
