import { test, after } from 'node:test'
import assert from 'node:assert/strict'
import { browserSession, screenshot } from './chromium.mjs'
import { scriptedNativeScript, callsOf } from './scriptedNative.mjs'
import { sweepReplies } from './sweepFixture.mjs'
import { calcJob, READY, REFUSALS } from './calcFixture.mjs'
import { assertEveryChoiceWhole } from './selects.mjs'
import { strayFaces } from './faces.mjs'

// The calculation mode of the sweep dialog in the built page.
const session = browserSession()

async function openCalc({ jobs, outcome, lang = 'ru', theme = 'dark', width = 1280, height = 860, extra = {}, tier = null }) {
  const page = await session.browser.context.newPage()
  await page.setViewportSize({ width, height })
  const errors = []
  page.on('pageerror', (e) => errors.push(String(e)))
  const replies = sweepReplies({
    daemon_jobs: [{ ok: { jobs: [], has_more: false } }, ...jobs.map((j) => ({ ok: { jobs: [j], has_more: false } }))],
    daemon_calc_start: { ok: { id: 41 } },
    daemon_calc_result: { ok: outcome },
    ...extra,
  })
  await page.addInitScript(scriptedNativeScript(replies))
  await page.addInitScript(
    ([lang, theme, tier]) => {
      localStorage.setItem('vokla.theme', theme)
      localStorage.setItem('vokla.locale', lang)
      localStorage.setItem('zorvan.layout.chart_split.desktop', '0.3')
      for (const k of ['zorvan.sweep.calc.form', 'zorvan.sweep.form', 'zorvan.sweep.tier']) localStorage.removeItem(k)
      if (tier) localStorage.setItem('zorvan.sweep.tier', tier)
    },
    [lang, theme, tier],
  )
  await page.goto(session.server.url + '/')
  await page.waitForSelector('[data-screen="terminal"]')
  await page.click('[data-tab-id="sweep"]')
  await page.click('[data-action=sweep-new]')
  await page.click('[data-strategy=zorvan]')
  await page.click('[data-role=sweep-form] [data-mode=calc]')
  await page.waitForSelector('[data-role=calc-panel]')
  return { page, errors }
}

const text = (page, sel) => page.textContent(sel).then((s) => s.replace(/\s+/g, ' ').trim())

test('launch, progress over the reloads, the results and the hand-off to the sweep form', async () => {
  const { page, errors } = await openCalc({
    jobs: [calcJob(41), calcJob(41, { status: 'running', progress: 37, stage: 'считаем циклы' }), calcJob(41, { status: 'done', progress: 100 })],
    outcome: READY,
  })
  // The count follows the clock (the period ends now), so its word takes the form of whatever
  // count it is: "около 105 231 бара", "около 105 232 баров".
  const note = (await text(page, '[data-role=period-note]')).match(/^36[56] дней, около (105\s\d{3}) (бара|баров)\.$/)
  assert.ok(note, 'the period note reads neither way')
  const bars = Number(note[1].replace(/\s/g, ''))
  assert.equal(note[2], bars % 10 === 1 && bars % 100 !== 11 ? 'бара' : 'баров', `the word after ${bars}`)
  assert.equal(await page.inputValue('[data-role=calc-margin]'), '1000')
  assert.equal(await page.inputValue('[data-role=calc-orders]'), '24')
  await page.fill('[data-role=calc-orders]', '31')
  assert.equal(await text(page, '[data-role=calc-problem]'), '«Ордеров не больше» — от 2 до 30.')
  assert.equal(await page.isDisabled('[data-action=calc-launch]'), true)
  await page.fill('[data-role=calc-orders]', '24')
  await screenshot(page, 'calc-idle-1280-ru')

  await page.click('[data-action=calc-launch]')
  await page.waitForSelector('[data-role=calc-running]')
  await page.waitForSelector('[data-role=calc-progress]:has-text("37%")', { timeout: 6000 })
  await screenshot(page, 'calc-running-1280-ru')
  await page.waitForSelector('[data-role=calc-plan]', { timeout: 8000 })
  assert.equal(await text(page, '[data-role=takes] th.on'), '1%')
  assert.match(await text(page, '[data-chip=entry]'), /^вход: RSI\(14\) < 30 и ADX\(14\) > 25$/)
  assert.match(await text(page, '[data-chip=thin]'), /от 35% обвалов меньше пяти/)
  await screenshot(page, 'calc-results-1280-ru')
  assert.deepEqual(await strayFaces(page), [], 'texts of the calculation results in a fallback face')
  await page.setViewportSize({ width: 800, height: 900 })
  await page.locator('[data-role=calc-plan]').scrollIntoViewIfNeeded()
  await screenshot(page, 'calc-results-800-ru')
  await page.setViewportSize({ width: 1280, height: 860 })
  await page.click('[data-take="0"]')
  assert.equal(await text(page, '[data-role=takes] th.on'), '0.5%')
  assert.match(await text(page, '[data-role=calc-why]'), /Множитель нулевой: при 14 ордерах/)
  await page.click('[data-take="2"]')
  assert.equal(await text(page, '[data-role=takes] th.on'), '0.5%', 'a take without a grid cannot be picked')

  await page.click('[data-action=calc-handoff]')
  await page.waitForSelector('[data-role=sweep-form]', { state: 'visible' })
  assert.equal(await page.isVisible('[data-role=calc-panel]'), false)
  assert.equal(await page.inputValue('[data-role=sweep-form] [data-axis=coverage_pct] td:nth-of-type(1) input'), '25')
  assert.deepEqual(errors, [])
  await page.close()
})

