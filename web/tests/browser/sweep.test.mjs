import { test, after } from 'node:test'
import assert from 'node:assert/strict'
import { browserSession, screenshot } from './chromium.mjs'
import { scriptedNativeScript, callsOf } from './scriptedNative.mjs'
import { emit } from './terminalFixture.mjs'
import { JOBS, job, row, rowsPage, sweepReplies } from './sweepFixture.mjs'
import { strayFaces } from './faces.mjs'

// The bottom panel's sweep tab, the sweep form and the results dialog in the built page.
const session = browserSession()

async function openSweepTab({ width = 1280, height = 820, lang = 'ru', theme = 'dark', replies = {}, storage = {} } = {}) {
  const page = await session.browser.context.newPage()
  await page.setViewportSize({ width, height })
  const errors = []
  page.on('pageerror', (e) => errors.push(String(e)))
  await page.addInitScript(scriptedNativeScript(sweepReplies(replies)))
  await page.addInitScript(
    ([theme, lang, storage]) => {
      localStorage.setItem('vokla.theme', theme)
      localStorage.setItem('vokla.locale', lang)
      localStorage.setItem('zorvan.layout.chart_split.desktop', '0.3')
      localStorage.setItem('zorvan.layout.chart_split.phone', '0.25')
      for (const k of ['zorvan.sweep.form', 'zorvan.sweep.tier', 'zorvan.sweep.results.filters']) localStorage.removeItem(k)
      for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v)
    },
    [theme, lang, storage],
  )
  await page.goto(session.server.url + '/')
  await page.waitForSelector('[data-screen="terminal"]')
  await page.click('[data-tab-id="sweep"]')
  return { page, errors }
}

test('the job list in both widths and languages, with live progress', async () => {
  for (const lang of ['ru', 'en']) {
    for (const width of [1280, 600]) {
      const { page, errors } = await openSweepTab({ width, height: width === 600 ? 900 : 820, lang })
      await page.waitForSelector('.job[data-job="9"]')
      assert.deepEqual(
        await page.$$eval('.job', (els) => els.map((e) => Number(e.dataset.job))),
        JOBS.filter((j) => j.kind !== 'calc').map((j) => j.id),
        'newest first, without calculations',
      )
      assert.deepEqual((await callsOf(page, 'daemon_jobs'))[0], { limit: 50 })
      const chip = (id) => page.textContent(`.job[data-job="${id}"] [data-role=status]`)
      assert.equal((await chip(9)).trim(), lang === 'ru' ? 'идёт 37%' : 'running 37%')
      assert.equal((await chip(4)).trim(), lang === 'ru' ? 'прервана' : 'interrupted')
      assert.equal((await page.textContent('.job[data-job="2"] .job__name')).trim(), lang === 'ru' ? 'Задача #2' : 'Job #2')
      assert.equal(await page.locator('.job[data-job="2"] [data-action=settings]').count(), 0)
      assert.equal(await page.locator('.job[data-job="7"] [data-action=settings]').count(), 1)
      assert.equal(await page.locator('.job[data-job="9"] [data-action=results]').count(), 0, 'no in-sample boundary yet')
      assert.equal(await page.locator('.job[data-job="4"] [data-action=restart]').count(), 1)
      assert.equal(await page.locator('.job[data-job="8"] [data-action=remove]').count(), 0, 'a queued job is cancelled, not deleted')

      await emit(page, 'live://job', { type: 'job', id: 9, status: 'running', progress: 81.2, stage: 'проверка', stage_code: 'holdout_check', stage_params: { total: 12480, done: 12480, insample_to_ms: 1 } })
      await page.waitForFunction(() => document.querySelector('.job[data-job="9"] .bar__fill')?.style.width === '81.2%')
      assert.match(await page.textContent('.job[data-job="9"] [data-role=stage]'), lang === 'ru' ? /проверка на отложенном участке/ : /checking on the holdout/)
      assert.equal(await page.locator('.job[data-job="9"] [data-action=results]').count(), 1, 'partial results once the boundary is known')
      await screenshot(page, `sweep-tab-${width}-${lang}`)
      if (width === 1280) assert.deepEqual(await strayFaces(page), [], `${lang}: texts of the sweep jobs in a fallback face`)
      assert.deepEqual(errors, [])
      await page.close()
    }
  }
})

