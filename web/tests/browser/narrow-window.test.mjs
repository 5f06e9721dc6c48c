import { test } from 'node:test'
import assert from 'node:assert/strict'
import { browserSession, screenshot } from './chromium.mjs'
import { openScripted } from './scriptedNative.mjs'
import { NOW, terminalReplies } from './terminalFixture.mjs'
import { sweepReplies } from './sweepFixture.mjs'

// The terminal at the window's smallest size.
const session = browserSession()

const coin = (symbol, extra = {}) => ({
  connection: 1, symbol, state: 'running', in_position: true, avg_entry: 67000.5, qty: 0.015, tp_price: 67670.12, tp_error: null, trail_armed: false,
  pending_config: null, side: 'long', stop_manual: false, grid_prices: [], grid_qty: [], breakeven_price: null, realized_pnl: 12.3, reinvested: 0,
  grid_filled: 3, grid_total: 8, grid_unplaced: 0, close_unconfirmed: false, stop_after_cycle: false, tp_manual: false,
  config: { symbol, interval: '5', margin: 1000, leverage: 3, exit_mode: 'fixed' }, ...extra,
})

test('from the smallest window up the header and the bottom tab labels stay on one line in every tab', async () => {
  // the smallest window; the panel beside the watchlist, narrowest and widest with short names;
  // the long names' narrowest window
  for (const [lang, width] of ['ru', 'en'].flatMap((l) => [720, 821, 900, 1090, 1100, 1280].map((w) => [l, w]))) {
    // the running coins' count beside the first tab's name
    const coins = ['BTCUSDT', 'ETHUSDT', 'SOLUSDT', 'XRPUSDT', 'BNBUSDT', 'ADAUSDT', 'DOGEUSDT', 'TONUSDT', 'LINKUSDT', 'DOTUSDT', 'LTCUSDT', 'AVAXUSDT'].map((s) => coin(s))
    const replies = terminalReplies({ daemon_coins: { ok: { coins, not_resumed: [] } } })
    const { page } = await openScripted(session.browser, session.server.url, replies, { lang, viewport: { width, height: 560 } })
    await page.waitForSelector('.btabs__badge')
    // the header's one row (its buttons wrapped onto a second one between the widths)
    await page
      .waitForFunction(() => document.querySelector('.terminal__head').getBoundingClientRect().height < 50, null, { timeout: 5000 })
      .catch(async () => assert.fail(`${lang} at ${width}: the header is ${await page.$eval('.terminal__head', (el) => el.getBoundingClientRect().height)} px high`))
    // each tab puts its own button beside the labels: the coins' start button, the sweep's new
    // sweep, the lab's scope switch and add button
    for (const [id, control] of [['lab', 'lab-add'], ['sweep', 'sweep-new'], ['trades', null], ['active', 'start']]) {
      await page.click(`[data-tab-id="${id}"]`)
      if (control) await page.waitForSelector(`[data-action="${control}"]`)
      // every name on one line, and the strip inside the window
      const strip = () => {
        const lines = [...document.querySelectorAll('.btabs__tab')].map((tab) => {
          // the lines of the name itself (the count beside it sits a little higher)
          const tops = new Set()
          for (const node of tab.childNodes) {
            if (node.nodeType !== Node.TEXT_NODE || !node.textContent.trim()) continue
            const range = document.createRange()
            range.selectNodeContents(node)
            for (const r of range.getClientRects()) if (r.width > 0) tops.add(Math.round(r.top))
          }
          return { label: tab.textContent.trim(), lines: tops.size }
        })
        const el = document.querySelector('.btabs__strip')
        return { wrapped: lines.filter((l) => l.lines !== 1), scroll: el.scrollWidth, width: el.clientWidth }
      }
      const fits = `(${strip})()`
      await page.waitForFunction(`(() => { const s = ${fits}; return s.wrapped.length === 0 && s.scroll <= s.width })()`, null, { timeout: 5000 }).catch(async () => {
        const s = await page.evaluate(fits)
        assert.fail(`${lang} at ${width}, ${id} tab: ${s.wrapped.map((l) => `“${l.label}” on ${l.lines} lines`).join(', ')} strip ${s.scroll} in ${s.width}`)
      })
      await screenshot(page, `terminal-${width}-tabs-${id}-${lang}`)
    }
    await page.close()
  }
})

