import { test, after } from 'node:test'
import assert from 'node:assert/strict'
import { browserSession, screenshot } from './chromium.mjs'
import { scriptedNativeScript, callsOf } from './scriptedNative.mjs'
import { sweepReplies } from './sweepFixture.mjs'
import { calcJob, READY, REFUSALS } from './calcFixture.mjs'

// The calculation mode of the sweep dialog in the built page.
const session = browserSession()

async function openCalc({ jobs, outcome, lang = 'ru', theme = 'dark', width = 1280, extra = {} }) {
  const page = await session.browser.context.newPage()
  await page.setViewportSize({ width, height: 860 })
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
    ([lang, theme]) => {
      localStorage.setItem('vokla.theme', theme)
      localStorage.setItem('vokla.locale', lang)
      localStorage.setItem('zorvan.layout.chart_split.desktop', '0.3')
      for (const k of ['zorvan.sweep.calc.form', 'zorvan.sweep.form', 'zorvan.sweep.tier']) localStorage.removeItem(k)
    },
    [lang, theme],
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
  assert.match(await text(page, '[data-role=period-note]'), /^36[56] дней, около 105\s\d{3} баров\.$/)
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
  await page.locator('[data-role=calc-plan]').scrollIntoViewIfNeeded()
  await screenshot(page, 'calc-results-plan-1280-light-en')
  assert.deepEqual(errors, [])
  await page.close()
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
