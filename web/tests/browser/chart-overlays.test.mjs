import { test } from 'node:test'
import assert from 'node:assert/strict'
import { resolve } from 'node:path'
import { browserSession, differenceFromReference, interfaceFontScript, painted, screenshot } from './chromium.mjs'
import { fakeNativeScript, ipcCalls } from './fakeNative.mjs'
import { NOW, emit, terminalReplies } from './terminalFixture.mjs'

// The chart's overlays and direct manipulation in the built page: a coin in position on the
// chart symbol, its trades, the user's drawings, and the stop and take drags. The chart's own
// objects are read through the hook on its host element.
const REFERENCES = resolve(import.meta.dirname, 'screenshots')
const session = browserSession()

const BAR = 300_000
const FIRST = NOW - 600 * BAR
const barAt = (i, offset = 0) => FIRST + i * BAR + offset

const btc = (extra = {}, config = {}) => ({
  connection: 1,
  symbol: 'BTCUSDT',
  state: 'running',
  in_position: true,
  avg_entry: 67_520,
  qty: 0.03,
  tp_price: 67_700,
  tp_error: null,
  trail_armed: false,
  pending_config: null,
  side: 'long',
  stop_price: 67_380.5,
  stop_manual: false,
  liq_price: 66_900,
  grid_prices: Array.from({ length: 12 }, (_, i) => 67_480 - i * 30),
  grid_qty: Array.from({ length: 12 }, () => 0.01),
  breakeven_price: 67_545,
  realized_pnl: 3.5,
  reinvested: 0,
  grid_filled: 2,
  grid_total: 14,
  grid_unplaced: 0,
  close_unconfirmed: false,
  stop_after_cycle: false,
  tp_manual: true,
  targets: [],
  config: { symbol: 'BTCUSDT', interval: '5', margin: 1000, leverage: 3, exit_mode: 'fixed', ...config },
  ...extra,
})

let tradeId = 1
const trade = (kind, ts_ms, extra = {}) => ({ id: tradeId++, connection: 1, symbol: 'BTCUSDT', ts_ms, kind, qty: 0.01, price: 67_400, fee: 0.1, pnl: null, cycle_id: 1, side: 'long', ...extra })
const TRADES = [
  // three entries in one bar merge into one marker; the cycle closes with a gain
  trade('entry', barAt(420, 10_000)),
  trade('entry', barAt(420, 20_000)),
  trade('entry', barAt(420, 30_000)),
  trade('grid_add', barAt(440), { price: 67_300 }),
  trade('tp_close', barAt(470), { qty: 0.04, price: 67_600, pnl: 7.5 }),
  // a second cycle with a loss
  trade('entry', barAt(500), { cycle_id: 2 }),
  trade('manual_close', barAt(530), { cycle_id: 2, price: 67_350, pnl: -2.25 }),
  // the open cycle
  trade('entry', barAt(580), { cycle_id: 3, price: 67_520 }),
]

async function openChart({ coins = [btc()], trades = TRADES, theme = 'dark', lang = 'ru', tick = 0.5, width = 1280, height = 820, page: reuse, init = [], replies = {} } = {}) {
  const page = reuse ?? (await session.browser.context.newPage())
  const errors = []
  if (!reuse) {
    await page.setViewportSize({ width, height })
    page.on('pageerror', (e) => errors.push(String(e)))
    await page.addInitScript(
      fakeNativeScript(
        terminalReplies({
          daemon_coins: { ok: { coins, not_resumed: [] } },
          daemon_trades: { ok: { trades: [...trades].reverse(), has_more: false } },
          daemon_instrument: { ok: { qty_step: 0.001, min_order_qty: 0.001, price_tick: tick } },
          ...replies,
        }),
      ),
    )
    await page.addInitScript(
      ([theme, lang]) => {
        localStorage.setItem('vokla.theme', theme)
        localStorage.setItem('vokla.locale', lang)
      },
      [theme, lang],
    )
    for (const script of init) await page.addInitScript(script)
  }
  await page.goto(session.server.url + '/')
  await page.waitForSelector('.pchart__host canvas')
  await page.waitForFunction(() => window.__ipcCalls.some((c) => c.cmd === 'live_watch_chart'))
  await emit(page, 'live://status', { connected: true, reason: null })
  await page.waitForFunction(() => document.querySelector('.pchart__host').__chart.series.data().length === 600)
  if (coins.some((c) => c.in_position)) await page.waitForFunction(() => document.querySelector('.pchart__host').__chart.coinLines.drawn().length > 0)
  return { page, errors }
}

