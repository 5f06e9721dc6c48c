import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { resolve } from 'node:path'
import { browserSession, canvasTextScript, cutCanvasTexts, painted, screenshot } from './chromium.mjs'
import { fakeNativeScript, ipcCalls } from './fakeNative.mjs'
import { emit, terminalReplies, TICKERS } from './terminalFixture.mjs'

// The price chart inside the terminal, drawn by the real chart library in chromium; the test
// reads the series through the hook the chart leaves on its host element.
const session = browserSession()

/** A long five-minute history ending now-ish, for the chart's first page. */
function longHistory(count) {
  const end = Date.UTC(2026, 11, 15, 9, 0)
  return Array.from({ length: count }, (_, i) => {
    const open = 60_000 + Math.sin(i / 30) * 400
    return { start_ts_ms: end - (count - i) * 300_000, open, high: open + 25, low: open - 25, close: open + 8, volume: 1, turnover: 1 }
  })
}

/** Answers older pages with `limit` candles ending just before the asked time. */
function olderPagesScript() {
  return {
    content: `(() => {
      const ipc = window.webkit.messageHandlers.ipc
      const plain = ipc.postMessage.bind(ipc)
      ipc.postMessage = (text) => {
        const msg = JSON.parse(text)
        if (msg.cmd !== 'daemon_klines' || !msg.args.endMs) return plain(text)
        window.__ipcCalls.push(msg)
        const end = msg.args.endMs + 1
        const klines = Array.from({ length: msg.args.limit }, (_, i) => {
          const open = 60_000 + i
          return { start_ts_ms: end - (msg.args.limit - i) * 300_000, open, high: open + 20, low: open - 20, close: open + 5, volume: 1, turnover: 1 }
        })
        return Promise.resolve(JSON.stringify({ ok: { symbol: 'BTCUSDT', interval: '5', klines } }))
      }
    })()`,
  }
}

async function openChart({ width = 1280, height = 820, theme = 'dark', lang = 'ru', candles = 600, olderPages = false, init = [] } = {}) {
  const page = await session.browser.context.newPage()
  await page.setViewportSize({ width, height })
  const errors = []
  page.on('pageerror', (e) => errors.push(String(e)))
  const extra = candles === 600 ? {} : { daemon_klines: { ok: { symbol: 'BTCUSDT', interval: '5', klines: longHistory(candles) } } }
  await page.addInitScript(fakeNativeScript(terminalReplies(extra)))
  if (olderPages) await page.addInitScript(olderPagesScript())
  for (const script of init) await page.addInitScript(script)
  await page.addInitScript(
    ([theme, lang]) => {
      localStorage.setItem('vokla.theme', theme)
      localStorage.setItem('vokla.locale', lang)
    },
    [theme, lang],
  )
  await page.goto(session.server.url + '/')
  await page.waitForSelector('.pchart__host canvas')
  await page.waitForFunction(() => window.__ipcCalls.some((c) => c.cmd === 'live_watch_chart'))
  for (const [symbol, last, pct] of TICKERS) await emit(page, 'live://ticker', { symbol, last_price: last, price_24h_pcnt: pct })
  await emit(page, 'live://status', { connected: true, reason: null })
  await page.waitForFunction(
    (n) => {
      const c = document.querySelector('.pchart__host').__chart
      return c.window().total >= n && c.series.data().length === c.window().shown
    },
    candles,
  )
  return { page, errors }
}

const seriesState = (page) =>
  page.evaluate(() => {
    const { chart, series } = document.querySelector('.pchart__host').__chart
    const data = series.data()
    return { count: data.length, first: data[0], last: data[data.length - 1], range: chart.timeScale().getVisibleLogicalRange() }
  })

test('candles in both themes, with the time labels whole at the ends of the axis', async () => {
  for (const theme of ['dark', 'light']) {
    const { page, errors } = await openChart({ theme, init: [canvasTextScript()] })
    const { count, last } = await seriesState(page)
    assert.equal(count, 600)
    assert.ok(last.close > 0)
    // the fitted series starts at the axis' left end, where its first label would be cut
    await painted(page)
    assert.deepEqual(await cutCanvasTexts(page, '.pchart__host'), [])
    await screenshot(page, `chart-1280-${theme}-ru`)
    assert.deepEqual(errors, [])
    await page.close()
  }
})

