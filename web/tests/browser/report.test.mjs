import { test } from 'node:test'
import assert from 'node:assert/strict'
import { browserSession, canvasTextScript, cutCanvasTexts, interfaceFontScript, painted, screenshot } from './chromium.mjs'
import { paintedFamilies, strayFaces } from './faces.mjs'

// The report screen, built the way the real page is, over a scripted native side.
const session = browserSession('report-page')

async function openReport(query = '', { theme = 'dark', lang = 'ru', width = 1280, height = 900, init = [] } = {}) {
  const page = await session.browser.context.newPage()
  await page.setViewportSize({ width, height })
  const errors = []
  page.on('pageerror', (e) => errors.push(String(e)))
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()))
  await page.addInitScript(
    ([theme, lang]) => {
      localStorage.setItem('vokla.theme', theme)
      localStorage.setItem('vokla.locale', lang)
    },
    [theme, lang],
  )
  for (const script of init) await page.addInitScript(script)
  await page.goto(`${session.server.url}/?${query}`)
  await page.waitForSelector('.report')
  return { page, errors }
}
const calls = (page, cmd) => page.evaluate((c) => window.__fake.callsOf(c), cmd)
// The chart's overlays are drawn in steps after the candles; the lane strip comes last.
const overlaysDrawn = (page) => page.waitForFunction(() => document.querySelector('.pc__host')?.__chart?.lanes.count() > 0 && document.querySelector('.lane__caption'))

// Every glyph of the report, its header's buttons, summary, journal and chart texts (the month
// labels in bold among them), comes from the face its own font list gives, in either palette and
// language: no character falls back to another face or to none.
test('every text of the report is painted in its own face, none in a fallback face', async () => {
  for (const [theme, lang] of [['light', 'ru'], ['dark', 'en']]) {
    const { page, errors } = await openReport('case=months', { theme, lang })
    await page.waitForSelector('.eq [data-role="bar-label"]')
    await page.waitForFunction(() => document.querySelectorAll('.trades__table tbody tr').length > 0)
    await overlaysDrawn(page)
    assert.deepEqual(await strayFaces(page, '.report'), [], `${theme}/${lang}`)
    assert.deepEqual(errors, [])
    await page.close()
  }
})

// The explanation marks are texts of the interface like any other: the face that paints each "i"
// is the one that paints the summary's own labels, not a face loaded for the marks alone.
test('every explanation mark of the summary is drawn in the interface face', async () => {
  const { page } = await openReport('case=main')
  await page.waitForSelector('[data-row="lot"]')
  const [title] = await paintedFamilies(page, '.sum__title')
  assert.equal(title.length, 1)
  const marks = await paintedFamilies(page, '.info-tip')
  assert.ok(marks.length > 10)
  for (const faces of marks) assert.deepEqual(faces, title)
  await page.close()
})

test('a finished report: header facts, summary, journal and lab state, in both themes', async () => {
  for (const theme of ['dark', 'light']) {
    const { page, errors } = await openReport('case=main', { theme })
    await page.waitForSelector('[data-row="liq"]')
    const meta = await page.textContent('[data-role="meta"]')
    assert.match(meta, /BTCUSDT · .* · Zorvan · 01\.01\.2025 — 10\.01\.2025 · 240 свечей/)
    assert.equal(await page.textContent('[data-cell="return"] .cell__value'), '+12.05%')
    // three trades under the open position; the journal's rows come in after the summary
    await page.waitForFunction(() => document.querySelectorAll('.trades__table tbody tr').length === 4)
    assert.match(await page.textContent('[data-action="save"]'), /В Лабораторию/)
    await overlaysDrawn(page)
    // the hidden chart painted ahead of the report's leaves nothing behind
    await page.waitForFunction(() => !document.querySelector('[data-role="chart-warm"]'))
    await screenshot(page, `report-1280-${theme}-ru`)
    assert.deepEqual(errors, [])
    await page.close()
  }
})

test('the second strategy and a spot run in both themes', async () => {
  for (const [query, name] of [
    ['case=kestravel', 'report-kestravel'],
    ['case=spot', 'report-spot'],
  ]) {
    for (const theme of ['dark', 'light']) {
      const { page, errors } = await openReport(query, { theme })
      await page.waitForSelector('.trades__table')
      await overlaysDrawn(page)
      if (name === 'report-kestravel') {
        assert.equal(await page.locator('[data-row="sides"]').count(), 1)
        assert.equal(await page.locator('[data-action="share"]').isDisabled(), true)
        assert.equal((await calls(page, 'grid_preview')).length, 0, 'no grid preview for the second strategy')
      } else {
        assert.equal(await page.locator('[data-row="margin"].row--off').count(), 1)
      }
      await screenshot(page, `${name}-1280-${theme}-ru`)
      assert.deepEqual(errors, [])
      await page.close()
    }
  }
})