test('two taps delete, a restart makes a new job, a refused restart shows its text', async () => {
  const { page } = await openSweepTab({
    replies: { daemon_sweep_start: [{ ok: { id: 10 } }, { err: { code: 'vps_not_connected', message: 'сервер ещё не подключён — запустите мастер установки', params: {} } }] },
  })
  await page.waitForSelector('.job[data-job="7"]')
  await page.click('.job[data-job="7"] [data-action=remove]')
  assert.equal((await page.textContent('.job[data-job="7"] [data-action=remove]')).trim(), 'Удалить?')
  await page.click('.job[data-job="2"] [data-action=remove]')
  assert.equal(await page.locator('.job[data-job="7"] .job__confirm').count(), 0, 'the arming moved to the other job')
  await page.click('.job[data-job="2"] [data-action=remove]')
  await page.waitForFunction(() => window.__ipcCalls.some((c) => c.cmd === 'daemon_job_delete'))
  assert.deepEqual(await callsOf(page, 'daemon_job_delete'), [{ id: 2 }])

  await page.click('.job[data-job="4"] [data-action=restart]')
  await page.waitForFunction(() => window.__ipcCalls.filter((c) => c.cmd === 'daemon_sweep_start').length === 1)
  assert.equal((await callsOf(page, 'daemon_sweep_start'))[0].request.symbol, 'BTCUSDT')
  await page.click('.job[data-job="4"] [data-action=restart]')
  await page.waitForSelector('[data-role=restart-error]')
  assert.equal((await page.textContent('[data-role=restart-error]')).trim(), 'сервер ещё не подключён — запустите мастер установки')

  await page.click('.job[data-job="7"] [data-action=settings]')
  await page.waitForSelector('[data-role=settings] dl')
  assert.match(await page.textContent('[data-role=settings]'), /10 … 100, шаг 10/)
  await page.close()
})

test('the empty list and a list that is not reachable', async () => {
  const { page } = await openSweepTab({ replies: { daemon_jobs: { ok: { jobs: [], has_more: false } } } })
  await page.waitForSelector('[data-role=empty]')
  assert.match(await page.textContent('[data-role=empty]'), /Подборов ещё не было/)
  await page.close()
  const failing = await openSweepTab({ replies: { daemon_jobs: { err: { code: 'vps_not_connected', message: 'сервер ещё не подключён — запустите мастер установки', params: {} } } } })
  await failing.page.waitForSelector('[data-role=store-error]')
  assert.match(await failing.page.textContent('[data-role=store-error]'), /сервер ещё не подключён/)
  await failing.page.close()
})