test('live candles: the same start replaces the last bar, a new start appends one', async () => {
  const { page, errors } = await openChart()
  const before = await seriesState(page)
  const startMs = before.last.time * 1000
  const candle = (start, close) => ({ start_ts_ms: start, open: before.last.open, high: close + 5, low: before.last.low, close, volume: 1, turnover: 1 })
  await emit(page, 'live://kline', { symbol: 'BTCUSDT', interval: '5', candle: candle(startMs, 70_000) })
  let now = await seriesState(page)
  assert.equal(now.count, 600)
  assert.equal(now.last.close, 70_000)
  // the legend follows the live candle with the next frame (the tick has one decimal)
  await page.waitForFunction(() => document.querySelector('.pchart__legend b')?.textContent === '70000.0')
  await emit(page, 'live://kline', { symbol: 'BTCUSDT', interval: '5', candle: candle(startMs + 300_000, 70_010) })
  now = await seriesState(page)
  assert.equal(now.count, 601)
  assert.equal(now.last.time, before.last.time + 300)
  // The to-latest button shows only once the last bar is more than one bar out of view.
  const scrollTo = (pos) => page.evaluate((p) => document.querySelector('.pchart__host').__chart.chart.timeScale().scrollToPosition(p, false), pos)
  assert.equal(await page.locator('.pchart__latest').count(), 0)
  await scrollTo(-20)
  await page.waitForSelector('.pchart__latest')
  await page.click('.pchart__latest')
  await page.waitForSelector('.pchart__latest', { state: 'detached' })
  assert.deepEqual(errors, [])
  await page.close()
})

/** Two frames and a task: a fit the chart asked for has been applied and answered by then. */
const settle = (page) => page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 50)))))
const olderAsked = async (page) => (await ipcCalls(page, 'daemon_klines')).filter((a) => a.endMs)

/** Drags the chart's pane to the right with the mouse, as a user scrolls back in time. */
async function dragBack(page, px) {
  const box = await page.locator('.pchart__host').boundingBox()
  const y = box.y + box.height / 2
  await page.mouse.move(box.x + box.width / 3, y)
  await page.mouse.down()
  await page.mouse.move(box.x + box.width / 3 + px, y, { steps: 12 })
  await page.mouse.up()
}

test('scrolling back loads an older page and keeps the same bars in view, also in Heikin-Ashi', async () => {
  // The first drawing shows the whole first page; that fit is no scroll and asks for nothing.
  const { page, errors } = await openChart({ olderPages: true })
  await settle(page)
  assert.deepEqual(await olderAsked(page), [], 'the first drawing asks for no older page')
  const before = await seriesState(page)
  const spacing = await page.evaluate(() => document.querySelector('.pchart__host').__chart.chart.timeScale().options().barSpacing)
  // the user drags the view back: the page before is asked for once, and the view stays on the
  // same bars once it is in front
  await dragBack(page, 120)
  await page.waitForFunction(() => document.querySelector('.pchart__host').__chart.series.data().length === 1100)
  await settle(page)
  const after = await seriesState(page)
  const older = await olderAsked(page)
  assert.equal(older.length, 1, 'one older page at a time')
  assert.equal(older[0].limit, 500)
  assert.equal(older[0].endMs, before.first.time * 1000 - 1)
  // the library starts panning a few pixels into the drag: the view went back by up to 120 px
  const back = before.range.from - (after.range.from - 500)
  assert.ok(back > 3 && back < 120 / spacing + 1, `the view stays on the same bars: back by ${back} bars`)
  assert.equal(after.first.time, before.first.time - 500 * 300)
  // Heikin-Ashi keeps the whole series: a smoothed open is the middle of the previous bar's body.
  await page.selectOption('.pchart__type', 'heikin_ashi')
  await page.waitForFunction(() => {
    const d = document.querySelector('.pchart__host').__chart.series.data()
    return d.length === 1100 && Math.abs(d[2].open - (d[1].open + d[1].close) / 2) < 1e-9
  })
  assert.deepEqual(errors, [])
  await page.close()
})