test('progress dock while running, then edits mark the report stale and recalculate', async () => {
  const { page, errors } = await openReport('case=main&hold')
  await page.waitForSelector('[data-role="progress"]')
  assert.equal((await page.textContent('[data-role="progress"]')).trim(), 'постановка')
  await page.evaluate(() => window.__fake.release('daemon_report_start'))
  await page.waitForFunction(() => document.querySelector('[data-role="progress"]')?.textContent.includes('42%'))
  assert.match(await page.textContent('[data-role="progress"]'), /Загрузка истории 42%/)
  await screenshot(page, 'report-running-1280-dark-ru')
  await page.click('.side__foot .rbtn--danger')
  await page.waitForSelector('.placeholder')
  assert.match(await page.textContent('.placeholder'), /Расчёт остановлен/)
  assert.equal((await calls(page, 'daemon_report_cancel')).length, 1)
  assert.deepEqual(errors, [])
  await page.close()
})

test('a dirty form, a refused field, a rerun and the trade preset', async () => {
  const { page, errors } = await openReport('case=main')
  await page.waitForSelector('[data-row="liq"]')
  await page.fill('[data-field="tp_pct"]', '1.5')
  await page.waitForSelector('[data-role="dirty"]')
  assert.equal(await page.textContent('[data-role="dirty"]'), 'Параметры изменены — пересчитайте.')
  assert.equal(await page.locator('[data-action="trade"]').isDisabled(), true)
  await page.fill('[data-field="orders"]', 'x')
  await page.click('[data-role="rerun"]')
  assert.equal(await page.textContent('[data-role="error"]'), 'Заполните числом: Ордеров')
  await page.fill('[data-field="orders"]', '5')
  await page.click('[data-role="rerun"]')
  await page.waitForFunction(() => !document.querySelector('[data-role="dirty"]'))
  const starts = await calls(page, 'daemon_report_start')
  assert.equal(starts.length, 2)
  assert.equal(starts[1].request.config.tp_pct, 1.5)
  await page.click('[data-action="trade"]')
  await page.waitForFunction(() => window.__trade)
  const preset = await page.evaluate(() => window.__trade)
  assert.equal(preset.symbol, 'BTCUSDT')
  assert.equal(preset.interval, '60')
  assert.equal(preset.tp_pct, 1.5)
  await page.click('[data-action="sweep"]')
  const seed = await page.evaluate(() => window.__sweep)
  assert.equal(seed.symbol, 'BTCUSDT')
  assert.equal(seed.axes.exit_mode, 'fixed')
  assert.equal('strategy' in seed, false)
  assert.deepEqual(errors, [])
  await page.close()
})

test('the journal pages 200 rows and a row click asks for its candles', async () => {
  const { page, errors } = await openReport('case=truncated')
  await page.waitForSelector('.trades__more')
  assert.equal(await page.locator('.trades__table tbody tr').count(), 200)
  assert.equal(await page.textContent('.trades__more'), 'Показать ещё 200 из 250')
  await page.click('.trades__more')
  // The next page's rows come in over a few frames; the button returns once they are all in.
  await page.waitForSelector('.trades__more')
  assert.equal(await page.locator('.trades__table tbody tr').count(), 400)
  assert.equal(await page.textContent('.trades__more'), 'Показать ещё 50 из 50')
  await page.click('.trades__table tbody tr >> nth=0')
  await page.waitForFunction(() => window.__fake.callsOf('daemon_backtest_candles').length >= 1)
  assert.deepEqual(errors, [])
  await page.close()
})

