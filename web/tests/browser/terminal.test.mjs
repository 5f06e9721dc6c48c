import { test } from 'node:test'
import assert from 'node:assert/strict'
import { browserSession, screenshot } from './chromium.mjs'
import { fakeNativeScript, ipcCalls } from './fakeNative.mjs'
import { emit, terminalReplies, TICKERS } from './terminalFixture.mjs'
import { strayFaces } from './faces.mjs'

// The terminal in the built page against a scripted native side: layout at the four widths
// the style sheet switches at, in both themes and languages.
const session = browserSession()

// Every look of the status chip from the page's first render on: its word and its tone, in order.
const chipRecorder = {
  content: `(() => {
    window.__chipLooks = []
    const note = () => {
      const b = document.querySelector('.schip__btn')
      if (!b) return
      const look = b.getAttribute('aria-label') + ' ' + [...b.classList].filter((c) => c.startsWith('tone-')).join(' ')
      if (window.__chipLooks.at(-1) !== look) window.__chipLooks.push(look)
    }
    new MutationObserver(note).observe(document, { subtree: true, childList: true, attributes: true, characterData: true })
  })()`,
}
const chipLooks = (page) => page.evaluate(() => window.__chipLooks)

async function openTerminal({ width, height = 820, theme = 'dark', lang = 'ru', replies = {}, ready = 'live_watch_chart' }) {
  const page = await session.browser.context.newPage()
  await page.setViewportSize({ width, height })
  const errors = []
  page.on('pageerror', (e) => errors.push(String(e)))
  await page.addInitScript(chipRecorder)
  await page.addInitScript(fakeNativeScript(terminalReplies(replies)))
  await page.addInitScript(
    ([theme, lang]) => {
      localStorage.setItem('vokla.theme', theme)
      localStorage.setItem('vokla.locale', lang)
    },
    [theme, lang],
  )
  await page.goto(session.server.url + '/')
  await page.waitForSelector('[data-screen="terminal"]')
  await page.waitForFunction((cmd) => window.__ipcCalls.some((c) => c.cmd === cmd), ready)
  for (const [symbol, last, pct] of TICKERS) await emit(page, 'live://ticker', { symbol, last_price: last, price_24h_pcnt: pct })
  await emit(page, 'live://status', { connected: true, reason: null })
  await page.waitForTimeout(50)
  return { page, errors }
}

const box = (page, selector) => page.locator(selector).first().boundingBox()

test('layout at 1280, 1100, 820 and 600 px', async () => {
  for (const [width, assets] of [
    [1280, 260],
    [1100, 210],
    [820, null],
    [600, 0],
  ]) {
    const { page, errors } = await openTerminal({ width })
    const body = await box(page, '.terminal__body')
    const chart = await box(page, '.terminal__chart')
    if (assets === 0) {
      assert.equal(await page.locator('.terminal__assets').count(), 0, 'the phone shows the watchlist only as a sheet')
      assert.equal(await page.locator('.terminal__host').count(), 0)
    } else {
      const panel = await box(page, '.terminal__assets')
      if (assets === null) {
        assert.ok(panel.y >= chart.y + chart.height - 1, 'the watchlist goes below the chart block at 820 px')
        assert.ok(panel.height <= 190.5)
        assert.equal(Math.round(panel.width), Math.round(body.width))
      } else {
        assert.equal(Math.round(panel.width), assets, `${width} px: the watchlist column`)
        assert.ok(Math.abs(panel.x + panel.width - (body.x + body.width)) < 1)
      }
    }
    // the header stays one control high; chips fit the window
    const head = await box(page, '.terminal__head')
    for (const sel of ['.achip__btn', '.schip__btn', '.terminal__gear']) {
      const b = await box(page, sel)
      assert.ok(b.x >= 0 && b.x + b.width <= width + 0.5, `${sel} inside at ${width}`)
      assert.ok(b.y + b.height <= head.y + head.height, `${sel} inside the header at ${width}`)
    }
    const left = await box(page, '.terminal__left')
    const bottom = await box(page, '.terminal__bottom')
    assert.ok(bottom.height >= 150, 'the bottom panel keeps its minimum')
    if (assets !== 0) assert.ok(chart.height > bottom.height, 'the chart takes the larger share by default')
    assert.ok(Math.abs(chart.height + bottom.height - left.height) < 2)
    assert.deepEqual(errors, [])
    await page.close()
  }
})

test('screenshots in both themes and languages', async () => {
  for (const theme of ['dark', 'light']) {
    for (const lang of ['ru', 'en']) {
      for (const width of [1280, 1100, 820, 600]) {
        const { page } = await openTerminal({ width, theme, lang, height: width === 600 ? 860 : 820 })
        await screenshot(page, `terminal-${width}-${theme}-${lang}`)
        if (width === 1280) assert.deepEqual(await strayFaces(page), [], `${theme}/${lang}: texts of the terminal in a fallback face`)
        await page.close()
      }
    }
  }
})