test('candle-type switches fetch nothing and keep the same stretch; a scroll to the edge afterwards still fetches', async () => {
  const { page, errors } = await openChart({ olderPages: true })
  const shown = () =>
    page.evaluate(() => {
      const { chart, series } = document.querySelector('.pchart__host').__chart
      const range = chart.timeScale().getVisibleLogicalRange()
      const d = series.data()
      return { n: d.length, first: d[0].time, from: range.from, right: range.to - (d.length - 1) }
    })
  await settle(page)
  const start = await shown()
  for (let i = 0; i < 4; i++) {
    await page.selectOption('.pchart__type', i % 2 ? 'japanese' : 'heikin_ashi')
    await settle(page)
    const now = await shown()
    assert.deepEqual(await olderAsked(page), [], `switch ${i + 1} asks for no older page`)
    assert.deepEqual([now.n, now.first], [start.n, start.first], `switch ${i + 1} shows the same bars`)
    assert.ok(now.from <= 0.75 && Math.abs(now.right - 8) < 0.75, `switch ${i + 1} fits them: ${JSON.stringify(now)}`)
  }
  // the fitted view is at the edge already; the user's scroll from there still brings the page before
  await dragBack(page, 60)
  await page.waitForFunction(() => window.__ipcCalls.filter((c) => c.cmd === 'daemon_klines' && c.args.endMs).length === 1)
  await page.waitForFunction(() => document.querySelector('.pchart__host').__chart.series.data().length === 1100)
  // and the next switch redraws what is held, asking for nothing more
  await page.selectOption('.pchart__type', 'heikin_ashi')
  await settle(page)
  assert.equal((await olderAsked(page)).length, 1)
  assert.equal((await shown()).n, 1100)
  assert.deepEqual(errors, [])
  await page.close()
})

test('a long history: the chart holds its latest bars and takes older ones from memory when scrolled back', async () => {
  const history = longHistory(9000)
  const { page, errors } = await openChart({ candles: history.length })
  const held = () => page.evaluate(() => document.querySelector('.pchart__host').__chart.window())
  const start = await held()
  assert.ok(start.first > 0 && start.shown < history.length, `the chart holds part of the history: ${JSON.stringify(start)}`)
  let state = await seriesState(page)
  assert.equal(state.last.time, history.at(-1).start_ts_ms / 1000)
  assert.equal(state.first.time, history[start.first].start_ts_ms / 1000)
  await page.evaluate(() => document.querySelector('.pchart__host').__chart.chart.timeScale().setVisibleLogicalRange({ from: 5, to: 120 }))
  await page.waitForFunction((first) => document.querySelector('.pchart__host').__chart.window().first < first, start.first)
  const now = await held()
  const added = start.first - now.first
  state = await seriesState(page)
  assert.equal(state.count, now.shown)
  assert.equal(state.first.time, history[now.first].start_ts_ms / 1000)
  assert.ok(Math.abs(state.range.from - (5 + added)) < 0.5, `the view stays on the same bars, from ${state.range.from} after ${added} bars`)
  assert.deepEqual((await ipcCalls(page, 'daemon_klines')).filter((a) => a.endMs), [], 'bars in memory are not asked for again')
  // a live candle still moves only the last bar
  const last = history.at(-1)
  await emit(page, 'live://kline', { symbol: 'BTCUSDT', interval: '5', candle: { ...last, close: last.close + 3 } })
  await page.waitForFunction((close) => document.querySelector('.pchart__host').__chart.series.data().at(-1).close === close, last.close + 3)
  assert.equal((await seriesState(page)).count, now.shown)
  assert.deepEqual(errors, [])
  await page.close()
})