const hook = (page, fn, arg) => page.evaluate(([body, arg]) => new Function('c', 'arg', body)(document.querySelector('.pchart__host').__chart, arg), [fn, arg])
const drawnLines = (page) => hook(page, 'return c.coinLines.drawn().map((l) => ({ ...l }))')
const yOf = (page, price) => hook(page, 'return c.series.priceToCoordinate(arg)', price)

/**
 * A screenshot among the test results, compared with its reference picture kept beside the
 * tests (which the run never writes): at most a few pixels may differ.
 */
async function shot(page, name) {
  const file = await screenshot(page, name)
  const reference = resolve(REFERENCES, `${name}.png`)
  const off = await differenceFromReference(page.context(), file, reference)
  assert.ok(off <= 0.002, `${name}: ${(off * 100).toFixed(2)} % of the pixels differ from ${reference}`)
}

async function hostBox(page) {
  return page.locator('.pchart__host').boundingBox()
}

/** Presses, moves and releases inside the chart host, in host coordinates. */
async function drag(page, from, to, steps = 5) {
  const box = await hostBox(page)
  await page.mouse.move(box.x + from.x, box.y + from.y)
  await page.mouse.down()
  await page.mouse.move(box.x + to.x, box.y + to.y, { steps })
  return async () => page.mouse.up()
}

/**
 * Presses and releases on the line at a price once the price scale has settled (two frames in a row
 * with the line at the same place), and waits for what the press opens. The scale can still move
 * on a loaded machine as the last overlays come in: a press that opened nothing is made again at
 * the line's new place. The line's place in host coordinates.
 */
async function pressLine(page, price, opens, tries = 4) {
  for (let attempt = 1; ; attempt++) {
    let y = await yOf(page, price)
    for (;;) {
      await painted(page)
      const again = await yOf(page, price)
      if (again === y) break
      y = again
    }
    const box = await hostBox(page)
    await page.mouse.move(box.x + 500, box.y + y)
    await page.mouse.down()
    await page.mouse.up()
    try {
      await page.waitForSelector(opens, { timeout: attempt < tries ? 8000 : 30000 })
      return y
    } catch (e) {
      if (attempt >= tries) throw e
    }
  }
}

async function clickAt(page, x, y) {
  const box = await hostBox(page)
  await page.mouse.click(box.x + x, box.y + y)
}

async function toggleLine(page, id) {
  await page.click('[data-role="lines"]')
  await page.click(`[data-toggle="${id}"] input`)
  await page.click('[data-role="lines"]')
}

test('coin lines and badges, merged markers and cycle boxes in both themes; the liquidation toggle survives a restart', async () => {
  for (const theme of ['light', 'dark']) {
    const { page, errors } = await openChart({ theme })
    await page.waitForFunction(() => document.querySelector('.pchart__host').__chart.cycles.count() === 2)
    const lines = await drawnLines(page)
    const grid = lines.filter((l) => l.kind === 'grid')
    assert.equal(grid.length, 12)
    assert.equal(grid.filter((l) => l.labelled).length, 8)
    assert.equal(grid[0].text, '$675')
    assert.deepEqual(
      lines.filter((l) => l.kind !== 'grid').map((l) => l.kind),
      ['avg', 'breakeven', 'tp', 'stop'],
      'liquidation is off by default',
    )
    const markers = await hook(page, 'return c.series.markers().map((m) => m.text)')
    assert.ok(markers.includes('вход ×3'), markers.join(', '))
    assert.ok(markers.includes('тейк'))
    const boxes = await hook(page, 'return c.cycles.boxes()')
    assert.equal(boxes.length, 2)
    assert.ok(boxes.every((b) => b.right - b.left >= 2))
    const badges = await hook(page, 'return c.coinLines.badges.placed().map((b) => b.y)')
    for (let i = 1; i < badges.length; i++) assert.ok(badges[i] - badges[i - 1] >= 17, 'badges never overlap')
    assert.match(await page.locator('[data-role="risk"]').innerText(), /ступени\s+2\/14/)
    await shot(page, `chart-overlays-1280-${theme}-ru`)
    if (theme === 'dark') {
      await toggleLine(page, 'liq')
      assert.ok((await drawnLines(page)).some((l) => l.kind === 'liq'))
      await openChart({ page })
      await page.waitForFunction(() => document.querySelector('.pchart__host').__chart.coinLines.drawn().some((l) => l.kind === 'liq'))
      await toggleLine(page, 'markers')
      assert.deepEqual(await hook(page, 'return c.series.markers().length'), 0)
      // the other tests start from the defaults
      await page.evaluate(() => localStorage.removeItem('zorvan.chart.lines'))
    }
    assert.deepEqual(errors, [])
    await page.close()
  }
})