test('the heading names its months in English; the hand-off fills the sweep form as typed and starts with what it shows', async () => {
  // The daemon's window as binary sums leave it: 0.4 + 0.1 × 8 is 1.2000000000000002.
  const outcome = structuredClone(READY)
  outcome.takes[outcome.picked].plan.axes = {
    coverage: [21, 29.000000000000004],
    orders: [20, 24],
    multiplier: [15, 45.00000000000001],
    power: [1, 1.8000000000000003],
    tp: [0.4, 0.4 + 0.1 * 8],
    combinations: 17_325,
  }
  const heading = { ru: /^BTCUSDT · 5м · \d{2}\.\d{2}\.\d{4} — \d{2}\.\d{2}\.\d{4} · 104\s832 бара$/, en: /^BTCUSDT · 5m · \d{1,2} [A-Z][a-z]{2} \d{4} — \d{1,2} [A-Z][a-z]{2} \d{4} · 104,832 bars$/ }
  const field = (axis, end) => `[data-role=sweep-form] [data-axis=${axis}] td:nth-of-type(${end}) input`
  for (const [lang, theme, width, height] of [['en', 'dark', 1280, 820], ['ru', 'light', 1280, 820], ['en', 'light', 720, 560], ['ru', 'dark', 720, 560]]) {
    const { page, errors } = await openCalc({ lang, theme, width, height, jobs: [calcJob(41, { status: 'done', progress: 100 })], outcome, extra: { daemon_sweep_start: { ok: { id: 12 } } } })
    await page.click('[data-action=calc-launch]')
    await page.waitForSelector('[data-role=calc-heading]:not(:empty)', { timeout: 8000 })
    await page.waitForFunction((re) => new RegExp(re).test(document.querySelector('[data-role=calc-heading]').textContent.trim()), heading[lang].source, { timeout: 4000 })
    await screenshot(page, `calc-heading-${width}x${height}-${theme}-${lang}`)

    await page.click('[data-action=calc-handoff]')
    await page.waitForSelector('[data-role=sweep-form]', { state: 'visible' })
    await page.waitForFunction((sel) => document.querySelector(sel)?.value === '1.2', field('tp_pct', 2), { timeout: 4000 })
    const shown = await page.$$eval('[data-role=sweep-form] [data-axis] input', (els) => els.map((e) => e.value))
    assert.deepEqual(shown, ['20', '24', '1', '21', '29', '5', '15', '45', '5', '1', '1.8', '0.1', '0.4', '1.2', '0.1'])
    await page.locator(field('tp_pct', 2)).scrollIntoViewIfNeeded()
    await screenshot(page, `calc-handoff-${width}x${height}-${theme}-${lang}`)

    await page.waitForSelector('[data-action=launch]:not([disabled])', { timeout: 4000 })
    await page.click('[data-action=launch]')
    await page.waitForFunction(() => window.__ipcCalls.some((c) => c.cmd === 'daemon_sweep_start'), null, { timeout: 4000 })
    const { axes } = (await callsOf(page, 'daemon_sweep_start'))[0].request
    assert.deepEqual(
      [axes.orders, axes.coverage_pct, axes.multiplier_pct, axes.power_coef, axes.tp_pct],
      [{ min: 20, max: 24, step: 1 }, { min: 21, max: 29, step: 5 }, { min: 15, max: 45, step: 5 }, { min: 1, max: 1.8, step: 0.1 }, { min: 0.4, max: 1.2, step: 0.1 }],
    )
    assert.deepEqual(errors, [])
    await page.close()
  }
})

