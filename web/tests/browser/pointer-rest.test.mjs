import { test } from 'node:test'
import assert from 'node:assert/strict'
import { browserSession, painted } from './chromium.mjs'
import { scriptedNativeScript } from './scriptedNative.mjs'
import { sweepReplies } from './sweepFixture.mjs'

// What a pointer at rest meets: controls that stay where they were drawn while the page's first
// data comes in, and explanations that stay while it rests on what they explain.
const app = browserSession()
const DAY = 86_400_000

async function openApp(replies) {
  const page = await app.browser.context.newPage()
  await page.setViewportSize({ width: 1280, height: 820 })
  const errors = []
  page.on('pageerror', (e) => errors.push(String(e)))
  await page.addInitScript(() => {
    localStorage.setItem('vokla.theme', 'dark')
    localStorage.setItem('vokla.locale', 'ru')
    localStorage.setItem('zorvan.layout.chart_split.desktop', '0.3')
    for (const k of ['zorvan.sweep.form', 'zorvan.sweep.tier', 'zorvan.sweep.calc.form']) localStorage.removeItem(k)
  })
  await page.addInitScript(scriptedNativeScript(sweepReplies(replies)))
  await page.goto(app.server.url + '/')
  await page.waitForSelector('[data-screen="terminal"]')
  return { page, errors }
}

async function openSweepDialog(page, mode) {
  await page.click('[data-tab-id="sweep"]')
  await page.click('[data-action=sweep-new]')
  if (mode === 'kestravel') {
    await page.click('[data-strategy=kestravel]')
    await page.waitForSelector('[data-role=kestravel-form] [data-role=from-day]')
    return
  }
  await page.click('[data-strategy=zorvan]')
  await page.waitForSelector('[data-role=sweep-form] [data-role=from-day]')
  if (mode === 'calc') {
    await page.click('[data-role=sweep-form] [data-mode=calc]')
    await page.waitForSelector('[data-role=calc-panel] [data-role=calc-from]', { state: 'visible' })
  }
}

/** The boxes of every visible control of the shown dialog, by a key of its own. */
const controlBoxes = (page) =>
  page.evaluate(() => {
    const root = [...document.querySelectorAll('[data-role=sweep-form], [data-role=calc-panel], [data-role=kestravel-form]')].find((el) => el.getClientRects().length)
    const boxes = {}
    root.querySelectorAll('button, input, select').forEach((el, i) => {
      const r = el.getBoundingClientRect()
      if (r.width) boxes[`${i} ${el.dataset.role ?? el.dataset.action ?? el.dataset.add ?? el.dataset.tier ?? el.textContent.trim()}`] = [r.left, r.top, r.width, r.height].map(Math.round).join(',')
    })
    return boxes
  })

test('the sweep forms and the calculation form keep their controls in place while their first data comes', async () => {
  // The coin was listed inside the window, so its listing date joins the window line.
  const listed = { ok: { symbols: ['BTCUSDT'], items: [{ symbol: 'BTCUSDT', kind: 'crypto', name: 'Bitcoin', listed_ms: Date.now() - 20 * DAY }] } }
  for (const [mode, note] of [
    ['grid', '[data-role=sweep-form] [data-role=window-note]'],
    ['calc', '[data-role=calc-panel] [data-role=period-note]'],
    ['kestravel', '[data-role=kestravel-form] [data-role=listing-note]'],
  ]) {
    for (const lang of ['ru', 'en']) {
      const { page, errors } = await openApp({
        daemon_backtest_instruments: { hold: true, ...listed },
        sweep_combinations: { hold: true, ok: { total: 1_747_200, kept: 1_612_000, dropped: 135_200 } },
      })
      if (lang === 'en') {
        await page.evaluate(() => localStorage.setItem('vokla.locale', 'en'))
        await page.reload()
        await page.waitForSelector('[data-screen="terminal"]')
      }
      await openSweepDialog(page, mode)
      await painted(page)
      const before = await controlBoxes(page)
      const noteBefore = await page.textContent(note)
      // the first count goes out 150 ms after the form opened: both asks are held before either is answered
      // (the second strategy counts its combinations itself)
      const asks = mode === 'kestravel' ? ['daemon_backtest_instruments'] : ['daemon_backtest_instruments', 'sweep_combinations']
      await page.waitForFunction((cmds) => cmds.every((c) => window.__native.heldCount(c) > 0), asks)
      await page.evaluate((cmds) => cmds.forEach((c) => window.__native.release(c)), asks)
      await page.waitForFunction(([sel, was]) => document.querySelector(sel).textContent !== was, [note, noteBefore])
      if (mode === 'grid') await page.waitForFunction(() => document.querySelector('[data-role=summary] b').textContent.trim() !== '0')
      await painted(page)
      assert.deepEqual(await controlBoxes(page), before, `${mode} ${lang}: ${await page.textContent(note)}`)
      assert.deepEqual(errors, [])
      await page.close()
    }
  }
})

