import { test } from 'node:test'
import assert from 'node:assert/strict'
import { browserSession, screenshot } from './chromium.mjs'
import { openScripted } from './scriptedNative.mjs'
import { emit, TICKERS } from './terminalFixture.mjs'
import { sweepReplies } from './sweepFixture.mjs'
import { hiddenCells } from './tableView.mjs'

// How the terminal's watchlist, bottom strip and sweep form are laid out in the built page.
const session = browserSession()

async function openTerminal({ lang = 'ru', theme = 'dark', width = 1280, height = 820 } = {}) {
  const opened = await openScripted(session.browser, session.server.url, sweepReplies(), { lang, theme, viewport: { width, height } })
  await opened.page.waitForSelector('[data-tab-id="sweep"]')
  return opened
}

// The rectangle of an element, in page pixels.
const box = (page, selector) => page.$eval(selector, (e) => e.getBoundingClientRect().toJSON())

test('a pointed watchlist row keeps its 24-hour change beside the remove button', async () => {
  for (const width of [1280, 1000, 720]) {
    const { page } = await openTerminal({ width, height: width === 720 ? 560 : 820 })
    await page.waitForSelector('.assets__row')
    for (const [symbol, last, change] of TICKERS) await emit(page, 'live://ticker', { symbol, last_price: last, price_24h_pcnt: change })
    const row = '.assets__row:nth-child(1)'
    await page.waitForFunction((r) => /%/.test(document.querySelector(`${r} .assets__change`)?.textContent ?? ''), row)
    await page.hover(`${row} .assets__sym`)
    await page.waitForFunction((r) => getComputedStyle(document.querySelector(`${r} .assets__remove`)).opacity === '1', row)
    const change = await box(page, `${row} .assets__change`)
    const remove = await box(page, `${row} .assets__remove`)
    assert.ok(remove.left >= change.right, `${width}: the remove button (from ${remove.left}) lies over the change (to ${change.right})`)
    const onTop = await page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.closest('.assets__change') !== null, [change.left + change.width / 2, change.top + change.height / 2])
    assert.ok(onTop, `${width}: the change is not what shows at its place`)
    if (width === 1280) await screenshot(page, 'watchlist-hover-1280-dark-ru')
    await page.close()
  }
})

test('the sweep tab’s new-sweep button stands in the strip where the start button stood', async () => {
  for (const lang of ['ru', 'en']) {
    const { page } = await openTerminal({ lang })
    const start = await box(page, '.btabs__strip [data-action="start"]')
    await page.click('[data-tab-id="sweep"]')
    await page.waitForSelector('.btabs__strip [data-action="sweep-new"]')
    assert.equal(await page.$$eval('.btabs__body [data-action="sweep-new"]', (b) => b.length), 0, 'a second button in the tab body')
    const sweep = await box(page, '.btabs__strip [data-action="sweep-new"]')
    assert.ok(Math.abs(sweep.right - start.right) < 1 && Math.abs(sweep.top + sweep.height / 2 - (start.top + start.height / 2)) < 1, `${lang}: the strip's main button moved`)
    assert.equal((await page.textContent('.btabs__strip [data-action="sweep-new"]')).trim(), lang === 'ru' ? 'Новый подбор' : 'New sweep')
    assert.equal(await page.$$eval('.btabs__strip [data-action="sweep-new"] svg', (s) => s.length), 1, 'the sliders icon')
    await page.click('.btabs__strip [data-action="sweep-new"]')
    await page.waitForSelector('[data-strategy=zorvan]')
    await screenshot(page, `sweep-strip-button-1280-${lang}`)
    await page.close()
  }
  const { page } = await openTerminal({ width: 390, height: 844 })
  await page.click('[data-tab-id="sweep"]')
  assert.equal((await page.textContent('.btabs__strip [data-action="sweep-new"]')).trim(), 'Подбор')
  await page.close()
})

test('the sweep form keeps the words of its chips and hints apart', async () => {
  for (const lang of ['ru', 'en']) {
    const { page } = await openTerminal({ lang })
    await page.click('[data-tab-id="sweep"]')
    await page.click('[data-action=sweep-new]')
    await page.click('[data-strategy=zorvan]')
    await page.waitForSelector('[data-role=sweep-form] [data-card="sma"]')
    await page.click('[data-tier="pro"]')
    await page.click('[data-add="dump"]')
    await page.waitForSelector('[data-card="dump"] .hint')
    const hint = await page.textContent('[data-card="dump"] .hint')
    assert.match(hint, lang === 'ru' ? /минуту\. SMA и DUMP/ : /minute\. SMA and DUMP/)
    // the own-timeframe chip: its label and its small note are set apart by a visible gap
    const gap = await page.$eval('[data-card="sma"] [data-tf="own"]', (chip) => {
      const range = document.createRange()
      range.selectNodeContents(chip.firstChild)
      const label = [...range.getClientRects()].at(-1)
      return chip.querySelector('small').getBoundingClientRect().left - label.right
    })
    assert.ok(gap >= 2, `${lang}: the chip's parts touch (gap ${gap})`)
    await screenshot(page, `sweep-form-chips-1280-${lang}`)
    await page.close()
  }
})