test('a full redraw fits the content with eight bars of room on the right, however often and from wherever', async () => {
  const { page, errors } = await openChart({ candles: 600 })
  const fit = () =>
    page.evaluate(
      () =>
        new Promise((done) =>
          requestAnimationFrame(() =>
            requestAnimationFrame(() => {
              const { chart, series } = document.querySelector('.pchart__host').__chart
              const range = chart.timeScale().getVisibleLogicalRange()
              const n = series.data().length
              done({ from: range.from, right: range.to - (n - 1), spacing: chart.timeScale().options().barSpacing, n })
            }),
          ),
        ),
    )
  const check = (m, where) => {
    assert.ok(Math.abs(m.right - 8) < 0.75, `${where}: ${m.right} bars of room on the right`)
    assert.ok(m.from <= 0.75, `${where}: the first bar in view (${m.from})`)
  }
  check(await fit(), 'first drawing')
  for (let i = 0; i < 4; i++) {
    await page.selectOption('.pchart__type', i % 2 ? 'japanese' : 'heikin_ashi')
    check(await fit(), `candle type switch ${i + 1}`)
  }
  // scrolled far back, the next timeframe still opens on the whole history up to its latest bar
  await page.evaluate(() => document.querySelector('.pchart__host').__chart.chart.timeScale().scrollToPosition(-400, false))
  await page.click('.pchart__tf >> text=15')
  await page.waitForFunction(() => window.__ipcCalls.some((c) => c.cmd === 'daemon_klines' && c.args.interval === '15'))
  await page.waitForTimeout(300)
  check(await fit(), 'after scrolling back and a new timeframe')
  await screenshot(page, 'chart-redraw-fit-1280')
  assert.deepEqual(errors, [])
  await page.close()
})

test('the to-latest button keeps clear of the scale buttons and one press brings the latest bar back', async () => {
  const { page, errors } = await openChart({ candles: 3000 })
  const timeScale = 'document.querySelector(".pchart__host").__chart.chart.timeScale()'
  for (let i = 0; i < 4; i++) {
    await page.evaluate((ts) => eval(ts).scrollToPosition(-600, false), timeScale)
    await page.waitForTimeout(150)
  }
  await page.waitForSelector('.pchart__latest')
  const rects = await page.evaluate(() => {
    const r = (el) => el.getBoundingClientRect().toJSON()
    return { latest: r(document.querySelector('.pchart__latest')), scales: r(document.querySelector('.pchart__scales')) }
  })
  assert.ok(rects.latest.right + 8 <= rects.scales.left + 0.5, `8 px left of the scale buttons: ${JSON.stringify(rects)}`)
  await screenshot(page, 'chart-to-latest-1280')
  await page.click('.pchart__latest')
  await page.waitForFunction((ts) => {
    const { chart, series } = document.querySelector('.pchart__host').__chart
    const range = chart.timeScale().getVisibleLogicalRange()
    return range && Math.abs(range.to - (series.data().length - 1) - 8) < 0.75
  }, timeScale)
  await page.waitForSelector('.pchart__latest', { state: 'detached' })
  assert.deepEqual(errors, [])
  await page.close()
})

test('the line menu button says what it does, and its bubble goes when it is pressed and while the menu it opened is open', async () => {
  const { page, errors } = await openChart()
  const bubble = () => page.evaluate(() => document.querySelector('[role="tooltip"]')?.textContent.trim() ?? null)
  await page.hover('[data-role="lines"]')
  await page.waitForFunction(() => document.querySelector('[role="tooltip"]')?.textContent.includes('Какие линии'))
  await page.click('[data-role="lines"]')
  await page.waitForSelector('[data-toggle]')
  await page.waitForFunction(() => !document.querySelector('[role="tooltip"]'))
  assert.equal(await bubble(), null, 'no bubble over the open menu')
  await page.click('[data-role="lines"]')
  await page.waitForSelector('[data-toggle]', { state: 'detached' })
  assert.equal(await bubble(), null, 'the press that closed the menu leaves no bubble')
  // hovered anew, it says again what it does
  await page.mouse.move(300, 400)
  await page.hover('[data-role="lines"]')
  await page.waitForFunction(() => document.querySelector('[role="tooltip"]')?.textContent.includes('Какие линии'))
  assert.deepEqual(errors, [])
  await page.close()
})