/**
 * What the price axis shows, read from the chart's picture once the scale has settled: the
 * labels the chart lays out and the last price's block, with the label boxes that stand apart
 * (`overlaps` lists any two that meet), the labels whose colour is missing at their place
 * (`hidden`: something lies over them), and the rows just outside each label where part of an
 * axis figure shows (`cut`).
 */
async function axisPicture(page) {
  let last = null
  for (;;) {
    await painted(page)
    const now = await hook(page, 'return JSON.stringify(c.axisLabels())')
    if (now === last) break
    last = now
  }
  return page.evaluate(() => {
    const c = document.querySelector('.pchart__host').__chart
    const { labels, block } = c.axisLabels()
    const picture = c.chart.takeScreenshot().getContext('2d')
    const axis = c.chart.paneSize().width
    const width = c.chart.priceScale('right').width()
    const boxes = labels.map((l) => ({ text: l.text, colour: l.colour, top: Math.round(l.y - 7.79), bottom: Math.round(l.y - 7.79) + 16 }))
    const all = block ? [...boxes, { text: 'last price', top: Math.round(block.y) - 9 - Math.round(block.y - block.top - 9.625), bottom: Math.round(block.bottom) + 1 }] : boxes
    const overlaps = []
    for (let i = 0; i < all.length; i++) for (let j = i + 1; j < all.length; j++) if (all[i].top < all[j].bottom - 1 && all[j].top < all[i].bottom - 1) overlaps.push([all[i].text, all[j].text])
    const rgb = (css) => {
      const m = /^#(..)(..)(..)$/.exec(css)
      return m ? m.slice(1).map((h) => parseInt(h, 16)) : null
    }
    const hidden = []
    for (const b of boxes) {
      const want = rgb(b.colour)
      const d = picture.getImageData(axis + 2, b.top + 2, 4, b.bottom - b.top - 4).data
      let n = 0
      for (let i = 0; i < d.length; i += 4) if (want && Math.abs(d[i] - want[0]) + Math.abs(d[i + 1] - want[1]) + Math.abs(d[i + 2] - want[2]) < 12) n++
      if (n < (d.length / 4) * 0.8) hidden.push(b.text)
    }
    const inside = (y) => all.some((b) => y >= b.top - 1 && y < b.bottom + 1)
    const cut = []
    for (const b of all) {
      for (const y of [b.top - 3, b.top - 2, b.bottom + 1, b.bottom + 2]) {
        if (inside(y) || y < 0) continue
        const d = picture.getImageData(axis + 1, y, width - 1, 1).data
        for (let i = 0; i < d.length; i += 4) if (d[i + 3] > 100) {
          cut.push(`${b.text} row ${y}`)
          break
        }
      }
    }
    return { labels, block, overlaps, hidden, cut }
  })
}