test('the price chart: stored toggles, the display switch and a journal row focusing its trade', async () => {
  const { page, errors } = await openReport('case=main')
  await page.waitForFunction(() => document.querySelector('.pc__host')?.__chart?.series.data().length === 240, null, { timeout: 5000 }).catch(async () => { throw new Error('bars: ' + (await page.evaluate(() => document.querySelector('.pc__host')?.__chart?.series.data().length))) })
  await page.click('[data-toggle="liq"]')
  await page.click('[data-toggle="grid"]')
  assert.equal(await page.evaluate(() => localStorage.getItem('zorvan.report.liq')), 'on')
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('zorvan.report.lines'))), { grid: false, avg: true, take: true })
  await page.click('[data-tf="15"]')
  await page.waitForFunction(() => document.querySelector('.pc__host').__chart.series.data().length > 240)
  const asked = (await calls(page, 'daemon_backtest_candles')).at(-1)
  assert.deepEqual(asked, { symbol: 'BTCUSDT', interval: '60', fromMs: Date.UTC(2025, 0, 1), toMs: Date.UTC(2025, 0, 11) - 1, display: '15' })
  assert.match(await page.textContent('.pc__note'), /свечи 15м · сделки посчитаны на 1ч|свечи .* · сделки посчитаны на/)
  await page.click('.trades__table tbody tr >> nth=3')
  await page.waitForFunction(() => {
    const r = document.querySelector('.pc__host').__chart.chart.timeScale().getVisibleRange()
    return r && r.to - r.from < 3 * 86400
  })
  await screenshot(page, 'report-chart-1280-dark-ru')
  assert.deepEqual(errors, [])
  await page.close()
})

test('the open trade\'s label stands off the last entry\'s at the right edge, in both languages and themes', async () => {
  for (const [theme, lang] of [['dark', 'ru'], ['light', 'en'], ['light', 'ru'], ['dark', 'en']]) {
    const { page, errors } = await openReport('case=openloss', { theme, lang })
    await overlaysDrawn(page)
    await painted(page)
    const labels = await page.evaluate(() => document.querySelector('.pc__host').__chart.markers.labels())
    const open = labels.find((l) => /−13\.34 (откр\.|open)/.test(l.text))
    assert.ok(open, `${theme}/${lang}: the open trade's label is drawn: ${labels.map((l) => l.text).join(', ')}`)
    const meet = (a, b) => a !== b && a.left < b.left + b.width && b.left < a.left + a.width && Math.abs(a.y - b.y) < 11
    assert.deepEqual(labels.filter((l) => meet(l, open)).map((l) => l.text), [], `${theme}/${lang}: labels the open trade's is drawn over`)
    await screenshot(page, `report-open-trade-1280-${theme}-${lang}`)
    assert.deepEqual(errors, [])
    await page.close()
  }
})

test('a candle load failure shows a danger line under the plot', async () => {
  const { page } = await openReport('case=main')
  await page.waitForSelector('.pc__host')
  await page.evaluate(() => window.__fake.reject('daemon_backtest_candles', { code: 'network', message: 'нет связи с сервером', params: {} }))
  await page.click('[data-tf="240"]')
  await page.waitForSelector('[data-role="candles-error"]')
  assert.ok((await page.textContent('[data-role="candles-error"]')).length > 0)
  await page.close()
})

test('the price chart overlays: markers, cycle boxes, level plans, liquidation lines and the lane strip', async () => {
  const { page, errors } = await openReport('case=main')
  await overlaysDrawn(page)
  const seen = await page.evaluate(() => {
    const c = document.querySelector('.pc__host').__chart
    return {
      cycles: c.cycles.count(),
      plans: c.levels.plans().map((p) => p.rungs.length),
      texts: c.drawn().markers.map((m) => m.text),
      liqVisible: c.liq.long.options().visible,
      liqPoints: c.liq.long.data().length,
    }
  })
  assert.equal(seen.cycles, 3, 'one box per closed trade')
  // The first trade filled two of four levels; the second had its grid cut to three orders.
  assert.deepEqual(seen.plans, [4, 2, 4, 4])
  assert.ok(seen.texts.includes('вход') && seen.texts.includes('ликвидация'), seen.texts.join(','))
  assert.ok(seen.texts.includes('+0.75 откр.'), 'the open trade is marked with its net')
  // The browser profile is shared, so an earlier test may have left the toggle on.
  const stored = await page.evaluate(() => localStorage.getItem('zorvan.report.liq'))
  assert.equal(seen.liqVisible, stored === 'on', 'liquidation lines show only when stored "on"')
  assert.ok(seen.liqPoints > 0)
  await page.click('[data-toggle="liq"]')
  assert.equal(await page.evaluate(() => document.querySelector('.pc__host').__chart.liq.long.options().visible), stored !== 'on')
  assert.equal(await page.getAttribute('[data-toggle="take"]', 'title'), 'Скрыть уровень тейка')

  // Hovering the losing trade's lane bar shows its tip; a click zooms to it.
  // read again right before each pointer action: the page may have moved the bar meanwhile
  const laneSpot = () =>
    page.evaluate(() => {
      const c = document.querySelector('.pc__host').__chart
      const host = document.querySelector('.pc__host').getBoundingClientRect()
      const top = parseFloat(document.querySelector('.lane__rule').style.top)
      const x = c.chart.timeScale().timeToCoordinate(Date.UTC(2025, 0, 4) / 1000)
      return { x: host.left + x, y: host.top + top + 40 }
    })
  const spot = await laneSpot()
  await page.mouse.move(spot.x, spot.y)
  await page.waitForSelector('[data-role="lane-tip"]')
  const tip = await page.textContent('[data-role="lane-tip"]')
  assert.match(tip, /Результат−29\.50 USDT/)
  assert.match(tip, /Вход04\.01\.2025, 00:00 · 100\.00/)
  await screenshot(page, 'report-lanes-1280-dark-ru')
  const again = await laneSpot()
  await page.mouse.click(again.x, again.y)
  await page.waitForFunction(() => {
    const r = document.querySelector('.pc__host').__chart.chart.timeScale().getVisibleRange()
    return r && r.to - r.from < 4 * 86400
  })
  assert.deepEqual(errors, [])
  await page.close()
})

