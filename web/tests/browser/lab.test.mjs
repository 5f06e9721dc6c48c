import { test } from 'node:test'
import assert from 'node:assert/strict'
import { browserSession, screenshot } from './chromium.mjs'
import { strayFaces } from './faces.mjs'

// The bottom panel on its lab tab over a scripted account service, built the way the real page
// is: the panel hosts the lab's scope, list chips, add menu, dialogs and the report view, and
// routes what the lab and the report hand on.
const session = browserSession('lab-page')

async function openLab(query = '', theme = 'dark') {
  const page = await session.browser.context.newPage()
  await page.setViewportSize({ width: 1280, height: 600 })
  const errors = []
  page.on('pageerror', (e) => errors.push(String(e)))
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()))
  await page.addInitScript((theme) => localStorage.setItem('vokla.theme', theme), theme)
  await page.goto(`${session.server.url}/?${query}`)
  await page.waitForSelector('.lab__table')
  return { page, errors }
}
const calls = (page, cmd) => page.evaluate((c) => window.__fake.callsOf(c), cmd)

test('own lab rows, list chips and the old-model chip, in both themes', async () => {
  for (const theme of ['dark', 'light']) {
    const { page, errors } = await openLab('', theme)
    await page.waitForSelector('[data-row="3"]')
    assert.equal(await page.locator('.lab__table tbody tr').count(), 3)
    assert.equal(await page.locator('[data-row="2"] .old-chip').count(), 1)
    assert.match(await page.textContent('[data-list="1"]'), /Лучшие\s*1/)
    // BTC trades row 1's settings; ETH trades a different take, so row 2 is not marked.
    assert.deepEqual(await page.$$eval('[data-running]', (els) => els.map((e) => e.dataset.row)), ['1'])
    assert.equal(await page.getAttribute('[data-row="1"] [data-action="pick-list"]', 'title'), 'Торгуется с этими настройками — см. «Активные» · Список: Лучшие')
    await screenshot(page, `lab-1280-${theme}-ru`)
    assert.deepEqual(await strayFaces(page), [], `${theme}: texts of the lab in a fallback face`)
    assert.deepEqual(errors, [])
    await page.close()
  }
})

test('scrolled sideways, the coin column keeps its header and its cells at the left edge', async () => {
  const { page, errors } = await openLab()
  await page.setViewportSize({ width: 760, height: 600 })
  await page.waitForSelector('[data-row="3"]')
  await page.evaluate(() => (document.querySelector('.lab__scroll').scrollLeft = 240))
  await page.waitForSelector('.lab__scroll.scrolled-x')
  const at = await page.evaluate(() => ({
    edge: document.querySelector('.lab__scroll').getBoundingClientRect().left,
    head: document.querySelector('.lab__table th.coin').getBoundingClientRect().left,
    cell: document.querySelector('.lab__table td.coin').getBoundingClientRect().left,
    tf: document.querySelectorAll('.lab__table th')[1].getBoundingClientRect().left,
  }))
  assert.equal(at.head, at.edge)
  assert.equal(at.cell, at.edge)
  assert.ok(at.tf < at.edge + 100, 'the other headers scroll away')
  await screenshot(page, 'lab-scrolled-760-dark-ru')
  assert.deepEqual(errors, [])
  await page.close()
})

test('list counts past a thousand are grouped as the language groups them', async () => {
  const { page, errors } = await openLab('big')
  await page.waitForFunction(() => /49\s800/.test(document.querySelector('[data-list="all"]')?.textContent ?? ''))
  assert.match(await page.textContent('[data-list="1"]'), /Лучшие\s*1\s200/)
  assert.match(await page.textContent('[data-list="none"]'), /Без списка\s*48\s600/)
  assert.deepEqual(errors, [])
  await page.close()
})

test('the next page comes as the tail nears the bottom, without repeating an entry', async () => {
  const { page, errors } = await openLab('paged')
  await page.waitForSelector('[data-row="4"]')
  await page.waitForSelector('[data-role="tail"]', { state: 'detached' })
  assert.deepEqual(await page.$$eval('.lab__table tbody tr', (trs) => trs.map((tr) => tr.dataset.row)), ['1', '2', '3', '4'])
  assert.deepEqual((await calls(page, 'lab_list')).map((a) => a.page), [1, 2])
  assert.deepEqual(errors, [])
  await page.close()
})

