import { test } from 'node:test'
import assert from 'node:assert/strict'
import { browserSession, screenshot } from './chromium.mjs'

// The lab's new-setting dialog and the lab table's layout over the lab page's scripted native side.
const session = browserSession('lab-page')

async function openLab(query, { width, height = 700, lang = 'ru' }) {
  const page = await session.browser.context.newPage()
  await page.setViewportSize({ width, height })
  const errors = []
  page.on('pageerror', (e) => errors.push(String(e)))
  await page.addInitScript((l) => localStorage.setItem('vokla.locale', l), lang)
  await page.goto(`${session.server.url}/?${query}`)
  await page.waitForSelector('.lab__table')
  return { page, errors }
}

test('the coin’s suggestions open directly below the field, as wide as it, over no other field', async () => {
  for (const [width, height] of [[1280, 700], [720, 560], [390, 700]]) {
    const { page, errors } = await openLab('empty', { width, height })
    await page.click('[data-action="lab-add"]')
    await page.click('[data-add="manual"]')
    await page.selectOption('[data-field="strategy"]', 'kestravel')
    await page.click('[data-field="symbol"] input')
    await page.fill('[data-field="symbol"] input', 'spot:btc')
    await page.waitForSelector('[data-field="symbol"] .suggest')
    const place = await page.evaluate(() => {
      const field = document.querySelector('[data-field="symbol"]').getBoundingClientRect()
      const input = document.querySelector('[data-field="symbol"] input').getBoundingClientRect()
      const list = document.querySelector('[data-field="symbol"] .suggest').getBoundingClientRect()
      const strategy = document.querySelector('[data-field="strategy"]')
      const s = strategy.getBoundingClientRect()
      const seen = strategy.contains(document.elementFromPoint(s.left + s.width / 2, s.top + s.height / 2))
      return { gap: list.top - input.bottom, left: list.left - field.left, right: list.right - field.right, strategySeen: seen, inWindow: list.bottom <= innerHeight }
    })
    assert.ok(place.gap >= 0 && place.gap <= 4, `${width}: the list is not directly below the field (${place.gap})`)
    assert.ok(Math.abs(place.left) < 1 && Math.abs(place.right) < 1, `${width}: the list is not as wide as the field`)
    assert.ok(place.strategySeen, `${width}: the list covers the strategy`)
    assert.ok(place.inWindow, `${width}: the list runs out of the window`)
    await screenshot(page, `lab-new-setting-list-${width}-ru`)
    // once the list is closed the error line that tells why Open is off is in sight
    await page.keyboard.press('Escape')
    await page.waitForSelector('[data-field="symbol"] .suggest', { state: 'detached' })
    const hidden = await page.evaluate(() => {
      const line = document.querySelector('[data-role="problem"]')
      const r = line.getBoundingClientRect()
      return !line.contains(document.elementFromPoint(r.left + 4, r.top + r.height / 2))
    })
    assert.equal(hidden, false, 'the error line is covered')
    assert.deepEqual(errors, [])
    await page.close()
  }
})

// Its cells keep to one line, so a lab narrower than the table scrolls sideways: at the end of
// that scroll no figure stays under the pinned actions.
test('a lab as wide as a 1400 px window brings every figure out from under the pinned actions', async () => {
  for (const lang of ['ru', 'en']) {
    // the lab tab of a 1400 px window is its width less the 260 px watchlist
    const { page } = await openLab('', { width: 1140, lang })
    await page.waitForSelector('[data-row="3"]')
    await page.evaluate(() => {
      const scroller = document.querySelector('.lab__scroll')
      scroller.scrollLeft = scroller.scrollWidth
    })
    const under = await page.evaluate(() =>
      [...document.querySelectorAll('.lab__table tr')].flatMap((tr) => {
        const cells = [...tr.children]
        const pin = cells.at(-1).getBoundingClientRect()
        return cells.slice(0, -1).filter((c) => c.getBoundingClientRect().right > pin.left + 0.5).map((c) => c.textContent.trim())
      }),
    )
    assert.deepEqual(under, [], `${lang}: cells under the actions`)
    await screenshot(page, `lab-1140-${lang}`)
    await page.close()
  }
})

test('the report laid over the lab leaves nothing of the lab painted under it', async () => {
  const { page } = await openLab('', { width: 1280 })
  // a lab long enough to scroll, then the report over it
  await page.setViewportSize({ width: 720, height: 260 })
  // the table scrolled sideways, as the smallest window has it
  const scrolled = await page.evaluate(() => {
    const box = document.querySelector('.lab__scroll')
    box.scrollLeft = 60
    return box.scrollLeft
  })
  assert.ok(scrolled > 0, 'the lab does not scroll')
  await page.click('[data-row="1"] [data-action="explore"]')
  await page.waitForSelector('.report [data-row="liq"]')
  await page.waitForFunction(() => getComputedStyle(document.querySelector('.lab__scroll')).visibility === 'hidden')
  // the web view paints overlay bars even of a scroller it does not paint: the tab's content is
  // skipped altogether, and its sideways scroll is still there after the report
  await page.waitForFunction(() => getComputedStyle(document.querySelector('.btabs__body')).contentVisibility === 'hidden')
  await page.click('.report .rbtn.close')
  await page.waitForSelector('.report', { state: 'detached' })
  await page.waitForFunction(() => {
    const body = getComputedStyle(document.querySelector('.btabs__body'))
    return getComputedStyle(document.querySelector('.lab__scroll')).visibility === 'visible' && body.contentVisibility === 'visible'
  })
  assert.equal(await page.$eval('.lab__scroll', (el) => el.scrollLeft), scrolled)
  await page.close()
})