test('the price chart keeps its labels whole at its edges: the time axis, the markers, the boxes', async () => {
  for (const [width, height, lang, theme] of [[1280, 820, 'ru', 'dark'], [720, 560, 'en', 'light'], [720, 560, 'ru', 'dark'], [1280, 820, 'en', 'light']]) {
    const { page, errors } = await openReport('case=main', { width, height, lang, theme, init: [canvasTextScript()] })
    await overlaysDrawn(page)
    await painted(page)
    // The whole window fitted: the year of the first candle and the time of the last one stand
    // at the two ends of the time axis.
    const drawn = (since = 0) => page.evaluate((n) => window.__canvasTexts.slice(n).filter((t) => document.querySelector('.pc__host').contains(t.canvas)).map((t) => t.text), since)
    assert.ok((await drawn()).includes('2025'), 'the first label is drawn')
    assert.deepEqual(await cutCanvasTexts(page, '.pc__host'), [], `${width} ${lang}: cut labels of the fitted chart`)
    // The price axis beside the trades strip is blank, and the row above the strip too: a tick
    // label that would reach into the strip is left out whole, not cut at its top.
    const axisInk = await page.evaluate(() => {
      const host = document.querySelector('.pc__host')
      const paneWidth = host.__chart.chart.timeScale().width()
      const top = parseFloat(document.querySelector('.lane__rule').style.top)
      const { left } = host.getBoundingClientRect()
      const rows = []
      for (const canvas of host.querySelectorAll('canvas')) {
        const box = canvas.getBoundingClientRect()
        if (box.left - left < paneWidth - 1 || box.height < 50) continue
        const k = canvas.height / box.height
        const x0 = Math.ceil(k)
        const y0 = Math.floor((top - 1) * k)
        const ink = canvas.getContext('2d').getImageData(x0, y0, canvas.width - x0, canvas.height - y0).data
        const row = (canvas.width - x0) * 4
        for (let y = 0; y * row < ink.length; y++) {
          for (let i = y * row + 3; i < (y + 1) * row; i += 4) {
            if (ink[i] !== 0) {
              rows.push(Math.round((y0 + y) / k))
              break
            }
          }
        }
      }
      const rule = document.querySelector('.lane__rule').getBoundingClientRect()
      return { top, rows: [...new Set(rows)], ruleEnd: rule.right - left, paneEnd: host.clientLeft + paneWidth }
    })
    assert.deepEqual(axisInk.rows, [], `${width} ${lang}: ink on the price axis from the row above the trades strip (${axisInk.top}) down`)
    assert.ok(Math.abs(axisInk.ruleEnd - axisInk.paneEnd) < 1, `${width} ${lang}: the strip's rule ends at ${axisInk.ruleEnd}, the pane at ${axisInk.paneEnd}`)
    await page.evaluate(() => document.querySelector('.pc').scrollIntoView())
    await screenshot(page, `report-chart-edges-${width}-${theme}-${lang}`)
    // The first trade's entry at the left edge, the losing trade's box reaching past it, and the
    // open trade at the right edge.
    const chart = 'document.querySelector(".pc__host").__chart'
    const show = async (from, to) => {
      const since = await page.evaluate(() => window.__canvasTexts.length)
      await page.evaluate(([c, from, to]) => eval(c).chart.timeScale().setVisibleLogicalRange({ from, to }), [chart, from, to])
      await page.waitForFunction((n) => window.__canvasTexts.length > n, since)
      await painted(page)
      assert.deepEqual(await cutCanvasTexts(page, '.pc__host', since), [], `${width} ${lang}: cut labels with bars ${from} to ${to} in view`)
      return drawn(since)
    }
    assert.ok((await show(23.8, 123.8)).includes(lang === 'ru' ? 'вход' : 'entry'), 'the entry at the edge keeps its label')
    await show(72, 122)
    const box = await page.evaluate((c) => {
      const b = eval(c).cycles.boxes().find((x) => x.pnl < 0)
      return { right: b.right, spacing: eval(c).chart.timeScale().width() / 50 }
    }, chart)
    const from = 72 + (box.right - 20) / box.spacing
    await show(from, from + 50)
    assert.ok((await show(150, 239.6)).some((t) => t.startsWith('+0.75')), 'the open trade at the edge keeps its label')
    assert.deepEqual(errors, [])
    await page.close()
  }
})