test('a list chip filters, a new list is created, and a name of spaces cannot be sent', async () => {
  const { page, errors } = await openLab()
  await page.click('[data-list="1"]')
  await page.waitForFunction(() => window.__fake.callsOf('lab_list').some((a) => a.list === '1'))
  await page.waitForFunction(() => document.querySelectorAll('.lab__table tbody tr').length === 1)
  await page.click('[data-action="list-new"]')
  await page.fill('[data-field="list-name"]', '   ')
  assert.equal(await page.locator('[data-action="list-save"]').isDisabled(), true)
  await page.fill('[data-field="list-name"]', '  Завтра ')
  await page.click('[data-action="list-save"]')
  await page.waitForSelector('[data-list="2"]')
  assert.deepEqual((await calls(page, 'lab_list_save'))[0], { listId: null, name: 'Завтра', color: 'violet' })
  assert.deepEqual(errors, [])
  await page.close()
})

test('delete asks first; trade opens the start dialog with the row; explore opens the report', async () => {
  const { page, errors } = await openLab()
  await page.click('[data-row="2"] [data-action="drop"]')
  await page.click('.confirm-buttons button:last-child')
  await page.waitForFunction(() => !document.querySelector('[data-row="2"]'))
  assert.deepEqual(await calls(page, 'lab_delete'), [{ favoriteId: 2 }])
  await page.click('[data-row="1"] [data-action="trade"]')
  await page.waitForSelector('.sd [data-field="tp_pct"]')
  assert.deepEqual(await calls(page, 'daemon_instrument_for_config'), [{ symbol: 'BTCUSDT', connection: 0 }])
  assert.equal(await page.inputValue('.sd [data-field="symbol"]'), 'BTCUSDT')
  assert.equal(await page.inputValue('.sd [data-field="tp_pct"]'), '1.2')
  assert.equal(await page.inputValue('.sd [data-field="orders"]'), '5')
  await screenshot(page, 'lab-trade-start-1280-dark-ru')
  await page.click('.sd .sd__x')
  await page.waitForSelector('.sd', { state: 'detached' })
  // from the keyboard: the pointer leaving the button cannot be what hides its hint
  await page.focus('[data-row="1"] [data-action="explore"]')
  await page.waitForSelector('[role="tooltip"]')
  await page.keyboard.press('Enter')
  await page.waitForSelector('.report [data-row="liq"]')
  const hints = await page.$$eval('[role="tooltip"]', (tips) => tips.map((tip) => tip.textContent.trim()))
  assert.ok(!hints.includes('Исследовать'), 'the hint of the pressed button goes away with the report open')
  assert.deepEqual(await calls(page, 'lab_report_get'), [{ favoriteId: 1 }])
  assert.match(await page.textContent('[data-role="lab"]'), /Сохранено/)
  assert.deepEqual(errors, [])
  await page.close()
})