test('the price axis keeps every label in sight: a stop just above the scale buttons, a take by the last price, no figure half under a label', async () => {
  // Prices falling to the end: the last one is at the bottom of the range, the stop a little under
  // the lowest candle, where the buttons lie over the price axis; the take a little above the
  // last price, where its label would meet the last price's; a target a little above an axis
  // figure, over part of it.
  const klines = Array.from({ length: 600 }, (_, i) => {
    const open = 67_600 - i * 1.2 + Math.sin(i / 6) * 8
    return { start_ts_ms: barAt(i), open, high: open + 6, low: open - 7, close: open - 1, volume: 1, turnover: 1 }
  })
  const lowest = Math.min(...klines.map((k) => k.low))
  const stop = Math.round(lowest - 45)
  const take = Math.round(klines.at(-1).close + 6)
  const sync = terminalReplies().daemon_sync.ok
  for (const [width, height, lang, theme] of [[720, 560, 'ru', 'dark'], [1280, 820, 'en', 'light'], [720, 560, 'en', 'light'], [1280, 820, 'ru', 'dark'], [1400, 900, 'en', 'dark']]) {
    const { page, errors } = await openChart({
      width,
      height,
      lang,
      theme,
      trades: [],
      // a target's label a little above an axis figure, over part of it
      coins: [btc({ stop_price: stop, tp_price: take, targets: [{ price: 67_120 }] })],
      replies: {
        daemon_klines: { ok: { symbol: 'BTCUSDT', interval: '5', klines } },
        // room enough on the server: no warning band above the chart
        daemon_sync: { ok: { ...sync, disk_free_bytes: 90 * 1024 ** 3 } },
      },
    })
    const where = `${width}x${height} ${lang} ${theme}`
    await page.waitForFunction(() => document.querySelector('.pchart__host').__chart.coinLines.drawn().some((l) => l.kind === 'stop'))
    const seen = await axisPicture(page)
    // The coloured pixels (label boxes, candles, lines; the axis' own figures are grey) of the
    // chart's picture where the buttons lie over it, and those of the last price's label.
    const picture = await page.evaluate((close) => {
      const c = document.querySelector('.pchart__host').__chart
      const host = document.querySelector('.pchart__host').getBoundingClientRect()
      const b = document.querySelector('.pchart__scales').getBoundingClientRect()
      const picture = c.chart.takeScreenshot().getContext('2d')
      const coloured = (x, y, w, h) => {
        const d = picture.getImageData(x, y, w, h).data
        let n = 0
        for (let i = 0; i < d.length; i += 4) if (d[i + 3] > 128 && Math.max(d[i], d[i + 1], d[i + 2]) - Math.min(d[i], d[i + 1], d[i + 2]) > 60) n++
        return n
      }
      const x0 = Math.floor(b.left - host.left)
      const y0 = Math.floor(b.top - host.top)
      const axis = c.chart.paneSize().width
      const { block } = c.axisLabels()
      const y = Math.round(block ? block.top + 9.625 : c.series.priceToCoordinate(close))
      const badges = c.coinLines.badges.placed().map((x) => ({ text: x.text, y: x.y }))
      return {
        under: coloured(x0, y0, Math.ceil(b.right - host.left) - x0, Math.ceil(b.bottom - host.top) - y0),
        price: coloured(axis, y - 3, 40, 6),
        countdown: coloured(axis, y + 13, 40, 6),
        buttons: y0,
        badges,
      }
    }, klines.at(-1).close)
    await screenshot(page, `chart-scale-buttons-${width}-${theme}-${lang}`)
    assert.equal(picture.under, 0, `${where}: coloured pixels under the scale buttons`)
    assert.ok(picture.price > 20 && picture.countdown > 20, `${where}: the last price and its countdown are shown: ${JSON.stringify(picture)}`)
    const stopText = await hook(page, 'return c.series.priceFormatter().format(arg) || String(arg)', stop)
    const stopLabel = seen.labels.find((l) => l.price === stop)
    assert.ok(stopLabel, `${where}: the stop keeps its axis label: ${JSON.stringify(seen.labels.map((l) => l.text))} (${stopText})`)
    assert.ok(stopLabel.y + 8 <= picture.buttons, `${where}: the stop's label stands above the buttons: ${stopLabel.y} / ${picture.buttons}`)
    // its badge stands above the buttons too, unless it gives way to one less than a badge apart
    const stopBadge = picture.badges.find((b) => b.text === (lang === 'ru' ? 'стоп' : 'stop'))
    const badgeAt = Math.min(await yOf(page, stop), picture.buttons - 9.5)
    const near = picture.badges.some((b) => b.y <= badgeAt && badgeAt - b.y < 17)
    assert.ok(near || (stopBadge && stopBadge.y + 7.5 <= picture.buttons), `${where}: the stop keeps its badge above the buttons: ${JSON.stringify(picture.badges)}`)
    assert.ok(seen.labels.some((l) => l.price === take), `${where}: the take keeps its axis label`)
    assert.deepEqual(seen.overlaps, [], `${where}: labels that meet`)
    assert.deepEqual(seen.hidden, [], `${where}: labels something lies over`)
    assert.deepEqual(seen.cut, [], `${where}: axis figures half under a label`)
    assert.deepEqual(errors, [])
    await page.close()
  }
})

