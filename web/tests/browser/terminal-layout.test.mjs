import { test } from 'node:test'
import assert from 'node:assert/strict'
import { browserSession, screenshot } from './chromium.mjs'
import { openScripted } from './scriptedNative.mjs'
import { emit, TICKERS } from './terminalFixture.mjs'
import { sweepReplies } from './sweepFixture.mjs'

// How the terminal's watchlist, bottom strip and sweep form are laid out in the built page.
const session = browserSession()

async function openTerminal({ lang = 'ru', theme = 'dark', width = 1280, height = 820 } = {}) {
  const opened = await openScripted(session.browser, session.server.url, sweepReplies(), { lang, theme, viewport: { width, height } })
  await opened.page.waitForSelector('[data-tab-id="sweep"]')
  return opened
}

// The rectangle of an element, in page pixels.
const box = (page, selector) => page.$eval(selector, (e) => e.getBoundingClientRect().toJSON())

test('a pointed watchlist row keeps its 24-hour change beside the remove button', async () => {
  for (const width of [1280, 1000, 720]) {
    const { page } = await openTerminal({ width, height: width === 720 ? 560 : 820 })
    await page.waitForSelector('.assets__row')
    for (const [symbol, last, change] of TICKERS) await emit(page, 'live://ticker', { symbol, last_price: last, price_24h_pcnt: change })
    const row = '.assets__row:nth-child(1)'
    await page.waitForFunction((r) => /%/.test(document.querySelector(`${r} .assets__change`)?.textContent ?? ''), row)
    await page.hover(`${row} .assets__sym`)
    await page.waitForFunction((r) => getComputedStyle(document.querySelector(`${r} .assets__remove`)).opacity === '1', row)
    const change = await box(page, `${row} .assets__change`)
    const remove = await box(page, `${row} .assets__remove`)
    assert.ok(remove.left >= change.right, `${width}: the remove button (from ${remove.left}) lies over the change (to ${change.right})`)
    const onTop = await page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.closest('.assets__change') !== null, [change.left + change.width / 2, change.top + change.height / 2])
    assert.ok(onTop, `${width}: the change is not what shows at its place`)
    if (width === 1280) await screenshot(page, 'watchlist-hover-1280-dark-ru')
    await page.close()
  }
})

test('the sweep tab’s new-sweep button stands in the strip where the start button stood', async () => {
  for (const lang of ['ru', 'en']) {
    const { page } = await openTerminal({ lang })
    const start = await box(page, '.btabs__strip [data-action="start"]')
    await page.click('[data-tab-id="sweep"]')
    await page.waitForSelector('.btabs__strip [data-action="sweep-new"]')
    assert.equal(await page.$$eval('.btabs__body [data-action="sweep-new"]', (b) => b.length), 0, 'a second button in the tab body')
    const sweep = await box(page, '.btabs__strip [data-action="sweep-new"]')
    assert.ok(Math.abs(sweep.right - start.right) < 1 && Math.abs(sweep.top + sweep.height / 2 - (start.top + start.height / 2)) < 1, `${lang}: the strip's main button moved`)
    assert.equal((await page.textContent('.btabs__strip [data-action="sweep-new"]')).trim(), lang === 'ru' ? 'Новый подбор' : 'New sweep')
    assert.equal(await page.$$eval('.btabs__strip [data-action="sweep-new"] svg', (s) => s.length), 1, 'the sliders icon')
    await page.click('.btabs__strip [data-action="sweep-new"]')
    await page.waitForSelector('[data-strategy=zorvan]')
    await screenshot(page, `sweep-strip-button-1280-${lang}`)
    await page.close()
  }
  const { page } = await openTerminal({ width: 390, height: 844 })
  await page.click('[data-tab-id="sweep"]')
  assert.equal((await page.textContent('.btabs__strip [data-action="sweep-new"]')).trim(), 'Подбор')
  await page.close()
})

test('the sweep form keeps the words of its chips and hints apart', async () => {
  for (const lang of ['ru', 'en']) {
    const { page } = await openTerminal({ lang })
    await page.click('[data-tab-id="sweep"]')
    await page.click('[data-action=sweep-new]')
    await page.click('[data-strategy=zorvan]')
    await page.waitForSelector('[data-role=sweep-form] [data-card="sma"]')
    await page.click('[data-tier="pro"]')
    await page.click('[data-add="dump"]')
    await page.waitForSelector('[data-card="dump"] .hint')
    const hint = await page.textContent('[data-card="dump"] .hint')
    assert.match(hint, lang === 'ru' ? /минуту\. SMA и DUMP/ : /minute\. SMA and DUMP/)
    // the own-timeframe chip: its label and its small note are set apart by a visible gap
    const gap = await page.$eval('[data-card="sma"] [data-tf="own"]', (chip) => {
      const range = document.createRange()
      range.selectNodeContents(chip.firstChild)
      const label = [...range.getClientRects()].at(-1)
      return chip.querySelector('small').getBoundingClientRect().left - label.right
    })
    assert.ok(gap >= 2, `${lang}: the chip's parts touch (gap ${gap})`)
    await screenshot(page, `sweep-form-chips-1280-${lang}`)
    await page.close()
  }
})