test('an empty own lab opens on the library, which the panel keeps when the tab is opened again; a new configuration runs 180 days', async () => {
  const { page, errors } = await openLab('empty')
  await page.waitForSelector('[data-row="40"]')
  assert.equal(await page.getAttribute('[data-scope="public"]', 'aria-selected'), 'true')
  // No list chips in the library; the lab made anew on the next visit reads the library at once.
  assert.equal(await page.locator('[data-role="list-chips"]').count(), 0)
  await page.click('[data-tab-id="trades"]')
  await page.click('[data-tab-id="lab"]')
  await page.waitForSelector('[data-row="40"]')
  assert.equal(await page.getAttribute('[data-scope="public"]', 'aria-selected'), 'true')
  assert.equal((await calls(page, 'lab_list')).length, 1, 'the own lab is not read again on reopening')
  // Back in the own lab the switch does not happen again: the empty texts follow the filter.
  await page.click('[data-scope="mine"]')
  await page.waitForFunction(() => /Лаборатория пуста/.test(document.querySelector('[data-role="empty"]')?.textContent ?? ''))
  await page.click('[data-list="1"]')
  await page.waitForFunction(() => /В этом списке пока нет настроек/.test(document.querySelector('[data-role="empty"]')?.textContent ?? ''))
  assert.equal(await page.getAttribute('[data-scope="mine"]', 'aria-selected'), 'true')
  await openAddMenu(page)
  await screenshot(page, 'lab-add-menu-1280-dark-ru')
  await page.click('[data-add="manual"]')
  assert.equal(await page.locator('[data-role="add-menu"]').count(), 0, 'choosing an item closes the menu first')
  await page.selectOption('[data-field="strategy"]', 'kestravel')
  await page.fill('[data-field="symbol"] input', 'spot:btc')
  assert.match(await page.textContent('[data-role="problem"]'), /На споте работает только стратегия Zorvan/)
  assert.equal(await page.textContent('[data-field="symbol"] .symbol__mark'), 'Спот')
  // The first Escape closes only the suggestion list, not the dialog around it.
  await page.keyboard.press('Escape')
  await page.waitForSelector('[data-field="symbol"] .suggest', { state: 'detached' })
  assert.equal(await page.locator('[data-action="open"]').count(), 1)
  await screenshot(page, 'lab-new-setting-1280-dark-ru')
  await page.selectOption('[data-field="strategy"]', 'zorvan')
  await page.fill('[data-field="symbol"] input', 'eth')
  await page.click('[data-action="open"]')
  await page.waitForSelector('.report')
  const start = (await calls(page, 'daemon_report_start'))[0].request
  assert.equal(Math.floor((start.to_ms - start.from_ms) / 86_400_000), 180)
  assert.equal(start.config.symbol, 'ETHUSDT')
  assert.deepEqual(errors, [])
  await page.close()
})

// The add menu opens under its button, its right edge on the button's right edge.
async function openAddMenu(page) {
  await page.click('[data-action="lab-add"]')
  await page.waitForSelector('[data-role="add-menu"]')
  assert.equal(await page.getAttribute('[data-action="lab-add"]', 'aria-expanded'), 'true')
  const button = await page.locator('[data-action="lab-add"]').boundingBox()
  const menu = await page.locator('[data-role="add-menu"]').boundingBox()
  assert.ok(Math.abs(menu.y - (button.y + button.height + 6)) <= 1, `the menu starts 6 px under its button (${menu.y}, ${button.y + button.height})`)
  assert.ok(Math.abs(menu.x + menu.width - (button.x + button.width)) <= 1, 'the menu ends under the button\'s right edge')
  assert.ok(menu.width >= 250)
  assert.match(await page.textContent('[data-role="add-menu"]'), /Вручную\s*стратегия, монета, таймфрейм\s*По коду или ссылке\s*vokla\.io\/cfg\/…/)
}

test('the add menu closes on its layer, on Escape and on a tab change', async () => {
  const { page, errors } = await openLab()
  await openAddMenu(page)
  await page.mouse.click(20, 500)
  await page.waitForSelector('[data-role="add-menu"]', { state: 'detached' })
  await openAddMenu(page)
  await page.keyboard.press('Escape')
  await page.waitForSelector('[data-role="add-menu"]', { state: 'detached' })
  await page.click('[data-action="lab-add"]')
  await page.waitForSelector('[data-role="add-menu"]')
  await page.evaluate(() => document.querySelector('[data-tab-id="sweep"]').click())
  await page.waitForSelector('[data-role="add-menu"]', { state: 'detached' })
  assert.equal(await page.locator('[data-action="lab-add"]').count(), 0, 'the add button belongs to the lab tab')
  assert.deepEqual(errors, [])
  await page.close()
})