test('every text the chart draws on its canvases is in the interface font', async () => {
  // a face of the page's own, which no chart would pick by itself
  const face = '"DejaVu Serif", serif'
  const { page, errors } = await openChart({ init: [interfaceFontScript(face)] })
  await page.waitForFunction(() => document.querySelector('.pchart__host').__chart.cycles.count() === 2)
  // a ruler's label too: its measure is drawn by the chart's drawing layer
  await page.click('[data-tool="ruler"]')
  await clickAt(page, 300, 300)
  await page.mouse.move((await hostBox(page)).x + 420, (await hostBox(page)).y + 360)
  const fonts = await page.waitForFunction(
    // axis labels, coin badges, cycle results and markers, each at its own size
    () => {
      const all = [...window.__canvasFonts]
      const sizes = new Set(all.map((f) => f.match(/(\d+)px/)?.[1]))
      return sizes.has('10') && sizes.has('11') && all.length >= 2 ? all : null
    },
  )
  const drawn = await fonts.jsonValue()
  const foreign = drawn.filter((f) => !f.includes('DejaVu Serif'))
  assert.deepEqual(foreign, [], `fonts of the chart's own: ${foreign.join(' | ')}`)
  assert.equal(await hook(page, 'return c.chart.options().layout.fontFamily'), face)
  await screenshot(page, 'chart-interface-font-1280-dark-ru')
  assert.deepEqual(errors, [])
  await page.close()
})

test('a second-strategy coin shows the band channel and its signals, and no draggable take', async () => {
  const coin = btc({ grid_prices: [], grid_qty: [], tp_manual: false }, { strategy: 'kestravel', kestravel: { sma_period: 20, line_type: 'sma', band_pct: 0.1, candle_type: 'japanese' } })
  const { page, errors } = await openChart({ coins: [coin] })
  await page.waitForFunction(() => document.querySelector('.pchart__host').__chart.bands() !== null)
  const bands = await hook(page, 'const b = c.bands(); return { n: b.avg.length, first: b.avg[0], up: b.upper[0], low: b.lower[0] }')
  assert.equal(bands.n, 600 - 19)
  assert.ok(Math.abs(bands.up.value - bands.first.value * 1.001) < 1e-6)
  assert.ok(Math.abs(bands.low.value - bands.first.value * 0.999) < 1e-6)
  const signals = await hook(page, 'return c.series.markers().filter((m) => m.text === "").length')
  assert.ok(signals > 0, 'the crossings are marked')
  const history = (await ipcCalls(page, 'daemon_klines')).filter((a) => a.endMs)
  assert.ok(history.length >= 1, 'the average asks for its warm-up history')
  // The take of this strategy is not draggable: a click on it opens nothing.
  const y = await yOf(page, coin.tp_price)
  await clickAt(page, 400, y)
  assert.equal(await page.locator('.takepop').count(), 0)
  await shot(page, 'chart-bands-1280-dark-ru')
  assert.deepEqual(errors, [])
  await page.close()
})

test('dragging the stop asks to move it on a tick multiple; a click asks at the current stop on the tick; the dialog sends what it shows', async () => {
  // the daemon's stop as its arithmetic leaves it, off the tick
  const { page, errors } = await openChart({ tick: 0.5, coins: [btc({ stop_price: 67_380.94732491922 })] })
  // a click on the stop line without moving asks at the current stop, on the tick with its decimals
  const y = await pressLine(page, 67_380.94732491922, '.mstop')
  assert.equal(await page.inputValue('.mstop input'), '67381.0')
  // the quick buttons write their prices the same way
  await page.click('.mstop__quick button:nth-child(2)')
  assert.equal(await page.inputValue('.mstop input'), '67520.0')
  await page.click('.mstop .ghost')
  // a drag ends on a multiple of the tick, and the line follows meanwhile
  const release = await drag(page, { x: 500, y }, { x: 520, y: y + 23 })
  const during = (await drawnLines(page)).find((l) => l.kind === 'stop')
  assert.ok(during.price < 67_380.5)
  await release()
  await page.waitForSelector('.mstop')
  const price = Number(await page.inputValue('.mstop input'))
  assert.equal(price, during.price)
  assert.equal(price % 0.5, 0, `${price} is a multiple of the tick`)
  await page.click('.mstop [data-role="move"]')
  await page.waitForSelector('.mstop', { state: 'detached' })
  assert.deepEqual(await ipcCalls(page, 'daemon_coin_move_stop'), [{ symbol: 'BTCUSDT', price, connection: 1 }])
  assert.deepEqual(errors, [])
  await page.close()
})