test('the second strategy draws its band on the run timeframe and switches candle kinds', async () => {
  const { page, errors } = await openReport('case=kestravel')
  await overlaysDrawn(page)
  assert.equal(await page.evaluate(() => document.querySelector('.pc__host').__chart.band().length), 5)
  assert.equal(await page.locator('[data-toggle="grid"]').count(), 0, 'no grid levels for the second strategy')
  await page.click('[data-kind="heikin_ashi"]')
  assert.equal(await page.textContent('[data-role="chart-note"]'), 'цены сделок — по реальным свечам')
  await page.click('[data-tf="240"]')
  await page.waitForFunction(() => document.querySelector('[data-role="chart-note"]')?.textContent.includes('линия буфера'))
  await page.waitForFunction(() => document.querySelector('.pc__host').__chart.band().length === 0)
  assert.deepEqual(errors, [])
  await page.close()
})

test('at phone width the report stacks its sidebar over the charts and keeps the overlays', async () => {
  for (const theme of ['dark', 'light']) {
    const { page, errors } = await openReport('case=main', { theme, width: 390 })
    await overlaysDrawn(page)
    const host = await page.evaluate(() => document.querySelector('.pc__host').getBoundingClientRect().width)
    assert.ok(host <= 390, `the chart fits the screen (${host}px)`)
    await page.evaluate(() => document.querySelector('.pc').scrollIntoView())
    await screenshot(page, `report-390-${theme}-ru`)
    assert.deepEqual(errors, [])
    await page.close()
  }
})

test('the price axis has its final width from the chart first shown, and the library keeps it after', async () => {
  for (const kase of ['main', 'kestravel', 'spot']) {
    const page = await session.browser.context.newPage()
    await page.setViewportSize({ width: 1280, height: 900 })
    // Every width the axis had in a frame, from the frame the chart first appears in.
    await page.addInitScript(() => {
      window.__axis = []
      const tick = () => {
        const c = document.querySelector('.pc__host')?.__chart
        const w = c?.chart.priceScale('right').width()
        if (w && window.__axis.at(-1) !== w) window.__axis.push(w)
        requestAnimationFrame(tick)
      }
      requestAnimationFrame(tick)
    })
    await page.goto(`${session.server.url}/?case=${kase}`)
    await overlaysDrawn(page)
    await painted(page)
    const { widths, held } = await page.evaluate(() => {
      const c = document.querySelector('.pc__host').__chart
      return { widths: window.__axis, held: c.chart.options().rightPriceScale.minimumWidth }
    })
    assert.equal(widths.length, 1, `${kase}: axis widths ${widths}`)
    assert.equal(held, 0, `${kase}: the width is handed back to the library`)
    await page.close()
  }
})

