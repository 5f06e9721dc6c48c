import { test } from 'node:test'
import assert from 'node:assert/strict'
import { assertEveryChoiceWhole } from './selects.mjs'
import { browserSession, painted, screenshot } from './chromium.mjs'
import { openScripted, callsOf, LANGS, THEMES, VIEWPORTS } from './scriptedNative.mjs'
import { terminalReplies } from './terminalFixture.mjs'

// The start dialog against a scripted native side: the preview, the checks, and the two
// refusals the dialog answers with a question.
const session = browserSession()

const INSTRUMENT = { qty_step: 0.001, min_order_qty: 0.001, price_tick: 0.1, min_notional: 5, max_leverage: 100, last_price: 67000 }
const level = (drawdown_pct, price, cost, placeable = true) => ({ drawdown_pct, cost, price, qty: 0.001, placeable })
const PREVIEW = {
  base_cost: 40,
  base_qty: 0.002,
  base_placeable: true,
  levels: [level(0.05, 66966.5, 40), level(0.05, 66966.5, 40), level(0.08, 66966.5, 40), level(2.4, 65392, 40), level(6.5, 62645, 40, false)],
  total: 240,
  reserve: 0.4,
  effective: 200,
}
const refusal = (code, params = {}) => ({ err: { code, message: code, params } })

function script(extra = {}) {
  return terminalReplies({
    daemon_instrument: { ok: INSTRUMENT },
    daemon_account_balance: { ok: { configured: true, mode: 'mainnet', equity: 100, available: 30, wallet: 100, error: null, refusal: null } },
    grid_preview: { ok: PREVIEW },
    ...extra,
  })
}

async function openDialog(page) {
  await page.waitForSelector('[data-action="start"]')
  await page.click('[data-action="start"]')
  await page.waitForSelector('.sd')
}

test('the dialog in both themes and languages, with the preview warnings and the shortfall', async () => {
  for (const theme of THEMES) {
    for (const lang of LANGS) {
      for (const viewport of VIEWPORTS) {
        const { page, problems } = await openScripted(session.browser, session.server.url, script(), { lang, theme, viewport })
        await openDialog(page)
        const blocking = page.locator('[data-line="blocking"]')
        assert.equal(await blocking.textContent(), lang === 'ru' ? 'Укажите бюджет — сумму, которой будет торговать эта монета.' : 'Enter a budget, the amount this coin will trade with.')
        assert.equal(await page.locator('[data-action="submit"]').isDisabled(), true)
        await page.fill('[data-field="margin"]', '50')
        await page.fill('[data-field="leverage"]', '3')
        await page.waitForSelector('[data-box="preview"]')
        await page.waitForSelector('[data-box="shortfall"]')
        const shortfall = await page.locator('[data-box="shortfall"]').textContent()
        assert.match(shortfall, /30/)
        assert.match(shortfall, lang === 'ru' ? /на 20 USDT.*до 30/ : /by 20 USDT.*to 30/)
        assert.match(await page.locator('[data-warn="crowded"]').textContent(), lang === 'ru' ? /^3 из 5 .*2 из них встанут/ : /^3 of 5 .*2 of them will land/)
        assert.match(await page.locator('[data-warn="dropped"]').textContent(), lang === 'ru' ? /примет 4 из 5/ : /accept 4 of 5/)
        assert.equal(await blocking.count(), 0)
        const args = (await callsOf(page, 'grid_preview')).at(-1)
        assert.deepEqual(
          { margin: args.margin, leverage: args.leverage, orders: args.orders, gridShape: args.gridShape, spot: args.spot, price: args.rules?.price },
          { margin: 50, leverage: 3, orders: 5, gridShape: 'power', spot: false, price: 67000 },
        )
        await screenshot(page, `coins-start-${viewport.width}-${theme}-${lang}`)
        assert.deepEqual(problems, [])
        await page.close()
      }
    }
  }
})

test('an empty take-profit names the field, clears the preview and keeps the start off', async () => {
  const { page } = await openScripted(session.browser, session.server.url, script())
  await openDialog(page)
  await page.fill('[data-field="margin"]', '100')
  await page.waitForSelector('[data-box="preview"]')
  await page.fill('[data-field="tp_pct"]', '')
  await page.waitForSelector('[data-box="preview"]', { state: 'detached' })
  assert.equal(await page.locator('[data-line="blocking"]').textContent(), 'Заполните числом: Тейк-профит')
  assert.equal(await page.locator('[data-action="submit"]').isDisabled(), true)
  await page.close()
})