test('a report handed to the sweep: the report closes and the sweep form opens with its configuration', async () => {
  const { page, errors } = await openLab()
  await page.click('[data-row="1"] [data-action="explore"]')
  await page.waitForSelector('.report [data-row="liq"]')
  await page.click('.report [data-action="sweep"]')
  await page.waitForSelector('[data-role="sweep-form"]')
  assert.equal(await page.locator('.report').count(), 0)
  assert.equal(await page.getAttribute('[data-tab-id="sweep"]', 'aria-selected'), 'true')
  assert.equal(await page.inputValue('[data-role="sweep-form"] [data-role="interval"]'), '60')
  assert.equal(await page.inputValue('[data-role="sweep-form"] .sform__left input'), 'BTCUSDT')
  await screenshot(page, 'lab-report-to-sweep-1280-dark-ru')
  assert.deepEqual(errors, [])
  await page.close()
})

const shared = { code: 'K7Q2M9XA4B', strategy_id: 'rsi_mr', symbol: 'LINKUSDT', candle_type: 'japanese', timeframe: '60m', optimization_period_days: 30, params: { dca_tp_pct: 1.1, dca_orders: 5 }, window: { from_ms: Date.UTC(2025, 0, 1), to_ms: Date.UTC(2025, 0, 11) - 1 }, sim: { margin: 500, leverage: 2, deposit: null } }

test('a share link and code are created from a report and copied', async () => {
  const { page, errors } = await openLab()
  // from the keyboard: the pointer leaving the button cannot be what hides its hint
  await page.focus('[data-row="1"] [data-action="explore"]')
  await page.waitForSelector('[role="tooltip"]')
  await page.keyboard.press('Enter')
  await page.waitForSelector('.report [data-row="liq"]')
  await page.click('[data-action="share"]')
  await page.waitForSelector('[data-field="code"]')
  assert.equal(await page.inputValue('[data-field="code"]'), 'K7Q2M9XA4B')
  await page.click('[data-action="copy-url"]')
  await page.click('[data-action="copy-code"]')
  await page.waitForFunction(() => document.querySelector('[data-action="copy-code"]').textContent.includes('Скопировано'))
  assert.equal(await page.textContent('[data-action="copy-url"]'), 'Копировать')
  const body = (await calls(page, 'share_create'))[0].body
  assert.equal(body.strategy_id, 'rsi_mr')
  assert.equal(body.timeframe, '60m')
  assert.equal(body.snapshot.interval, '60')
  assert.equal(body.snapshot.trades.length, 3)
  const candles = (await calls(page, 'daemon_backtest_candles')).at(-1)
  assert.equal(candles.display, '60')
  assert.deepEqual((await calls(page, 'plugin:clipboard-manager|write_text')).map((a) => a.text), ['https://vokla.io/cfg/K7Q2M9XA4B', 'K7Q2M9XA4B'])
  await screenshot(page, 'share-1280-dark-ru')
  assert.deepEqual(errors, [])
  await page.close()
})

test('a refused share shows its reason', async () => {
  const { page } = await openLab('share-refused')
  // from the keyboard: the pointer leaving the button cannot be what hides its hint
  await page.focus('[data-row="1"] [data-action="explore"]')
  await page.waitForSelector('[role="tooltip"]')
  await page.keyboard.press('Enter')
  await page.waitForSelector('.report [data-row="liq"]')
  await page.click('[data-action="share"]')
  await page.waitForSelector('[data-role="share-error"]')
  assert.match(await page.textContent('[data-role="share-error"]'), /сайт VOKLA ещё не обновлён/)
  await page.close()
})

test('import by code keeps the code after a refusal, then opens the shared setting', async () => {
  const { page, errors } = await openLab()
  await page.evaluate(() => window.__fake.reject('share_open', { code: 'share_not_found', message: 'x', params: {} }))
  await openAddMenu(page)
  await page.click('[data-add="by-code"]')
  await page.fill('[data-field="share-code"]', ' k7q2m9xa4b ')
  await page.click('[data-action="import-open"]')
  await page.waitForSelector('[data-role="import-error"]')
  assert.match(await page.textContent('[data-role="import-error"]'), /не найдена/)
  assert.equal(await page.inputValue('[data-field="share-code"]'), ' k7q2m9xa4b ')
  await page.evaluate((s) => window.__fake.reply('share_open', s), shared)
  await page.click('[data-action="import-open"]')
  await page.waitForSelector('.report [data-role="meta"]')
  assert.deepEqual((await calls(page, 'share_open')).map((a) => a.code), ['k7q2m9xa4b', 'k7q2m9xa4b'])
  const start = (await calls(page, 'daemon_report_start'))[0].request
  assert.equal(start.from_ms, shared.window.from_ms)
  assert.equal(start.config.margin, 500)
  assert.equal(start.config.leverage, 2)
  assert.deepEqual(errors, [])
  await page.close()
})