test('the form counts after edits, warns, and starts the exact request', async () => {
  for (const width of [1280, 600]) {
    const { page, errors } = await openSweepTab({
      width,
      height: width === 600 ? 900 : 820,
      replies: { daemon_sweep_start: { ok: { id: 11 } } },
    })
    await page.click('[data-action=sweep-new]')
    await page.click('[data-strategy=zorvan]')
    await page.waitForSelector('[data-role=sweep-form]')
    await page.waitForFunction(() => window.__ipcCalls.some((c) => c.cmd === 'sweep_combinations'))
    const first = (await callsOf(page, 'sweep_combinations'))[0]
    assert.deepEqual(first.axes.entry, { sma: { period: { min: 10, max: 100, step: 10 } } })
    assert.equal(first.minGapPct, 0.001)
    assert.deepEqual(await page.$$eval('[data-axis] [data-role=points]', (els) => els.map((e) => e.textContent.trim())), ['7', '3', '10', '16', '26'])
    await page.waitForFunction(() => document.querySelector('[data-role=summary]')?.textContent.includes('1'))
    await screenshot(page, `sweep-form-${width}-ru`)
    if (width === 1280) assert.deepEqual(await strayFaces(page), [], 'texts of the sweep form in a fallback face')

    // two edits within one task: well inside the quiet time, however busy the machine is
    await page.evaluate(() => {
      const input = document.querySelector('[data-axis=orders] input')
      for (const v of ['9', '10']) {
        input.value = v
        input.dispatchEvent(new Event('input', { bubbles: true }))
      }
    })
    await page.waitForFunction(() => window.__ipcCalls.filter((c) => c.cmd === 'sweep_combinations').length === 2)
    await page.waitForTimeout(250)
    const counts = await callsOf(page, 'sweep_combinations')
    assert.equal(counts.length, 2, 'quick edits cause one count')
    assert.deepEqual(counts[1].axes.orders, { min: 10, max: 14, step: 1 })

    const step = page.locator('[data-axis=tp_pct] input').nth(2)
    await step.fill('0.0001')
    await page.waitForSelector('[data-role=warning]')
    assert.match(await page.textContent('[data-role=warning]'), /больше 10\s000 значений/)
    assert.equal(await page.isDisabled('[data-action=launch]'), true)
    await step.fill('0.1')
    await page.fill('[data-role=holdout]', '70')
    assert.match(await page.textContent('[data-role=warning]'), /от 0 до 60%/)
    await page.fill('[data-role=holdout]', '10')
    await page.waitForFunction(() => !document.querySelector('[data-role=warning]'))

    await page.click('[data-action=launch]')
    await page.waitForSelector('[data-role=sweep-form]', { state: 'detached' })
    const [{ request }] = await callsOf(page, 'daemon_sweep_start')
    assert.equal(request.symbol, 'BTCUSDT')
    assert.equal(request.leverage, 1)
    assert.equal(request.deposit, null)
    assert.equal(request.adx_period, 0)
    assert.equal(request.oos_pct, 10)
    assert.deepEqual(request.axes.orders, { min: 10, max: 14, step: 1 })
    assert.ok(request.to_ms > request.from_ms)
    assert.ok((await callsOf(page, 'daemon_jobs')).length >= 2, 'the list reloads after the start')
    assert.deepEqual(errors, [])
    await page.close()
  }
})

test('a refused start keeps the form open with the daemon text', async () => {
  const { page } = await openSweepTab({
    replies: { daemon_sweep_start: { err: { code: 'period_too_long', message: 'период слишком длинный', params: {} } } },
    storage: { 'zorvan.sweep.tier': 'pro' },
  })
  await page.click('[data-action=sweep-new]')
  await page.click('[data-strategy=zorvan]')
  await page.waitForFunction(() => window.__ipcCalls.some((c) => c.cmd === 'sweep_combinations'))
  await page.waitForFunction(() => !document.querySelector('[data-action=launch]').disabled)
  await page.click('[data-action=launch]')
  await page.waitForSelector('[data-role=start-error]')
  assert.ok((await page.textContent('[data-role=start-error]')).trim().length > 0)
  assert.equal(await page.locator('[data-role=sweep-form]').count(), 1)
  await screenshot(page, 'sweep-form-pro-1280-ru')
  await page.close()
})