// Whether each cell of the lab's rows keeps to one line; in the coin cell the dot, the symbol
// and the old-model chip on one line in that order; the entry no wider than 340 px. Returns the
// faults found, or with `check` whether there are none.
function labRowFaults(check) {
  const faults = []
  // the boxes a cell's content is drawn in: its text's line boxes and its empty elements
  const boxes = (cell) => {
    const out = []
    const walk = (node) => {
      if (node.nodeType === Node.TEXT_NODE) {
        if (!node.textContent.trim()) return
        const range = document.createRange()
        range.selectNodeContents(node)
        out.push(...[...range.getClientRects()].filter((r) => r.width > 0))
      } else if (node.nodeType === Node.ELEMENT_NODE) {
        if (!node.childNodes.length || node.tagName === 'svg') out.push(node.getBoundingClientRect())
        else for (const child of node.childNodes) walk(child)
      }
    }
    walk(cell)
    return out
  }
  const oneLine = (rects) => rects.length === 0 || Math.max(...rects.map((r) => r.top)) < Math.min(...rects.map((r) => r.bottom)) - 1
  const heads = [...document.querySelectorAll('.lab__table thead th')].map((th) => th.textContent.trim() || 'actions')
  for (const tr of document.querySelectorAll('.lab__table tbody tr')) {
    const cells = [...tr.children]
    cells.forEach((td, i) => {
      if (td.classList.contains('entry')) {
        const w = td.querySelector('.entry__in')?.getBoundingClientRect().width ?? td.getBoundingClientRect().width
        if (w > 340.5) faults.push(`row ${tr.dataset.row}: the entry is ${Math.round(w)} px wide`)
      } else if (!oneLine(boxes(td))) faults.push(`row ${tr.dataset.row}, ${heads[i]}: “${td.textContent.trim()}” on several lines`)
    })
    const coin = tr.querySelector('td.coin')
    const [dot, symbol, chip] = ['.dot', 'b', '.old-chip'].map((s) => coin.querySelector(s)?.getBoundingClientRect())
    if (dot.right > symbol.left || (chip && symbol.right > chip.left)) faults.push(`row ${tr.dataset.row}: the dot, symbol and chip are not in a row`)
  }
  const table = document.querySelector('.lab__table').getBoundingClientRect().width
  if (table < 899.5) faults.push(`the table is ${table} px wide`)
  return check ? faults.length === 0 : faults
}

test('a lab row keeps all but its entry conditions on one line, and the table scrolls sideways instead', async () => {
  const fav = (id, symbol, params, extra = {}) => ({
    favorite_id: id, strategy_id: 'rsi_mr', symbol, timeframe: '5m', optimization_period_days: 95, favorited_at: '2026-10-01T00:00:00Z',
    params: { dca_budget_usdt: 1000, dca_tp_pct: 1.5, dca_exit_base: 'breakeven', dca_orders: 8, dca_coverage_pct: 35, dca_multiplier_pct: 15, dca_power_coef: 1, entry_filters: [{ kind: 'sma', period: 20 }], ...params },
    snapshotted_net_profit: 128, snapshotted_win_rate_pct: 96.4, snapshotted_max_drawdown_pct: 11.9, ...extra,
  })
  const data = [
    // an old model's row with its exit from breakeven, as the user met it
    fav(1, 'BTCUSDT', {}, { favorited_at: '2026-08-01T00:00:00Z' }),
    // a trailing exit from breakeven beside entry conditions too long for one line
    fav(2, 'ETHUSDT', {
      dca_exit_mode: 'trailing', dca_trail_activation_pct: 3, dca_trail_distance_pct: 3,
      entry_filters: [{ kind: 'rsi', period: 14, entry: 30, tf: '15m' }, { kind: 'stoch', k: 14, smooth: 3, entry: 20, tf: '4h' }, { kind: 'macd', fast: 12, slow: 26, signal: 9, hist_pct: 0.1 }, { kind: 'dump', drop_pct: 3, tf: '1h' }],
    }),
    // the second strategy's targets and stop
    fav(3, 'SOLUSDT', {}, { strategy_id: 'kestravel', candle_type: 'HA', params: { ks_margin: 100, sma_period: 50, band_pct: 0.7, stop_pct: 3, ks_targets: [{ price_pct: 2, size_pct: 50 }, { price_pct: 4, size_pct: 50 }], ks_first_entry: 'flip_only' } }),
  ]
  const replies = sweepReplies({
    lab_list: { ok: { data, meta: { last_page: 1 } } },
    lab_lists: { ok: { data: [{ id: 1, name: 'Лучшие', color: 'teal', position: 1, count: 0 }], total: 3, unlisted: 3, max: 20 } },
  })
  for (const lang of ['ru', 'en']) {
    for (const [width, height] of [[1280, 820], [720, 560]]) {
      const { page, problems } = await openScripted(session.browser, session.server.url, replies, { lang, viewport: { width, height } })
      await page.click('[data-tab-id="lab"]')
      await page.waitForSelector('tr[data-row="3"]')
      await page.waitForFunction(labRowFaults, true, { timeout: 5000 }).catch(async () => {
        assert.fail(`${lang} at ${width}: ${(await page.evaluate(labRowFaults, false)).join('; ')}`)
      })
      // the long entry wraps, within its 340 px
      const lines = await page.$eval('tr[data-row="2"] td.entry', (td) => {
        const range = document.createRange()
        range.selectNodeContents(td)
        return new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top))).size
      })
      assert.ok(lines > 1, `${lang} at ${width}: the long entry conditions do not wrap`)
      await screenshot(page, `lab-rows-${width}-${lang}`)
      assert.deepEqual(problems, [])
      await page.close()
    }
  }
})