test('a start refused for an open position offers adoption and starts with adopt', async () => {
  const { page } = await openScripted(
    session.browser,
    session.server.url,
    script({
      daemon_coin_start: [refusal('position_exists', { symbol: 'BTCUSDT', size: 0.5, avg: 60000 }), { ok: { coins: [], not_resumed: [] } }],
    }),
  )
  await openDialog(page)
  await page.fill('[data-field="margin"]', '100')
  await page.click('[data-action="submit"]')
  await page.waitForSelector('[data-box="adopt"]')
  const facts = await page.locator('[data-box="adopt"]').textContent()
  assert.match(facts, /0,5 по 60\s000 — около 30\s000 USDT/)
  assert.match(facts, /Это больше бюджета монеты/)
  await page.click('[data-box="adopt"] button')
  await page.waitForSelector('.sd', { state: 'detached' })
  const starts = await callsOf(page, 'daemon_coin_start')
  assert.deepEqual(
    starts.map((s) => [s.adopt, s.config.symbol, s.config.margin, s.connection]),
    [
      [false, 'BTCUSDT', 100, 1],
      [true, 'BTCUSDT', 100, 1],
    ],
  )
  await page.close()
})

// Whether every corner of an element is the element itself to the pointer: shown, and lying
// under nothing else (a note, the footer, the dialog's edge).
const wholeInSight = (page, selector) =>
  page.$eval(selector, (el) => {
    const r = el.getBoundingClientRect()
    // inside the rounded corners, which the pointer passes through
    const corners = [[r.left + 12, r.top + 2], [r.right - 12, r.top + 2], [r.left + 12, r.bottom - 2], [r.right - 12, r.bottom - 2]]
    return r.height > 0 && corners.every(([x, y]) => el.contains(document.elementFromPoint(x, y)))
  })

test('scrolled after a refusal, the dialog keeps a column in sight while the other scrolls and shows the preview clear of the notes', async () => {
  for (const [viewport, lang, theme] of [
    [{ width: 1280, height: 820 }, 'ru', 'dark'],
    [{ width: 1280, height: 820 }, 'en', 'light'],
    [{ width: 720, height: 560 }, 'ru', 'light'],
    [{ width: 720, height: 560 }, 'en', 'dark'],
  ]) {
    const { page, problems } = await openScripted(
      session.browser,
      session.server.url,
      script({ daemon_coin_start: refusal('position_exists', { symbol: 'BTCUSDT', size: 0.5, avg: 60000 }) }),
      { lang, theme, viewport },
    )
    await openDialog(page)
    await page.fill('[data-field="margin"]', '50')
    await page.waitForSelector('[data-box="preview"]')
    await page.click('[data-action="submit"]')
    await page.waitForSelector('[data-box="adopt"]')
    const name = `${viewport.width}/${lang}`
    // the question comes into sight where it opens, its button with it
    await page.waitForFunction(() => {
      const r = document.querySelector('[data-box="adopt"] button').getBoundingClientRect()
      return document.querySelector('[data-box="adopt"]').contains(document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2))
    })
    if (viewport.width > 760) {
      await page.locator('[data-field="symbol"]').scrollIntoViewIfNeeded()
      const right = await page.locator('.sd__col').nth(1).boundingBox()
      await page.mouse.move(right.x + right.width / 2, right.y + 40)
      await page.mouse.wheel(0, 3000)
      await page.waitForFunction(() => [...document.querySelectorAll('.sd__col')].some((c) => c.scrollTop > 0) || document.querySelector('.sd__body').scrollTop > 0)
      await painted(page)
      assert.ok(await wholeInSight(page, '[data-field="symbol"]'), `${name}: the coin field left sight while the other column scrolled`)
      // a column that scrolls squeezes none of its parts below the height of what they hold
      const squeezed = await page.$$eval('.sd__col > *', (els) => els.filter((el) => el.scrollHeight > el.clientHeight + 1).map((el) => el.outerHTML.slice(0, 80)))
      assert.deepEqual(squeezed, [], `${name}: parts of a column are squeezed`)
    }
    await page.locator('[data-box="preview"]').scrollIntoViewIfNeeded()
    await painted(page)
    assert.ok(await wholeInSight(page, '[data-box="preview"]'), `${name}: the grid preview is not whole in sight`)
    await screenshot(page, `coins-start-scrolled-${viewport.width}-${theme}-${lang}`)
    assert.deepEqual(problems, [])
    await page.close()
  }
})

test('isolated margin: confirming the switch goes to cross and starts again', async () => {
  const { page } = await openScripted(
    session.browser,
    session.server.url,
    script({
      daemon_coin_start: [refusal('margin_isolated', { leverage: 3 }), { ok: { coins: [], not_resumed: [] } }],
      daemon_margin_to_cross: [refusal('margin_switch_failed', { detail: 'busy' }), { ok: {} }],
    }),
  )
  await openDialog(page)
  await page.fill('[data-field="margin"]', '100')
  await page.click('[data-action="submit"]')
  await page.waitForSelector('[data-box="margin"]')
  await page.click('[data-box="margin"] button')
  await page.click('[data-action="margin-confirm"]')
  // a refused switch keeps the block and says why
  await page.waitForSelector('[data-line="error"]')
  assert.equal(await page.locator('[data-box="margin"]').count(), 1)
  await page.click('[data-action="margin-confirm"]')
  await page.waitForSelector('.sd', { state: 'detached' })
  assert.equal((await callsOf(page, 'daemon_margin_to_cross')).length, 2)
  assert.equal((await callsOf(page, 'daemon_coin_start')).length, 2)
  await page.close()
})