test('the sidebar: entry filters with their empty hint, exit labels by base, and the target button', async () => {
  const { page, errors } = await openReport('case=main')
  await page.waitForSelector('[data-row="liq"]')
  const side = page.locator('.side__scroll')
  assert.ok((await side.locator('h3').allTextContents()).includes('Вход'), 'an Entry section')
  assert.equal(await side.locator('.fed__hint').first().textContent(), 'Фильтров входа нет: новый цикл открывается на первом же закрытом баре после выхода.')
  await page.click('[data-base="average"]')
  assert.match(await page.textContent('[data-label="tp_pct"]'), /^Тейк от средней, %/)
  await page.click('[data-base="breakeven"]')
  assert.match(await page.textContent('[data-label="tp_pct"]'), /^Тейк от безубытка, %/)
  await page.click('[data-exit="trailing"]')
  assert.match(await page.textContent('[data-label="trail_activation_pct"]'), /^Активация от безубытка, %/)
  await page.click('[data-exit="fixed"]')
  await page.evaluate(() => document.querySelector('[data-base="average"]').click())
  // A filter added in the sidebar makes the report stale and goes into the next run.
  await page.click('.side__scroll [data-add="rsi"]')
  await page.waitForSelector('[data-role="dirty"]')
  await screenshot(page, 'report-sidebar-entry-1280-dark-ru')
  await page.evaluate(() => document.querySelector('.exit-head').scrollIntoView())
  await screenshot(page, 'report-sidebar-exit-1280-dark-ru')
  await page.click('[data-role="rerun"]')
  await page.waitForFunction(() => window.__fake.callsOf('daemon_report_start').length === 2)
  const run = (await calls(page, 'daemon_report_start'))[1].request.config
  assert.equal(JSON.stringify(run).includes('"rsi"'), true, JSON.stringify(run))
  assert.deepEqual(errors, [])
  await page.close()

  const ks = await openReport('case=kestravel')
  await ks.page.waitForSelector('.trades__table')
  const add = ks.page.locator('.side__scroll button', { hasText: '+ цель' })
  assert.equal(await add.count(), 1)
  await add.click()
  assert.equal(await ks.page.locator('.side__scroll .card').count(), 3)
  assert.deepEqual(ks.errors, [])
  await ks.page.close()
})

test('the sidebar at its own width: the exit mark stands by its heading, and the fields of a pair share their line', async () => {
  for (const lang of ['en', 'ru']) {
    const { page, errors } = await openReport('case=main', { lang, theme: 'light', width: 1280, height: 820 })
    await page.waitForSelector('.exit-head')
    for (const mode of ['trailing', 'fixed']) {
      await page.click(`[data-exit="${mode}"]`)
      const seen = await page.evaluate(() => {
        const box = (el) => el.getBoundingClientRect()
        const head = box(document.querySelector('.exit-head h3'))
        const ask = box(document.querySelector('.exit-head .ask'))
        const radios = [...document.querySelectorAll('.exit-head label.radio')].map(box)
        // the fields of each pair, by the bottom edge of each label's last field
        const pairs = [...document.querySelectorAll('.side__scroll .pair')]
          .map((p) => [...p.children].map((l) => [...l.querySelectorAll('input, select')].at(-1)).filter(Boolean).map((f) => Math.round(box(f).bottom)))
          .filter((b) => b.length > 1)
        return { askBeside: Math.abs((ask.top + ask.bottom) / 2 - (head.top + head.bottom) / 2) < 6 && ask.left > head.right, radiosOnOneLine: new Set(radios.map((r) => Math.round(r.top))).size === 1, pairs }
      })
      assert.ok(seen.askBeside, `${lang} ${mode}: the mark stands beside the exit heading`)
      assert.ok(seen.radiosOnOneLine, `${lang} ${mode}: the two bases on one line`)
      for (const bottoms of seen.pairs) assert.equal(new Set(bottoms).size, 1, `${lang} ${mode}: the fields of a pair end at ${bottoms.join(', ')}`)
    }
    await page.evaluate(() => document.querySelector('.exit-head').scrollIntoView())
    await screenshot(page, `report-sidebar-exit-1280-light-${lang}`)
    assert.deepEqual(errors, [])
    await page.close()
  }
})

