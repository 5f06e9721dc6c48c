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


const LONG_NAMES = {
  ru: ['Активные', 'Журнал сделок', 'Подбор параметров', 'Лаборатория'],
  en: ['Active', 'Trade journal', 'Parameter sweep', 'Lab'],
}

// The fuller forms a wide window shows: the long names, and the host and the labelled update
// chip as laid out there.
async function fullForms(page, lang) {
  const forms = await page.evaluate(() => {
    const shown = (selector) => [...document.querySelectorAll(selector)].find((e) => e.checkVisibility({ visibilityProperty: true }))
    return { host: shown('.terminal__host')?.outerHTML, chip: shown('.terminal__update:not(.round)')?.outerHTML }
  })
  assert.ok(forms.host && forms.chip, `${lang}: a wide window shows the host and the update chip's label`)
  return { ...forms, names: LONG_NAMES[lang] }
}

// In the page: what is wrong with the bottom strip and the header as laid out now. Each must hold
// its controls whole on one row inside its paddings, and each shorter form must stand only where
// the fuller one would not fit with a pixel to spare: the short names, the lab's scope switch on a
// row of its own, a hidden host, the update chip without its label. Each fuller form is put in for
// a moment and taken out again.
function roomFaults({ full, check }) {
  const faults = []
  const strip = document.querySelector('.btabs__strip')
  const head = document.querySelector('.terminal__head')
  // whether every control of a row stands inside its paddings, and with `spare` pixels more
  // taken from its room (what a spacer or an automatic margin leaves over comes out first)
  const fits = (row, spare) => {
    const padding = row.style.paddingRight
    const style = getComputedStyle(row)
    row.style.paddingRight = `${parseFloat(style.paddingRight) + spare}px`
    const edge = row.getBoundingClientRect().right - parseFloat(getComputedStyle(row).paddingRight)
    const right = Math.max(...[...row.querySelectorAll('button, [role="tab"]')].filter((b) => b.checkVisibility()).map((b) => b.getBoundingClientRect().right))
    const held = right <= edge + 0.5 && row.scrollWidth <= row.clientWidth && (row !== head || row.getBoundingClientRect().height < 50)
    row.style.paddingRight = padding
    return held
  }
  const stripFits = (spare = 0) => fits(strip, spare)
  const headFits = (spare = 0) => fits(head, spare)
  const visible = (selector) => [...document.querySelectorAll(selector)].find((e) => e.checkVisibility({ visibilityProperty: true }))
  const element = (html) => {
    const t = document.createElement('template')
    t.innerHTML = html
    return t.content.firstElementChild
  }
  if (!stripFits()) faults.push(`the strip holds ${strip.scrollWidth} px in ${strip.clientWidth}`)
  if (!headFits()) faults.push(`the header takes ${Math.round(head.getBoundingClientRect().height)} px and ${head.scrollWidth} in ${head.clientWidth}`)
  const names = [...document.querySelectorAll('.btabs__tab')].map((tab) => [...tab.childNodes].find((n) => n.nodeType === Node.TEXT_NODE && n.textContent.trim()))
  const shown = names.map((n) => n.textContent)
  const row = document.querySelector('.btabs__row [data-role="scope-switch"]')
  if (row) {
    const home = [row.parentNode, row.nextSibling]
    document.querySelector('.btabs__strip [data-action="lab-add"]').before(row)
    if (stripFits(1)) faults.push('the scope switch has a row of its own though the strip holds it')
    home[0].insertBefore(row, home[1])
  } else if (shown.some((text, i) => text.trim() !== full.names[i])) {
    names.forEach((n, i) => (n.textContent = ` ${full.names[i]} `))
    if (stripFits(1)) faults.push(`short names (${shown.map((x) => x.trim()).join(', ')}) though the long ones fit`)
    names.forEach((n, i) => (n.textContent = shown[i]))
  }
  const chip = visible('.terminal__update')
  if (chip?.classList.contains('round')) {
    const labelled = element(full.chip)
    chip.replaceWith(labelled)
    if (headFits(1)) faults.push('the update chip has no label though it fits')
    labelled.replaceWith(chip)
  } else if (!visible('.terminal__host') && innerWidth > 700) {
    const host = element(full.host)
    visible('.achip').after(host)
    if (headFits(1)) faults.push('no host though it fits')
    host.remove()
  }
  return check ? faults.length === 0 : faults
}

async function roomHolds(page, full, what) {
  await page.waitForFunction(roomFaults, { full, check: true }, { timeout: 5000 }).catch(async () => {
    assert.fail(`${what}: ${(await page.evaluate(roomFaults, { full })).join('; ')}`)
  })
}