test('from the default window up the lab keeps its figures in view and under no pinned column', async () => {
  // a new user's rows, each as wide as its kind gets: long entry conditions, a trailing exit from
  // break-even, results in four figures and the second strategy's target and stop
  const filters = [{ kind: 'rsi', period: 14, entry: 30, tf: '15m' }, { kind: 'stoch', k: 14, smooth: 3, entry: 20, tf: '4h' }, { kind: 'macd', fast: 12, slow: 26, signal: 9, hist_pct: 0.1 }, { kind: 'dump', drop_pct: 3, tf: '1h' }]
  const base = { dca_budget_usdt: 1000, dca_tp_pct: 1.5, dca_exit_base: 'breakeven', dca_orders: 8, dca_coverage_pct: 35, dca_multiplier_pct: 15, dca_power_coef: 1, entry_filters: [{ kind: 'sma', period: 20 }] }
  const fav = (id, symbol, extra) => ({ favorite_id: id, strategy_id: 'rsi_mr', symbol, timeframe: '60m', optimization_period_days: 30, favorited_at: '2026-10-01T00:00:00Z', params: base, snapshotted_net_profit: 84.2, snapshotted_win_rate_pct: 71.4, snapshotted_max_drawdown_pct: 9.3, ...extra })
  const data = [
    fav(1, 'BTCUSDT', { snapshotted_net_profit: 1284.5, snapshotted_win_rate_pct: 96.4, snapshotted_max_drawdown_pct: 11.9 }),
    fav(2, 'ETHUSDT', { params: { ...base, dca_exit_mode: 'trailing', dca_trail_activation_pct: 3, dca_trail_distance_pct: 2.5, entry_filters: filters }, snapshotted_net_profit: -312.4 }),
    fav(3, 'SOLUSDT', { strategy_id: 'kestravel', candle_type: 'HA', params: { ks_margin: 100, sma_period: 50, band_pct: 0.7, stop_pct: 3, ks_targets: [{ price_pct: 2.5, size_pct: 50 }], ks_first_entry: 'flip_only' } }),
  ]
  const replies = sweepReplies({
    lab_list: { ok: { data, meta: { last_page: 1 } } },
    lab_lists: { ok: { data: [{ id: 1, name: 'Лучшие', color: 'teal', position: 1, count: 0 }], total: 3, unlisted: 3, max: 20 } },
  })
  for (const [width, height] of [[1280, 820], [1400, 900]]) {
    for (const theme of ['dark', 'light']) {
      for (const lang of ['ru', 'en']) {
        const { page, problems } = await openScripted(session.browser, session.server.url, replies, { lang, theme, viewport: { width, height } })
        await page.click('[data-tab-id="lab"]')
        await page.waitForSelector('tr[data-row="3"]')
        await screenshot(page, `lab-figures-${width}-${theme}-${lang}`)
        assert.deepEqual(await hiddenCells(page, '.lab__table', '.lab__scroll'), [], `${lang} at ${width}`)
        assert.deepEqual(problems, [])
        await page.close()
      }
    }
  }
})