test('the equity chart keeps its lines off the month labels and its axis labels clear of the tags; every chart text is in the interface font', async () => {
  for (const theme of ['dark', 'light']) {
    const { page, errors } = await openReport('case=months', { theme, init: [interfaceFontScript('"DejaVu Serif", serif')] })
    await page.waitForSelector('.eq [data-role="bar-label"]')
    await overlaysDrawn(page)
    await page.evaluate(() => document.querySelector('.eq').scrollIntoView())
    const seen = await page.evaluate(() => {
      const svg = document.querySelector('.eq svg')
      const all = [...svg.querySelectorAll('*')]
      const box = (el) => el.getBBox()
      const avg = svg.querySelector('line.avg')
      const avgY = Number(avg.getAttribute('y1'))
      const plates = [...svg.querySelectorAll('.bar__plate')]
      // a label the average line runs through must sit on a plate drawn over that line
      const struck = [...svg.querySelectorAll('[data-role="bar-label"]')]
        .filter((el) => {
          const b = box(el)
          if (avgY < b.y || avgY > b.y + b.height) return false
          return !plates.some((p) => {
            const q = box(p)
            return all.indexOf(p) > all.indexOf(avg) && q.x <= b.x - 2 && q.x + q.width >= b.x + b.width + 2 && q.y <= avgY && q.y + q.height >= avgY
          })
        })
        .map((el) => el.textContent)
      const tags = [...svg.querySelectorAll('[data-tag] rect')].map(box)
      const hidden = [...svg.querySelectorAll('text.axis')]
        .filter((el) => Number(el.getAttribute('x')) > svg.getBBox().width - 75)
        .filter((el) => {
          const b = box(el)
          return tags.some((t) => b.y < t.y + t.height && t.y < b.y + b.height)
        })
        .map((el) => el.textContent)
      const families = [...new Set([...svg.querySelectorAll('text')].map((el) => getComputedStyle(el).fontFamily))]
      return { struck, hidden, families, labels: svg.querySelectorAll('[data-role="bar-label"]').length }
    })
    assert.ok(seen.labels >= 3, `month labels: ${seen.labels}`)
    assert.deepEqual(seen.struck, [], 'labels the average line strikes through')
    assert.deepEqual(seen.hidden, [], 'axis labels half behind a tag')
    assert.deepEqual(seen.families, ['"DejaVu Serif", serif'])
    const foreign = (await page.evaluate(() => [...window.__canvasFonts])).filter((f) => !f.includes('DejaVu Serif'))
    assert.deepEqual(foreign, [], 'canvas fonts of a chart of its own')
    await screenshot(page, `report-equity-labels-1280-${theme}-ru`)
    assert.deepEqual(errors, [])
    await page.close()
  }
})

test('the equity chart: stacked value tags, the months pane with its average and percent axis, partial months and clear date labels', async () => {
  for (const [width, lang] of [[1280, 'ru'], [390, 'ru'], [1280, 'en']]) {
    const { page, errors } = await openReport('case=months', { width, lang })
    await page.waitForSelector('.eq [data-role="date-label"]')
    await page.evaluate(() => document.querySelector('.eq').scrollIntoView())
    const seen = await page.evaluate(() => {
      const svg = document.querySelector('.eq svg')
      const box = (el) => el.getBBox()
      const tags = [...svg.querySelectorAll('[data-tag]')].map((g) => ({ kind: g.dataset.tag, y: box(g).y, text: g.textContent.trim() }))
      const dates = [...svg.querySelectorAll('[data-role="date-label"]')].map((el) => ({ text: el.textContent, x: box(el).x, w: box(el).width }))
      const ticks = [...svg.querySelectorAll('text.axis')].map((el) => el.textContent)
      return { tags, dates, ticks, svgWidth: svg.getBoundingClientRect().width }
    })
    const kinds = seen.tags.map((x) => x.kind).sort()
    assert.deepEqual(kinds, ['avg', 'last', 'start', 'tail'], JSON.stringify(seen.tags))
    const value = seen.tags.filter((x) => x.kind !== 'avg').sort((a, b) => a.y - b.y)
    for (let i = 1; i < value.length; i++) assert.ok(value[i].y - value[i - 1].y >= 16.9, `tags overlap: ${JSON.stringify(value)}`)
    assert.equal(seen.tags.find((x) => x.kind === 'avg').text, '+3.20%')
    // a narrow pane leaves out a tick too close to the average line
    if (width === 1280) assert.ok(seen.ticks.some((x) => /%$/.test(x)), `percent ticks: ${seen.ticks}`)
    assert.ok(!seen.ticks.some((x) => /^[-\u2212]0(%|$)/.test(x)), `no minus zero: ${seen.ticks}`)
    assert.ok(seen.dates.length >= 2, JSON.stringify(seen.dates))
    assert.ok(seen.dates[0].x >= 0, `the first label starts inside the plot: ${JSON.stringify(seen.dates[0])}`)
    for (let i = 1; i < seen.dates.length; i++) assert.ok(seen.dates[i].x >= seen.dates[i - 1].x + seen.dates[i - 1].w, `labels overlap: ${JSON.stringify(seen.dates)}`)
    if (width === 1280 && lang === 'ru') {
      // the partial first month: its tooltip tells it and its days
      const spot = await page.evaluate(() => {
        const r = document.querySelector('.eq svg rect[class*="bar--"]').getBoundingClientRect()
        return { x: r.left + r.width / 2, y: r.top + r.height / 2 }
      })
      await page.mouse.move(spot.x, spot.y)
      await page.waitForSelector('[data-role="tip-partial"]')
      assert.equal(await page.textContent('[data-role="tip-partial"]'), 'Неполный месяц12 дн.')
      assert.match(await page.textContent('[data-role="equity-tip"]'), /Сделок закрыто1/)
    }
    await screenshot(page, `report-equity-months-${width}-dark-${lang}`)
    assert.deepEqual(errors, [])
    await page.close()
  }
})