test('a refusal and a failed job show their reasons', async () => {
  const refused = await openCalc({ jobs: [calcJob(41, { status: 'done' })], outcome: REFUSALS[0] })
  await refused.page.click('[data-action=calc-launch]')
  await refused.page.waitForSelector('[data-role=calc-refused]')
  assert.equal(await text(refused.page, '[data-role=calc-refused] h3'), 'Расчёта нет')
  assert.equal(
    await text(refused.page, '[data-role=calc-refused] p'),
    'Истории в окне 5000 баров, а нужно хотя бы 17280: период должен вмещать два потолка жизни цикла, то есть от двух месяцев.',
  )
  await screenshot(refused.page, 'calc-refused-1280-ru')
  await refused.page.close()

  const failed = await openCalc({ lang: 'en', jobs: [calcJob(41, { status: 'failed', error: null })], outcome: READY })
  await failed.page.click('[data-action=calc-launch]')
  await failed.page.waitForSelector('[data-role=calc-failed]')
  assert.equal(await text(failed.page, '[data-role=calc-failed] h3'), 'The analysis failed')
  assert.equal(await text(failed.page, '[data-role=calc-failed] p'), 'the server did not say why')
  await screenshot(failed.page, 'calc-failed-1280-en')
  await failed.page.close()
})

test('the results in English and the light theme', async () => {
  const { page, errors } = await openCalc({ lang: 'en', theme: 'light', jobs: [calcJob(41, { status: 'done', progress: 100 })], outcome: READY })
  await page.click('[data-action=calc-launch]')
  await page.waitForSelector('[data-role=calc-plan]', { timeout: 8000 })
  assert.match(await text(page, '[data-chip=entry]'), /^entry: RSI\(14\) < 30 and ADX\(14\) > 25$/)
  await screenshot(page, 'calc-results-1280-light-en')
  assert.deepEqual(await strayFaces(page), [], 'texts of the calculation results in a fallback face')
  await page.locator('[data-role=calc-plan]').scrollIntoViewIfNeeded()
  await screenshot(page, 'calc-results-plan-1280-light-en')
  assert.deepEqual(errors, [])
  await page.close()
})

// A daemon's depth list may hold more rows than the column has room for: the table then shows a
// fade at the edge where columns lie out of sight, and scrolls to its last column, whole.
test('a depth table wider than its column shows where it goes on and scrolls to its last column', async () => {
  const wide = structuredClone(READY)
  for (const tk of wide.takes) {
    tk.excursions.depth = Array.from({ length: 15 }, (_, i) => ({ depth_pct: 2 + 2 * i, share: 0.95 / (i + 1), points: Math.round(48_000 / (i + 1)), events: 60 - i * 3 }))
  }
  for (const [lang, theme] of [['ru', 'dark'], ['en', 'light']]) {
    const { page, errors } = await openCalc({ lang, theme, width: 1280, height: 820, jobs: [calcJob(41, { status: 'done', progress: 100 })], outcome: wide })
    await page.click('[data-action=calc-launch]')
    await page.waitForSelector('[data-role=calc-plan]', { timeout: 8000 })
    const frame = page.locator('.side:has([data-role=depth])')
    await frame.scrollIntoViewIfNeeded()
    const fade = (side) => frame.evaluate((el, side) => Number(getComputedStyle(el, side).opacity), side)
    await page.waitForFunction(() => document.querySelector('.side:has([data-role=depth])')?.dataset.more === 'right')
    const room = await frame.evaluate((el) => ({ wide: el.firstElementChild.scrollWidth, shown: el.firstElementChild.clientWidth }))
    assert.ok(room.wide > room.shown, `${lang}: the table fits its column, nothing to show ${JSON.stringify(room)}`)
    assert.deepEqual([await fade('::before'), await fade('::after')], [0, 1], `${lang}: the fade stands at the wrong edge`)
    await screenshot(page, `calc-depth-wide-1280-${theme}-${lang}`)

    const box = await frame.boundingBox()
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2)
    await page.mouse.wheel(4000, 0)
    await page.waitForFunction(() => document.querySelector('.side:has([data-role=depth])')?.dataset.more === 'left')
    assert.deepEqual([await fade('::before'), await fade('::after')], [1, 0], `${lang}: at the end the fade stands at the wrong edge`)
    const last = await page.evaluate(() => {
      const scroller = document.querySelector('.side:has([data-role=depth]) > *').getBoundingClientRect()
      const cells = [...document.querySelectorAll('[data-role=depth] tr')].map((tr) => tr.lastElementChild.getBoundingClientRect())
      return { right: scroller.right, cells: cells.map((c) => c.right) }
    })
    assert.ok(last.cells.every((r) => r <= last.right + 0.5), `${lang}: the last column is cut ${JSON.stringify(last)}`)
    await screenshot(page, `calc-depth-wide-end-1280-${theme}-${lang}`)
    assert.deepEqual(errors, [])
    await page.close()
  }
})