test('the take drag: a short one opens the popover at the take, a long one at the dragged price with the intent line; reset sends null', async () => {
  for (const [theme, lang] of [['dark', 'ru'], ['light', 'ru'], ['light', 'en']]) {
    const { page, errors } = await openChart({ tick: 0.5, theme, lang })
    const y = await yOf(page, 67_700)
    let up = await drag(page, { x: 600, y }, { x: 600, y: y + 2 }, 2)
    await up()
    await page.waitForSelector('.takepop')
    assert.equal(await page.inputValue('.takepop input'), '67700.0')
    await page.keyboard.press('Escape')
    await page.waitForSelector('.takepop', { state: 'detached' })
    up = await drag(page, { x: 600, y }, { x: 640, y: y - 30 })
    const intent = (await drawnLines(page)).find((l) => l.kind === 'intent')
    assert.ok(intent && intent.price > 67_700, 'the intent line follows the drag')
    // The crosshair's line runs at the pointer, along the intent line: over its badge it gives
    // way, so the badge's text reads whole. Along the rows of the pointer, the right end of the
    // badge (its arrow and padding) shows only the badge's own colours.
    await painted(page)
    const crossed = await page.evaluate(([pointer, text]) => {
      const c = document.querySelector('.pchart__host').__chart
      const badge = c.coinLines.badges.placed().find((b) => b.text === text)
      if (!badge) return 'no badge'
      const { width, height } = c.chart.paneSize()
      const [main, top] = [...document.querySelectorAll('.pchart__host canvas')].filter((cv) => cv.width === width && cv.height === height)
      const fill = badge.colour.match(/[0-9a-f]{2}/gi).map((h) => parseInt(h, 16))
      const textColour = getComputedStyle(document.documentElement).getPropertyValue('--on-accent').trim().match(/[0-9a-f]{2}/gi).map((h) => parseInt(h, 16))
      // how far a colour lies from every blend of the badge's fill and its text
      const off = (p) => {
        let best = Infinity
        for (let t = 0; t <= 1; t += 0.05) best = Math.min(best, Math.hypot(...p.map((v, i) => v - (fill[i] + t * (textColour[i] - fill[i])))))
        return best
      }
      let n = 0
      for (const y of [pointer - 1, pointer, pointer + 1]) {
        if (Math.abs(y - badge.y) > 5) continue
        const a = main.getContext('2d').getImageData(width - 24, y, 16, 1).data
        const b = top.getContext('2d').getImageData(width - 24, y, 16, 1).data
        for (let i = 0; i < a.length; i += 4) {
          const k = b[i + 3] / 255
          if (off([0, 1, 2].map((j) => a[i + j] * (1 - k) + b[i + j] * k)) > 40) n++
        }
      }
      return n
    }, [Math.round(y - 30), lang === 'ru' ? 'тейк →' : 'take →'])
    assert.equal(crossed, 0, `${theme} ${lang}: pixels of another colour across the intent badge`)
    await up()
    await page.waitForSelector('.takepop')
    assert.equal(Number(await page.inputValue('.takepop input')), intent.price)
    assert.ok((await drawnLines(page)).some((l) => l.kind === 'intent' && l.price === intent.price), 'the popover keeps the preview')
    if (lang === 'ru') await shot(page, `chart-take-1280-${theme}-ru`)
    else await screenshot(page, `chart-take-1280-${theme}-${lang}`)
    await page.click('.takepop [data-role="reset"]')
    await page.waitForSelector('.takepop', { state: 'detached' })
    assert.deepEqual(await ipcCalls(page, 'daemon_coin_move_take'), [{ symbol: 'BTCUSDT', price: null, connection: 1 }])
    assert.ok(!(await drawnLines(page)).some((l) => l.kind === 'intent'), 'closing clears the intent line')
    assert.deepEqual(errors, [])
    await page.close()
  }
})