const visible = (page) =>
  page.evaluate(() => {
    const c = document.querySelector('.pc__host').__chart
    const r = c.chart.timeScale().getVisibleRange()
    const l = c.chart.timeScale().getVisibleLogicalRange()
    return r && l ? { from: r.from * 1000, to: r.to * 1000, bars: l.to - l.from, loaded: c.series.data().length } : null
  })
const journalRow = (page, no) => page.locator('.trades__table tbody tr').filter({ has: page.locator(`td:first-child:text-is("${no}")`) })

test('the price chart fits a long window whole and zooms out to a long trade', async () => {
  const { page, errors } = await openReport('case=long15')
  await page.waitForFunction(() => document.querySelector('.pc__host')?.__chart?.series.data().length === 5760)
  await overlaysDrawn(page)
  // 60 days of 15-minute candles: all 5,760 in view, not the ~1,900 the library's narrowest bars allow
  await page.waitForFunction(() => {
    const l = document.querySelector('.pc__host').__chart.chart.timeScale().getVisibleLogicalRange()
    return l && l.to - l.from >= 5759
  }, null, { timeout: 5000 }).catch(async () => assert.fail(`the whole window is not in view: ${JSON.stringify(await visible(page))}`))
  await screenshot(page, 'report-chart-long-1280-dark-ru')
  // the 30-day trade in the middle, with its margins
  await journalRow(page, 2).click()
  const trade = await page.evaluate(() => window.__store.report.trades.find((x) => x.idx === 2))
  await page.waitForFunction(
    ([a, b]) => {
      const r = document.querySelector('.pc__host').__chart.chart.timeScale().getVisibleRange()
      return r && r.from * 1000 <= a && r.to * 1000 >= b
    },
    [trade.entry_ts_ms, trade.exit_ts_ms],
    { timeout: 5000 },
  ).catch(async () => assert.fail(`the long trade is not in view: ${JSON.stringify(await visible(page))}`))
  assert.deepEqual(errors, [])
  await page.close()
})

test('a journal click on the oldest trade of a long window shows that trade and keeps it after more candles arrive', async () => {
  const { page, errors } = await openReport('case=tail15')
  await page.waitForFunction(() => document.querySelector('.pc__host')?.__chart?.series.data().length > 0)
  await overlaysDrawn(page)
  const trade = await page.evaluate(() => window.__store.report.trades.find((x) => x.idx === 1))
  await journalRow(page, 1).click()
  // The view lands on the trade; the candles loaded after it, on either side, leave it there.
  const onTrade = () =>
    page.waitForFunction(
      ([a, b]) => {
        const c = document.querySelector('.pc__host').__chart
        const r = c.chart.timeScale().getVisibleRange()
        return r && r.from * 1000 <= a && r.to * 1000 >= b && r.to - r.from < 3 * 86400
      },
      [trade.entry_ts_ms, trade.exit_ts_ms],
      { timeout: 5000 },
    )
  await onTrade().catch(async () => assert.fail(`not on trade 1: ${JSON.stringify(await visible(page))}`))
  await page.waitForFunction(() => !window.__store.candlesLoading && !window.__store.candlesExtending)
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 300)))))
  await page.waitForFunction(() => !window.__store.candlesLoading && !window.__store.candlesExtending)
  const grown = await page.evaluate(() => window.__fake.callsOf('daemon_backtest_candles').length)
  assert.ok(grown >= 3, `the view's edges asked for more candles (${grown} requests)`)
  await onTrade().catch(async () => assert.fail(`trade 1 left the view after more candles came: ${JSON.stringify(await visible(page))}`))
  await screenshot(page, 'report-chart-oldest-trade-1280-dark-ru')
  assert.deepEqual(errors, [])
  await page.close()
})