test('a share link opens the import dialog and submits its code once, the same code again sends nothing', async () => {
  const { page, errors } = await openLab()
  // The panel alone takes the code: once on opening, and once per event.
  await page.waitForFunction(() => window.__fake.callsOf('share_link_take').length === 1)
  await page.evaluate(() => {
    window.__fake.hold('share_open')
    window.__fake.reply('share_link_take', 'ABCDE12345')
    window.__fake.emit('share-link', null)
  })
  await page.waitForSelector('[data-field="share-code"]')
  await page.evaluate(() => window.__fake.emit('share-link', null))
  await page.waitForFunction(() => window.__fake.callsOf('share_link_take').length === 3)
  assert.equal(await page.inputValue('[data-field="share-code"]'), 'ABCDE12345')
  await page.evaluate((s) => {
    window.__fake.reply('share_open', { ...s, timeframe: '7m' })
    window.__fake.release('share_open')
  }, shared)
  await page.waitForSelector('.btabs__alarm')
  assert.deepEqual((await calls(page, 'share_open')).map((a) => a.code), ['ABCDE12345'])
  assert.equal(await page.textContent('.btabs__alarm'), '⚠ У настройки неизвестный таймфрейм. Обновите терминал.')
  assert.equal(await page.locator('[data-field="share-code"]').count(), 0)
  // A good code opens the shared setting as a report.
  await page.evaluate((s) => {
    window.__fake.reply('share_link_take', 'K7Q2M9XA4B')
    window.__fake.reply('share_open', s)
    window.__fake.emit('share-link', null)
  }, shared)
  await page.waitForSelector('.report [data-role="meta"]')
  assert.match(await page.textContent('.report'), /LINKUSDT/)
  assert.deepEqual(errors, [])
  await page.close()
})

test('the row dot opens the list picker: a pick moves the row, a new list takes the row along', async () => {
  const { page, errors } = await openLab()
  await page.waitForSelector('[data-row="2"]')
  await page.click('[data-row="2"] [data-action="pick-list"]')
  await page.waitForSelector('[data-role="list-picker"]')
  assert.match(await page.textContent('[data-role="list-picker"] .head'), /^Список для ETHUSDT$/)
  assert.equal(await page.getAttribute('[data-pick="none"]', 'aria-checked'), 'true')
  await screenshot(page, 'lab-picker-1280-dark-ru')
  await page.keyboard.press('Escape')
  await page.waitForSelector('[data-role="list-picker"]', { state: 'detached' })

  await page.click('[data-row="2"] [data-action="pick-list"]')
  await page.click('[data-pick="1"]')
  await page.waitForFunction(() => window.__fake.callsOf('lab_set_list').length === 1)
  assert.deepEqual((await calls(page, 'lab_set_list'))[0], { favoriteId: 2, listId: 1 })
  await page.waitForFunction(() => /Лучшие\s*2/.test(document.querySelector('[data-list="1"]').textContent))
  assert.equal(await page.getAttribute('[data-row="2"] [data-action="pick-list"]', 'title'), 'Список: Лучшие')

  await page.click('[data-row="3"] [data-action="pick-list"]')
  await page.click('[data-pick="new"]')
  await page.fill('[data-field="list-name"]', 'Завтра')
  assert.match(await page.textContent('.list-dialog, [role="dialog"]'), /SOLUSDT/)
  await page.click('[data-action="list-save"]')
  await page.waitForFunction(() => window.__fake.callsOf('lab_set_list').length === 2)
  assert.deepEqual((await calls(page, 'lab_set_list'))[1], { favoriteId: 3, listId: 2 })
  assert.deepEqual(errors, [])
  await page.close()
})