test('drawings belong to their symbol and timeframe and survive a reload; the ruler reads the move', async () => {
  const { page, errors } = await openChart({ coins: [], trades: [] })
  const count = () => hook(page, 'return c.layer.count()')
  await page.click('[data-tool="hline"]')
  assert.match(await page.locator('[data-role="hint"]').innerText(), /Клик ставит уровень/)
  await clickAt(page, 400, 200)
  assert.equal(await count(), 1)
  assert.equal(await page.locator('[data-tool="cursor"][aria-pressed="true"]').count(), 1, 'back to the cursor')
  const tfs = page.locator('.pchart__tf')
  await tfs.nth(3).click() // 15 minutes
  await page.waitForFunction(() => document.querySelector('.pchart__host').__chart.layer.currentKey() === 'BTCUSDT|15')
  assert.equal(await count(), 0)
  await tfs.nth(2).click()
  await page.waitForFunction(() => document.querySelector('.pchart__host').__chart.layer.currentKey() === 'BTCUSDT|5')
  assert.equal(await count(), 1)
  await openChart({ page, coins: [] })
  assert.equal(await count(), 1)
  // A trend line needs two different bars; two clicks on one bar add nothing.
  await page.click('[data-tool="trend"]')
  await clickAt(page, 300, 300)
  await clickAt(page, 300, 320)
  assert.equal(await count(), 1)
  assert.equal(await hook(page, 'return c.layer.hasPreview()'), false)
  await clickAt(page, 300, 300)
  await clickAt(page, 700, 250)
  assert.equal(await count(), 2)
  // Shift and a click start a ruler, the second click fixes it, a third removes it.
  await page.click('[data-tool="cursor"]')
  await page.keyboard.down('Shift')
  await clickAt(page, 500, 400)
  await page.keyboard.up('Shift')
  await clickAt(page, 600, 350)
  const ruler = await hook(page, 'return c.layer.rulerState()')
  assert.equal(ruler.labels.length, 4)
  assert.match(ruler.labels[0], /^\+\d+\.\d\d%$/)
  assert.match(ruler.labels[2], /баров/)
  await shot(page, 'chart-drawings-1280-dark-ru')
  await clickAt(page, 650, 300)
  assert.equal(await hook(page, 'return c.layer.rulerState()'), null)
  // Undo takes the trend line back.
  await page.click('[data-tool="undo"]')
  assert.equal(await count(), 1)
  const level = () => hook(page, 'return c.layer.drawings()[0].price')
  const p0 = await level()
  const y = await yOf(page, p0)
  // Dragging a level keeps its offset to the pointer: it moves by the price difference only.
  const release = await drag(page, { x: 400, y: y + 3 }, { x: 420, y: y + 33 })
  await release()
  const moved = await level()
  const expected = p0 + (await hook(page, 'return c.series.coordinateToPrice(arg.b) - c.series.coordinateToPrice(arg.a)', { a: y + 3, b: y + 33 }))
  assert.ok(Math.abs(moved - expected) < 1e-6, `${moved} vs ${expected}`)
  const y2 = await yOf(page, moved)
  // With the drawings hidden a press selects nothing.
  await toggleLine(page, 'drawings')
  await clickAt(page, 400, y2)
  assert.equal(await hook(page, 'return c.layer.selected()'), null)
  await toggleLine(page, 'drawings')
  // Backspace while typing elsewhere leaves a selected drawing alone; Delete on the chart removes it.
  await clickAt(page, 400, y2)
  assert.notEqual(await hook(page, 'return c.layer.selected()'), null)
  await page.getByPlaceholder('Поиск актива').fill('BT')
  await page.keyboard.press('Backspace')
  assert.equal(await count(), 1)
  await page.evaluate(() => document.activeElement.blur())
  await page.keyboard.press('Delete')
  assert.equal(await count(), 0)
  // empty lists are not stored
  assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem('zorvan.chart.drawings'))), {})
  assert.deepEqual(errors, [])
  await page.close()
})