test('from the smallest window up the header and the bottom strip hold their controls on one line, in their fullest forms that fit', async () => {
  // the widest window first, whose fuller forms the narrower ones try; the panel beside the
  // watchlist at its widest and narrowest; the one-column window; the smallest window
  const full = {}
  for (const [lang, width] of ['ru', 'en'].flatMap((l) => [1280, 1100, 1024, 960, 900, 821, 720].map((w) => [l, w]))) {
    // the running coins' count beside the first tab's name
    const coins = ['BTCUSDT', 'ETHUSDT', 'SOLUSDT', 'XRPUSDT', 'BNBUSDT', 'ADAUSDT', 'DOGEUSDT', 'TONUSDT', 'LINKUSDT', 'DOTUSDT', 'LTCUSDT', 'AVAXUSDT'].map((s) => coin(s))
    const replies = terminalReplies({ daemon_coins: { ok: { coins, not_resumed: [] } } })
    const { page } = await openScripted(session.browser, session.server.url, replies, { lang, viewport: { width, height: 560 } })
    await page.waitForSelector('.btabs__badge')
    await page.waitForSelector('.terminal__update')
    if (width === 1280) full[lang] = await fullForms(page, lang)
    // each tab puts its own button beside the labels: the coins' start button, the sweep's new
    // sweep, the lab's scope switch and add button
    for (const [id, control] of [['lab', 'lab-add'], ['sweep', 'sweep-new'], ['trades', null], ['active', 'start']]) {
      await page.click(`[data-tab-id="${id}"]`)
      if (control) await page.waitForSelector(`[data-action="${control}"]`)
      // every name on one line
      const strip = (check) => {
        const wrapped = [...document.querySelectorAll('.btabs__tab')]
          .map((tab) => {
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
          .filter((l) => l.lines !== 1)
        return check ? wrapped.length === 0 : wrapped
      }
      await page.waitForFunction(strip, true, { timeout: 5000 }).catch(async () => {
        assert.fail(`${lang} at ${width}, ${id} tab: ${(await page.evaluate(strip, false)).map((l) => `“${l.label}” on ${l.lines} lines`).join(', ')}`)
      })
      await roomHolds(page, full[lang], `${lang} at ${width}, ${id} tab`)
      await screenshot(page, `terminal-${width}-tabs-${id}-${lang}`)
    }
    await page.close()
  }
})

test('the tab names, the host and the update chip’s label follow the room as the window is resized and the language switched', async () => {
  const coins = ['BTCUSDT', 'ETHUSDT', 'SOLUSDT'].map((s) => coin(s))
  const { page, problems } = await openScripted(session.browser, session.server.url, terminalReplies({ daemon_coins: { ok: { coins, not_resumed: [] } } }), { lang: 'en', viewport: { width: 1280, height: 700 } })
  await page.waitForSelector('.btabs__badge')
  await page.waitForSelector('.terminal__update')
  const full = { en: await fullForms(page, 'en') }
  for (const id of ['lab', 'active']) {
    await page.click(`[data-tab-id="${id}"]`)
    for (let width = 1280; width >= 720; width -= 16) {
      await page.setViewportSize({ width, height: 700 })
      await roomHolds(page, full.en, `en at ${width}, ${id} tab`)
    }
  }
  // the lab tab at a width where the long names fit in English and not in Russian
  const language = async (name) => {
    await page.click('.terminal__gear')
    await page.click('[data-tab="app"]')
    await page.click(`.app-panel__lang:has-text("${name}")`)
    await page.keyboard.press('Escape')
    await page.waitForSelector('[data-tab="app"]', { state: 'detached' })
  }
  await page.setViewportSize({ width: 1280, height: 700 })
  await page.click('[data-tab-id="lab"]')
  await language('Русский')
  full.ru = await fullForms(page, 'ru')
  await page.setViewportSize({ width: 960, height: 700 })
  await roomHolds(page, full.ru, 'ru at 960, lab tab')
  assert.equal((await page.textContent('[data-tab-id="lab"]')).trim(), 'Лаба')
  await screenshot(page, 'terminal-960-tabs-lab-switched-ru')
  await language('English')
  await roomHolds(page, full.en, 'en at 960 again, lab tab')
  assert.equal((await page.textContent('[data-tab-id="lab"]')).trim(), 'Lab')
  assert.equal((await page.textContent('[data-tab-id="trades"]')).trim(), 'Trade journal')
  assert.deepEqual(problems, [])
  await page.close()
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
// `where`, the rectangles instead. A scroller that scrolls sideways with bars that take no room
// (the test browser hides them, the desktop's web view lays them over the content) keeps the
// row clear of the strip at its foot where such a bar is drawn, up to 13 px when pointed at.
function shownWhole([selector, where]) {
  const OVERLAID_BAR = 13
  const row = document.querySelector(selector)
  if (!row) return where ? 'no row' : false
  const r = row.getBoundingClientRect()
  let top = 0
  let bottom = innerHeight
  for (let el = row.parentElement; el; el = el.parentElement) {
    const s = getComputedStyle(el)
    if (s.overflowX !== 'visible' || s.overflowY !== 'visible') {
      const b = el.getBoundingClientRect()
      const overlaid = el.scrollWidth > el.clientWidth && el.offsetHeight - el.clientHeight - el.clientTop * 2 <= 0 ? OVERLAID_BAR : 0
      top = Math.max(top, b.top + el.clientTop)
      bottom = Math.min(bottom, b.top + el.clientTop + el.clientHeight - overlaid)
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