/** WCAG contrast of two sRGB colours. */
function contrast(a, b) {
  const lum = (c) => {
    const [r, g, bl] = c.map((v) => {
      const s = v / 255
      return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4
    })
    return 0.2126 * r + 0.7152 * g + 0.0722 * bl
  }
  const [x, y] = [lum(a), lum(b)].sort((p, q) => q - p)
  return (x + 0.05) / (y + 0.05)
}

test('the "little data" band of the depth curve stands out as clearly in the dark theme as in the light one', async () => {
  const seen = {}
  for (const theme of ['light', 'dark']) {
    const { page, errors } = await openCalc({ theme, jobs: [calcJob(41, { status: 'done', progress: 100 })], outcome: READY })
    await page.click('[data-action=calc-launch]')
    await page.waitForSelector('[data-role=curve] .band', { timeout: 8000 })
    const curve = page.locator('[data-role=curve]')
    await curve.scrollIntoViewIfNeeded()
    await screenshot(page, `calc-curve-1280-${theme}-ru`)
    // The painted colours inside the band and beside it, on a row between two grid lines and
    // clear of the curve and the labels (the curve's own units: 560 × 216).
    const band = await page.$eval('[data-role=curve] .band', (r) => Number(r.getAttribute('x')))
    const png = (await curve.screenshot()).toString('base64')
    const [inside, outside] = await page.evaluate(
      async ([src, points]) => {
        const img = new Image()
        img.src = src
        await img.decode()
        const c = document.createElement('canvas')
        c.width = img.naturalWidth
        c.height = img.naturalHeight
        const g = c.getContext('2d')
        g.drawImage(img, 0, 0)
        const k = img.naturalWidth / 560
        return points.map(([x, y]) => [...g.getImageData(Math.round(x * k), Math.round(y * k), 1, 1).data.slice(0, 3)])
      },
      [`data:image/png;base64,${png}`, [[(band + 530) / 2, 92], [240, 92]]],
    )
    seen[theme] = contrast(inside, outside)
    assert.deepEqual(errors, [])
    await page.close()
  }
  assert.ok(seen.dark >= seen.light && seen.light > 1.05, `contrast of the band: dark ${seen.dark.toFixed(3)}, light ${seen.light.toFixed(3)}`)
})

test('Escape in the calculation mode: an open list closes first, an edited form needs a second press', async () => {
  const dialogOpen = (page) => page.evaluate(() => !!document.querySelector('[data-role=calc-panel]'))
  const { page, errors } = await openCalc({ jobs: [] })
  await page.click('[data-role=calc-form] [data-role=symbol]')
  await page.waitForSelector('[data-role=calc-form] .suggest li[role=option]')
  await page.keyboard.press('Escape')
  assert.equal(await page.isVisible('[data-role=calc-form] .suggest'), false)
  assert.equal(await dialogOpen(page), true, 'Escape in the open list leaves the dialog open')
  await page.keyboard.press('Escape')
  assert.equal(await dialogOpen(page), false, 'with nothing typed the next Escape closes')

  await page.click('[data-action=sweep-new]')
  await page.click('[data-strategy=zorvan]')
  await page.waitForSelector('[data-role=calc-panel]', { state: 'visible' })
  assert.equal(
    await page.evaluate(() => !!document.activeElement?.closest('[data-role=calc-form]')),
    true,
    'opened in the calculation mode, the dialog starts at the calculation form',
  )
  await page.fill('[data-role=calc-orders]', '20')
  await page.keyboard.press('Escape')
  assert.equal(await dialogOpen(page), true, 'the first Escape after an edit only arms')
  assert.equal(await text(page, '.esc-hint'), 'Изменения не сохранены — нажмите Esc ещё раз, чтобы закрыть')
  await page.keyboard.press('Escape')
  assert.equal(await dialogOpen(page), false)
  assert.equal(await page.$('.esc-hint'), null)
  assert.deepEqual(errors, [])
  await page.close()
})

test('every select of the form shows its widest choice whole, in both languages at both window sizes', async () => {
  for (const lang of ['ru', 'en']) {
    for (const [width, height] of [[1280, 820], [720, 560]]) {
      const { page, errors } = await openCalc({ lang, width, height, jobs: [], tier: 'pro' })
      // as many filters as the form takes: their timeframe, condition and parameter fields
      for (const add of await page.locator('[data-role=calc-panel] [data-add]').all()) {
        if ((await add.getAttribute('aria-disabled')) !== 'true') await add.click()
      }
      await assertEveryChoiceWhole(page, '[data-role=calc-panel]', `${lang} ${width}×${height}`)
      await screenshot(page, `calc-selects-${width}-${lang}`)
      assert.deepEqual(errors, [])
      await page.close()
    }
  }
})