// What a page must hold at the smallest window: no scroll of the page itself, and every listed
// element whole inside the window.
async function fitsWindow(page, selectors, what) {
  const seen = await page.evaluate((sels) => ({
    page: document.documentElement.scrollHeight,
    height: innerHeight,
    out: sels.flatMap((sel) =>
      [...document.querySelectorAll(sel)]
        .filter((e) => e.getClientRects().length > 0)
        .map((e) => e.getBoundingClientRect())
        .filter((r) => r.top < 0 || r.bottom > innerHeight || r.left < 0 || r.right > innerWidth)
        .map((r) => `${sel} ${Math.round(r.top)}-${Math.round(r.bottom)}`),
    ),
  }), selectors)
  assert.ok(seen.page <= seen.height, `${what}: the page scrolls (${seen.page} > ${seen.height})`)
  assert.deepEqual(seen.out, [], `${what}: out of the window`)
}

const SIGNED_OUT = { ok: { logged_in: false, vps_connected: false, vps_host: null, locale: null } }
const SIGNED_IN = { ok: { logged_in: true, vps_connected: false, vps_host: null, locale: null } }
const DEVICE_CODE = {
  ok: {
    device_code: 'handle',
    user_code: 'WDJB-MJHT',
    verification_uri: 'https://account.vokla.invalid/device',
    verification_uri_complete: 'https://account.vokla.invalid/device?code=WDJB-MJHT',
    interval: 1,
    expires_in: 600,
  },
}

test('at the smallest window the sign-in card keeps its code, buttons and error in sight', async () => {
  for (const lang of ['ru', 'en']) {
    for (const theme of ['dark', 'light']) {
      const { page } = await openScripted(
        session.browser,
        session.server.url,
        { app_platform: { ok: 'linux' }, session_status: SIGNED_OUT, login_start: DEVICE_CODE, login_poll: { hold: true }, 'plugin:opener|open_url': { err: 'failed to open url: Operation not supported' } },
        { lang, theme, viewport: { width: 720, height: 560 } },
      )
      await page.click('.login button.primary')
      await page.waitForSelector('.login__code')
      await fitsWindow(page, ['.login__card', '.login__card button'], `${lang}/${theme} code`)
      // the page that will not open: the error with the link by hand comes under the buttons
      await page.click('.login button.primary')
      await page.waitForSelector('.login__error')
      await fitsWindow(page, ['.login__card', '.login__card button', '.login__error'], `${lang}/${theme} error`)
      await screenshot(page, `signin-720x560-error-${lang}-${theme}`)
      await page.close()
    }
  }
})