test('results: the first query, filters, lab save and the power refusal', async () => {
  const page100 = rowsPage(100, 340, 12480)
  page100.rows[3] = row(3, { power_coef: 3 })
  const { page, errors } = await openSweepTab({
    replies: {
      daemon_sweep_rows: { ok: page100 },
      lab_save: { ok: { favorite_id: 55, report_id: null } },
    },
  })
  await page.click('.job[data-job="7"] [data-action=results]')
  await page.waitForSelector('[data-role=sweep-results] [data-rows="100"]')
  const [first] = await callsOf(page, 'daemon_sweep_rows')
  assert.deepEqual(first, { id: 7, query: { sort: 'net_profit', desc: true, offset: 0, limit: 100, min_trades: 0, only_profitable: true, only_passed: false, ranges: [] } })
  assert.match(await page.textContent('[data-role=count]'), /100 из 340 \(всего 12\s480\)/)
  await screenshot(page, 'sweep-results-1280-ru')
  assert.deepEqual(await strayFaces(page), [], 'texts of the sweep results in a fallback face')

  await page.click('[data-action=filter-add]')
  await page.waitForSelector('[data-role=filter-menu]')
  await screenshot(page, 'sweep-results-menu-1280-ru')
  await page.click('[data-key="field:coverage_pct"]')
  await page.waitForSelector('[data-role=filter-editor]')
  await page.locator('[data-role=range-min]').pressSequentially('1,5')
  await page.click('[data-action=filter-apply]')
  await page.waitForSelector('.fchip[data-field=coverage_pct]')
  assert.match(await page.textContent('.fchip[data-field=coverage_pct]'), /от 1,5/)
  await page.waitForFunction(() => window.__ipcCalls.filter((c) => c.cmd === 'daemon_sweep_rows').length >= 2)
  const last = (await callsOf(page, 'daemon_sweep_rows')).at(-1)
  assert.deepEqual(last.query.ranges, [{ field: 'coverage_pct', min: 1.5, max: null }])

  await page.click('[data-role=sweep-results] [role=columnheader][data-col=total_return_pct]')
  await page.waitForFunction(() => window.__ipcCalls.filter((c) => c.cmd === 'daemon_sweep_rows').length >= 3)
  assert.equal((await callsOf(page, 'daemon_sweep_rows')).at(-1).query.sort, 'total_return_pct')

  const labs = page.locator('[data-role=sweep-results] [data-action=lab]')
  await labs.nth(0).click()
  await page.waitForSelector('[data-role=sweep-results] [data-action=lab].saved')
  const [{ combo }] = await callsOf(page, 'lab_save')
  assert.equal(combo.strategy_id, 'rsi_mr')
  assert.equal(combo.report.source, 'vokla-zorvan')
  assert.equal(combo.timeframe, '15')
  await labs.nth(3).click()
  await page.waitForSelector('[data-role=error]')
  assert.match(await page.textContent('[data-role=error]'), /Степень 3 вне границ 0.1–2.9/)
  assert.equal((await callsOf(page, 'lab_save')).length, 1)
  assert.deepEqual(errors, [])
  await page.close()
})

test('results: the lab buttons take Tab in row order wherever the view has scrolled', async () => {
  const { page, errors } = await openSweepTab({ replies: { daemon_sweep_rows: { ok: rowsPage(100) }, lab_save: { ok: { favorite_id: 56, report_id: null } } } })
  await page.click('.job[data-job="7"] [data-action=results]')
  await page.waitForSelector('[data-role=sweep-results] [data-rows="100"]')
  const focusedRow = () => page.evaluate(() => document.activeElement?.dataset?.row ?? null)
  // Far enough down that the pooled elements have been handed to other rows.
  await page.evaluate(() => (document.querySelector('.sres__area').scrollTop = 40 * 32))
  await page.waitForSelector('[data-role=sweep-results] button[data-row="45"]')
  await page.focus('[data-role=sweep-results] button[data-row="45"]')
  await page.keyboard.press('Tab')
  assert.equal(await focusedRow(), '46')
  await page.keyboard.press('Shift+Tab')
  await page.keyboard.press('Shift+Tab')
  assert.equal(await focusedRow(), '44')
  await page.keyboard.press('Enter')
  await page.waitForSelector('[data-role=sweep-results] button[data-row="44"].saved')
  // The focused row scrolls away: its element now shows another row, so it gives up the focus.
  await page.evaluate(() => (document.querySelector('.sres__area').scrollTop = 0))
  await page.waitForFunction(() => !document.querySelector('button[data-row="44"]'))
  assert.equal(await focusedRow(), null)
  assert.deepEqual(errors, [])
  await page.close()
})