test('the margin-switch resubmit does not send a configuration that has become wrong', async () => {
  const { page } = await openScripted(
    session.browser,
    session.server.url,
    script({
      daemon_coin_start: [refusal('margin_isolated', { leverage: 3 }), { ok: { coins: [], not_resumed: [] } }],
      daemon_margin_to_cross: { ok: {} },
    }),
  )
  await openDialog(page)
  await page.fill('[data-field="margin"]', '100')
  await page.click('[data-action="submit"]')
  await page.waitForSelector('[data-box="margin"]')
  await page.fill('[data-field="leverage"]', '500')
  await page.click('[data-box="margin"] button')
  await page.click('[data-action="margin-confirm"]')
  await page.waitForFunction(() => document.querySelector('[data-line="error"]')?.textContent?.includes('Плечо'))
  assert.equal((await callsOf(page, 'daemon_coin_start')).length, 1)
  await page.close()
})

test('spot: leverage 1 and restored on the way back; hyperliquid spot forbids trailing', async () => {
  const { page } = await openScripted(session.browser, session.server.url, script())
  await openDialog(page)
  await page.fill('[data-field="leverage"]', '4')
  await page.click('[data-exit="trailing"]')
  await page.click('[data-market="spot"]')
  assert.equal(await page.inputValue('[data-field="leverage"]'), '1')
  assert.equal(await page.locator('[data-field="leverage"]').isDisabled(), true)
  assert.equal(await page.locator('[data-strategy="kestravel"]').isDisabled(), true)
  await page.click('[data-market="perp"]')
  assert.equal(await page.inputValue('[data-field="leverage"]'), '4')
  await page.close()
})

test('a fractional orders value passes the checks but the preview refusal is shown and the last preview kept', async () => {
  const argError = { err: { code: 'invalid_args', message: 'неверные аргументы команды: orders', params: { detail: 'orders' } } }
  const { page } = await openScripted(session.browser, session.server.url, script({ grid_preview: { byArgs: [{ when: { orders: 5.5 }, ...argError }], otherwise: { ok: PREVIEW } } }))
  await openDialog(page)
  await page.fill('[data-field="margin"]', '100')
  await page.waitForSelector('[data-box="preview"]')
  await page.fill('[data-field="orders"]', '5.5')
  await page.waitForSelector('[data-line="error"]')
  assert.equal(await page.locator('[data-box="preview"]').count(), 1)
  assert.equal(await page.locator('[data-action="submit"]').isDisabled(), false)
  await page.close()
})

test('the second strategy: targets, outcome and its own checks, in both themes and languages', async () => {
  for (const theme of THEMES) {
    for (const lang of LANGS) {
      const { page, problems } = await openScripted(session.browser, session.server.url, script(), { lang, theme })
      await openDialog(page)
      await page.click('[data-strategy="kestravel"]')
      await page.fill('[data-field="margin"]', '100')
      await page.fill('[data-field="leverage"]', '12')
      const blocking = page.locator('[data-line="blocking"]')
      assert.equal(await blocking.textContent(), lang === 'ru' ? '«Плечо» — от 1 до 10.' : '“Leverage” must be from 1 to 10.')
      await page.fill('[data-field="leverage"]', '2')
      await page.click('[data-add="target"]')
      await page.click('[data-add="target"]')
      await page.waitForFunction(() => !document.querySelector('[data-line="blocking"]'))
      const text = await page.locator('.sd__body').textContent()
      assert.match(text, /0\.0030/) // 100 × 2 / 67000
      assert.match(text, lang === 'ru' ? /лонг 63650\.0, шорт 70350\.0/ : /long 63650\.0, short 70350\.0/)
      await screenshot(page, `coins-start-kestravel-${theme}-${lang}`)
      assert.deepEqual(problems, [])
      await page.close()
    }
  }
})

test('every select of the dialog shows its widest choice whole, in both languages at both window sizes', async () => {
  for (const lang of LANGS) {
    for (const viewport of [{ width: 1280, height: 820 }, { width: 720, height: 560 }]) {
      const { page, problems } = await openScripted(session.browser, session.server.url, script(), { lang, viewport })
      await openDialog(page)
      // the filters with a timeframe, a window and a condition
      for (const kind of ['rsi', 'atr_pct', 'dump']) await page.click(`.sd [data-add="${kind}"]`)
      for (const strategy of ['zorvan', 'kestravel']) {
        await page.click(`[data-strategy="${strategy}"]`)
        await assertEveryChoiceWhole(page, '.sd', `${lang} ${viewport.width}×${viewport.height}, ${strategy}`)
        await screenshot(page, `coins-start-selects-${strategy}-${viewport.width}-${lang}`)
      }
      assert.deepEqual(problems, [])
      await page.close()
    }
  }
})