test('the account popover, the status popover and the watchlist sheet', async () => {
  const { page, errors } = await openTerminal({ width: 1280 })
  await page.click('.achip__btn')
  await page.waitForSelector('.achip__pop')
  const rows = await page.locator('.achip__row[role=menuitemradio]').allTextContents()
  assert.equal(rows.length, 3)
  assert.match(await page.textContent('.achip__cap'), /≈ 24\s900,74 \$/)
  assert.match(await page.textContent('.achip__split'), /USDT 12450\.37 \+ USDC 12450\.37 · демо-счёт в итог не входит/)
  assert.match(await page.textContent('.achip__add'), /Сервер ведёт не больше 3 подключений/)
  await screenshot(page, 'terminal-account-popover-dark-ru')
  await page.click('.achip__row[role=menuitemradio] >> nth=1')
  await page.waitForSelector('.achip__pop', { state: 'detached' })
  await page.waitForFunction(() => window.__ipcCalls.some((c) => c.cmd === 'daemon_watchlist' && c.args.connection === 2))
  await page.click('.schip__btn')
  await page.waitForSelector('.schip__pop')
  assert.match(await page.textContent('.schip__pop'), /Демон 1\.6\.1/)
  await screenshot(page, 'terminal-status-popover-dark-ru')
  await page.keyboard.press('Escape')
  await page.waitForSelector('.schip__pop', { state: 'detached' })
  await page.click('.terminal__gear')
  await page.waitForSelector('[role=dialog]')
  await screenshot(page, 'terminal-settings-open-dark-ru')
  await page.keyboard.press('Escape')
  await page.waitForSelector('[role=dialog]', { state: 'detached' })
  assert.deepEqual(errors, [])
  await page.close()

  const phone = await openTerminal({ width: 600, height: 860, theme: 'light', lang: 'en' })
  await phone.page.click('.pchart__pick')
  await phone.page.waitForSelector('.terminal__sheet')
  await screenshot(phone.page, 'terminal-600-assets-sheet-light-en')
  await phone.page.click('.terminal__sheet .assets__row >> nth=1')
  await phone.page.waitForSelector('.terminal__sheet', { state: 'detached' })
  await phone.page.close()
})

test('the split drags, clamps, resets on a double click and is stored per layout', async () => {
  const { page } = await openTerminal({ width: 1280 })
  const grip = await box(page, '.terminal__grip')
  const left = await box(page, '.terminal__left')
  const x = grip.x + grip.width / 2
  const y = grip.y + grip.height / 2
  await page.mouse.move(x, y)
  await page.mouse.down()
  await page.mouse.move(x, y + 1000, { steps: 5 })
  await page.mouse.up()
  const stored = await page.evaluate(() => localStorage.getItem('zorvan.layout.chart_split.desktop'))
  assert.match(stored, /^0\.\d{4}$/)
  const bottom = await box(page, '.terminal__bottom')
  assert.ok(Math.abs(bottom.height - 150) < 2, `bottom panel clamped at 150 px, got ${bottom.height}`)
  assert.ok(Math.abs(Number(stored) - (left.height - 150) / left.height) < 0.001)
  await page.focus('.terminal__grip')
  await page.keyboard.press('ArrowUp')
  assert.ok((await box(page, '.terminal__bottom')).height > 170)
  const g2 = await box(page, '.terminal__grip')
  await page.mouse.dblclick(g2.x + g2.width / 2, g2.y + g2.height / 2)
  assert.equal(await page.evaluate(() => localStorage.getItem('zorvan.layout.chart_split.desktop')), null)
  const chart = await box(page, '.terminal__chart')
  assert.ok(Math.abs(chart.height / left.height - 2 / 3) < 0.02, 'the default 2:1 split is back')
  await page.close()
})

test('a refused sync shows its text in the danger banner and reads nothing more', async () => {
  const { page, errors } = await openTerminal({
    width: 1280,
    replies: {
      daemon_sync: { err: { code: 'pin_mismatch', message: 'отпечаток сертификата сервера не совпадает' } },
      daemon_watchlist: { ok: { symbols: ['BTCUSDT'] } },
    },
    ready: 'daemon_sync',
  })
  await page.waitForSelector('.terminal__banner.tone-danger')
  assert.ok((await page.textContent('.terminal__banner')).length > 10)
  // the sync has ended without a version: only now is the daemon silent
  await page.waitForSelector('.schip__btn.tone-bad[aria-label="демон не отвечает"]')
  assert.equal((await chipLooks(page))[0], 'проверяем… tone-neutral')
  assert.equal((await ipcCalls(page, 'daemon_exchange_keys_status')).length, 0)
  await screenshot(page, 'terminal-sync-refused-dark-ru')
  assert.deepEqual(errors, [])
  await page.close()
})

test('the status chip reads as checking from the first render until the first sync ends', async () => {
  // The live binding that comes before the mount's sync does not answer: the sync has not begun.
  for (const [theme, lang, width, height, checking] of [
    ['dark', 'ru', 1280, 820, 'проверяем…'],
    ['light', 'en', 720, 560, 'checking…'],
    ['light', 'ru', 720, 560, 'проверяем…'],
    ['dark', 'en', 1280, 820, 'checking…'],
  ]) {
    const { page } = await openTerminal({ width, height, theme, lang, replies: { live_connect: 'hold' }, ready: 'live_connect' })
    await page.waitForSelector(`.schip__btn.tone-neutral[aria-label="${checking}"]`)
    assert.deepEqual(await chipLooks(page), [`${checking} tone-neutral`])
    assert.equal((await ipcCalls(page, 'daemon_sync')).length, 0)
    await screenshot(page, `terminal-status-checking-${width}-${theme}-${lang}`)
    await page.close()
  }

  for (const [theme, lang, checking, running] of [
    ['light', 'en', 'checking…', 'running'],
    ['dark', 'ru', 'проверяем…', 'работает'],
  ]) {
    const { page, errors } = await openTerminal({ width: 1280, theme, lang })
    await page.waitForSelector('.schip__btn.tone-ok')
    const looks = await chipLooks(page)
    assert.equal(looks[0], `${checking} tone-neutral`, `${lang}: the first look`)
    assert.ok(!looks.some((l) => l.includes('tone-bad')), `${lang}: never silent while the daemon answers: ${looks}`)
    assert.match(looks.at(-1), new RegExp(`^${running}`))
    assert.deepEqual(errors, [])
    await page.close()
  }
})