test('results on a wide screen keep the lab buttons after the last column, over none of it', async () => {
  for (const theme of ['dark', 'light']) {
    for (const lang of ['ru', 'en']) {
      const { page, errors } = await openSweepTab({ lang, theme, replies: { daemon_sweep_rows: { ok: rowsPage(30) } } })
      await page.click('.job[data-job="7"] [data-action=results]')
      await page.waitForSelector('[data-role=sweep-results] [data-rows="30"]')
      await screenshot(page, `sweep-results-1280-${theme}-${lang}`)
      const seen = await page.evaluate(() => {
        const area = document.querySelector('.sres__area')
        const heads = [...area.querySelectorAll('.rh:not(.grow-row) [role=columnheader][data-col]')]
        const last = heads.at(-1)
        const act = area.querySelector('.rh:not(.grow-row) .rh-act').getBoundingClientRect()
        const pane = area.querySelector('.ract').getBoundingClientRect()
        const view = area.getBoundingClientRect()
        return {
          last: last.textContent.trim(),
          right: last.getBoundingClientRect().right,
          act: act.left,
          pane: pane.left,
          inView: pane.right <= view.right + 1,
          wider: area.scrollWidth > area.clientWidth,
          cut: heads.filter((h) => h.scrollWidth > h.clientWidth + 1).map((h) => h.textContent.trim()),
        }
      })
      assert.ok(seen.act >= seen.right - 1 && seen.pane >= seen.right - 1, `${lang}: the lab buttons (from ${seen.act}) lie over «${seen.last}» (to ${seen.right})`)
      // a table wider than the dialog scrolls to its lab buttons instead of holding them in view
      if (seen.wider) assert.equal(seen.inView, false, `${lang}: the lab buttons are held at the right edge`)
      assert.deepEqual(seen.cut, [], `${lang}: headers cut`)
      // Scrolled to its end, the buttons keep clear of where a scroll bar laid over the content
      // shows while the area scrolls (this browser's bars take no room, as the desktop's do).
      const clear = await page.evaluate(() => {
        const area = document.querySelector('.sres__area')
        area.scrollLeft = area.scrollWidth
        const edge = area.getBoundingClientRect().left + area.clientLeft + area.clientWidth
        return Math.min(...[...area.querySelectorAll('[data-action=lab]')].map((b) => edge - b.getBoundingClientRect().right))
      })
      assert.ok(clear >= 14, `${lang}: a lab button ends ${clear} px from the area's right edge`)
      assert.deepEqual(errors, [])
      await page.close()
    }
  }
})

test('results on the phone keep the return columns pinned first', async () => {
  const { page } = await openSweepTab({ width: 600, height: 900, replies: { daemon_sweep_rows: { ok: rowsPage(30) } } })
  await page.click('.job[data-job="7"] [data-action=results]')
  await page.waitForSelector('[data-role=sweep-results] [data-rows="30"]')
  assert.deepEqual(await page.$$eval('[data-role=sweep-results] [role=columnheader][data-col]', (els) => els.slice(0, 2).map((e) => e.dataset.col)), ['net_profit', 'total_return_pct'])
  await page.evaluate(() => document.querySelector('.sres__area').scrollBy(400, 0))
  const left = await page.$eval('[data-role=sweep-results] [role=columnheader][data-col=net_profit]', (e) => e.getBoundingClientRect().left)
  assert.ok(left < 20, 'the pinned column stays at the left edge')
  const edge = await page.$eval('.sres__area', (a) => a.getBoundingClientRect().left + a.clientLeft + a.clientWidth - a.querySelector('.ract').getBoundingClientRect().right)
  assert.ok(Math.abs(edge) <= 1, `the lab buttons stand ${edge} px off the right edge`)
  await screenshot(page, 'sweep-results-600-ru')
  await page.click('[data-action=filter-add]')
  await page.waitForSelector('[data-role=veil]')
  await screenshot(page, 'sweep-results-sheet-600-ru')
  await page.click('[data-role=veil]', { position: { x: 20, y: 20 } })
  await page.waitForSelector('[data-role=filter-menu]', { state: 'detached' })
  await page.close()
})

void job