test('the lab at phone width, with the list picker kept on screen', async () => {
  const page = await session.browser.context.newPage()
  await page.setViewportSize({ width: 390, height: 720 })
  await page.goto(`${session.server.url}/`)
  await page.waitForSelector('[data-row="1"] [data-action="pick-list"]')
  await page.click('[data-row="1"] [data-action="pick-list"]')
  const box = await page.locator('[data-role="list-picker"]').boundingBox()
  assert.ok(box.x >= 8 && box.x + box.width <= 390 - 8 + 1, `the menu stays inside the window (${box.x}, ${box.width})`)
  await screenshot(page, 'lab-picker-390-dark-ru')
  await page.keyboard.press('Escape')
  await page.waitForSelector('[data-role="list-picker"]', { state: 'detached' })
  // The scope switch has a row of its own under the strip, and the add menu is a bottom sheet.
  assert.equal(await page.locator('.btabs__strip [data-role="scope-switch"]').count(), 0)
  assert.match(await page.textContent('.btabs__row [data-role="scope-switch"]'), /Мои\s*Общие/)
  await page.click('[data-action="lab-add"]')
  const sheet = await page.locator('[data-role="add-menu"]').boundingBox()
  assert.ok(Math.abs(sheet.y + sheet.height - 720) <= 1 && sheet.width >= 389, `the menu is a sheet at the bottom (${JSON.stringify(sheet)})`)
  await screenshot(page, 'lab-add-menu-390-dark-ru')
  await page.close()
})

test('a lab row at phone width: the result line, and the action sheet with its list chips and delete', async () => {
  for (const theme of ['dark', 'light']) {
    const page = await session.browser.context.newPage()
    await page.setViewportSize({ width: 390, height: 760 })
    const errors = []
    page.on('pageerror', (e) => errors.push(String(e)))
    await page.addInitScript((theme) => localStorage.setItem('vokla.theme', theme), theme)
    await page.goto(`${session.server.url}/`)
    await page.waitForSelector('[data-row="2"] [data-action="more"]')
    assert.equal(await page.locator('[data-action="explore"], [data-action="drop"]').count(), 0)
    assert.equal(await page.textContent('[data-row="2"] [data-role="result-line"]'), '\u22121.2% · ≈\u22121.2% в мес.')
    await page.click('[data-row="2"] [data-action="more"]')
    const sheet = page.locator('[data-sheet="lab-row"]')
    await sheet.waitFor()
    assert.match(await sheet.locator('.ls__head').textContent(), /ETHUSDT\s*старая модель\s*1ч · 30 д/)
    assert.equal(await sheet.locator('[data-sheet-list="none"]').getAttribute('aria-pressed'), 'true')
    await screenshot(page, `lab-sheet-390-${theme}-ru`)
    if (theme === 'light') {
      await page.close()
      continue
    }
    // A list chip moves the row and leaves the sheet open; Escape closes it.
    await sheet.locator('[data-sheet-list="1"]').click()
    await page.waitForFunction(() => document.querySelector('[data-sheet-list="1"]')?.getAttribute('aria-pressed') === 'true')
    assert.deepEqual((await calls(page, 'lab_set_list'))[0], { favoriteId: 2, listId: 1 })
    await page.keyboard.press('Escape')
    await sheet.waitFor({ state: 'detached' })
    // Delete closes the sheet before asking.
    await page.click('[data-row="3"] [data-action="more"]')
    await page.click('[data-sheet-action="drop"]')
    await page.waitForSelector('.confirm-buttons')
    assert.equal(await sheet.count(), 0)
    await page.click('.confirm-buttons button:last-child')
    await page.waitForFunction(() => !document.querySelector('[data-row="3"]'))
    assert.deepEqual(await calls(page, 'lab_delete'), [{ favoriteId: 3 }])
    // The sheet goes away by itself once the window is wider than a phone.
    await page.click('[data-row="1"] [data-action="more"]')
    await sheet.waitFor()
    await page.setViewportSize({ width: 900, height: 760 })
    await sheet.waitFor({ state: 'detached' })
    assert.deepEqual(errors, [])
    await page.close()
  }
})