test('a control drawn off at the filter limit keeps the bubble that says why through a press', async () => {
  const { page, errors } = await openApp({})
  await openSweepDialog(page, 'grid')
  for (const form of ['[data-role=sweep-form]', '[data-role=calc-panel]']) {
    if (form.includes('calc')) {
      await page.click('[data-role=sweep-form] [data-mode=calc]')
      await page.waitForSelector(`${form} [data-add=rsi]`, { state: 'visible' })
    }
    const add = `${form} [data-add=rsi]`
    while ((await page.getAttribute(add, 'aria-disabled')) !== 'true') await page.click(add)
    const cards = await page.locator(`${form} [data-card], ${form} [data-filter]`).count()
    // the pointer comes to the button anew, as to a control it finds drawn off
    await page.mouse.move(5, 5)
    await page.hover(add)
    const bubble = '[role=tooltip]:text("Не больше 6 фильтров")'
    await page.waitForSelector(bubble)
    const b = await page.locator(add).boundingBox()
    await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2)
    await page.mouse.down()
    await page.mouse.up()
    await painted(page)
    assert.equal(await page.locator(bubble).count(), 1, `${form}: the refused click keeps its explanation`)
    assert.equal(await page.locator(`${form} [data-card], ${form} [data-filter]`).count(), cards, 'the click added nothing')
    await page.mouse.move(5, 5)
    await page.waitForSelector(bubble, { state: 'detached' })
  }
  assert.deepEqual(errors, [])
  await page.close()
})

test('a chart switch pressed under a resting pointer shows the title of its new state at once', async () => {
  const { page, errors } = await openApp({})
  await page.waitForSelector('.pchart__host canvas')
  // by the switch's state: off, on
  const texts = {
    logscale: ['Линейная шкала: нажмите для логарифмической', 'Логарифмическая шкала: нажмите для линейной'],
    autoscale: ['Диапазон зафиксирован: нажмите, чтобы вернуть автомасштаб', 'Автомасштаб включён: нажмите, чтобы зафиксировать диапазон'],
  }
  for (const role of ['logscale', 'autoscale']) {
    const sel = `[data-role=${role}]`
    const was = await page.getAttribute(sel, 'aria-pressed')
    const before = await page.getAttribute(sel, 'title')
    const b = await page.locator(sel).boundingBox()
    await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2)
    await page.mouse.down()
    await page.mouse.up()
    await page.waitForFunction(([s, w]) => document.querySelector(s).getAttribute('aria-pressed') !== w, [sel, was])
    await painted(page)
    const after = await page.getAttribute(sel, 'title')
    assert.deepEqual([before, after], was === 'true' ? [...texts[role]].reverse() : texts[role], `${role}: the title after the press`)
  }
  assert.deepEqual(errors, [])
  await page.close()
})