test('at the smallest window the server setup shows its whole form with its buttons', async () => {
  for (const lang of ['ru', 'en']) {
    const { page } = await openScripted(
      session.browser,
      session.server.url,
      { app_platform: { ok: 'linux' }, session_status: SIGNED_IN },
      { lang, viewport: { width: 720, height: 560 } },
    )
    await page.waitForSelector('form.setup__form')
    await fitsWindow(page, ['.setup__card', '.setup__card button', '.setup__card input'], `${lang} install`)
    await screenshot(page, `setup-720x560-install-${lang}`)
    await page.click('.setup__tabs button:nth-child(2)')
    await page.waitForSelector('.setup__field textarea')
    await fitsWindow(page, ['.setup__card', '.setup__card button', '.setup__card textarea'], `${lang} pairing`)
    await screenshot(page, `setup-720x560-pairing-${lang}`)
    await page.close()
  }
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

// Whether the first element matching `selector` has a height and lies whole inside the client
// area of every scroller that holds it up to the bottom panel, and inside the window; with
// `where`, the rectangles instead.
function shownWhole([selector, where]) {
  const row = document.querySelector(selector)
  if (!row) return where ? 'no row' : false
  const r = row.getBoundingClientRect()
  let top = 0
  let bottom = innerHeight
  for (let el = row.parentElement; el; el = el.parentElement) {
    const s = getComputedStyle(el)
    if (s.overflowX !== 'visible' || s.overflowY !== 'visible') {
      const b = el.getBoundingClientRect()
      top = Math.max(top, b.top + el.clientTop)
      bottom = Math.min(bottom, b.top + el.clientTop + el.clientHeight)
    }
    if (el.classList.contains('btabs')) break
  }
  if (where) return `${Math.round(r.top)}-${Math.round(r.bottom)} in ${Math.round(top)}-${Math.round(bottom)}`
  return r.height > 0 && r.top >= top - 0.5 && r.bottom <= bottom + 0.5
}

test('at the smallest window every bottom tab shows its head and its first row whole, the chart giving way', async () => {
  const MIN = 60_000
  const trade = (id, kind, ago, extra = {}) => ({ id, connection: 1, symbol: 'BTCUSDT', ts_ms: NOW - ago * MIN, kind, qty: 0.01, price: 67000, fee: 0.04, pnl: null, cycle_id: 100, side: 'long', ...extra })
  // an own lab entry whose entry conditions wrap over several lines, in a lab with lists
  const entry = {
    favorite_id: 1, strategy_id: 'rsi_mr', symbol: 'BTCUSDT', timeframe: '60m', optimization_period_days: 30, favorited_at: '2026-10-01T00:00:00Z',
    params: {
      dca_budget_usdt: 1000, dca_tp_pct: 1.2, dca_orders: 5, dca_coverage_pct: 12, dca_multiplier_pct: 10, dca_power_coef: 1.2,
      entry_filters: [{ kind: 'rsi', period: 14, entry: 30, tf: '15m' }, { kind: 'stoch', k: 14, smooth: 3, entry: 20, tf: '4h' }, { kind: 'macd', fast: 12, slow: 26, signal: 9, hist_pct: 0.1 }, { kind: 'dump', drop_pct: 3, tf: '1h' }],
    },
    snapshotted_net_profit: 84.2, snapshotted_win_rate_pct: 71.4, snapshotted_max_drawdown_pct: 9.3,
  }
  const replies = sweepReplies({
    daemon_coins: { ok: { coins: [coin('BTCUSDT')], not_resumed: [] } },
    daemon_trades: { ok: { trades: [trade(2, 'tp_close', 5, { pnl: 4.1 }), trade(1, 'entry', 60)], has_more: false } },
    lab_list: { ok: { data: [entry], meta: { last_page: 1 } } },
    lab_lists: { ok: { data: [{ id: 1, name: 'Лучшие', color: 'teal', position: 1, count: 0 }], total: 1, unlisted: 1, max: 20 } },
  })
  const FIRST = { active: 'tr[data-symbol]', trades: '.cy__head', sweep: '[data-job]', lab: 'tr[data-row]' }
  for (const lang of ['ru', 'en']) {
    // the disk banner takes the column two more lines
    const { page, problems } = await openScripted(session.browser, session.server.url, replies, { lang, viewport: { width: 720, height: 560 } })
    await page.waitForSelector('.terminal__banner')
    for (const [id, selector] of Object.entries(FIRST)) {
      await page.click(`[data-tab-id="${id}"]`)
      await page
        .waitForFunction(shownWhole, [selector, false], { timeout: 10_000 })
        .catch(async () => assert.fail(`${lang}, ${id} tab: the first row is not shown whole (${await page.evaluate(shownWhole, [selector, true])})`))
      await screenshot(page, `terminal-720x560-first-row-${id}-${lang}`)
    }
    assert.deepEqual(problems, [])
    await page.close()
  }
  // a roomy window keeps the default two to one
  const { page } = await openScripted(session.browser, session.server.url, replies, { viewport: { width: 1280, height: 820 } })
  await page.click('[data-tab-id="lab"]')
  await page.waitForSelector('tr[data-row]')
  const [chart, bottom] = await page.$$eval('.terminal__left > *', (els) => els.map((e) => e.getBoundingClientRect().height))
  assert.ok(Math.abs(chart - 2 * bottom) <= 2, `1280×820: chart ${chart} px over a panel of ${bottom} px`)
  await page.close()
})
