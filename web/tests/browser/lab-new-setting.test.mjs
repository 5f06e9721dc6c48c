import { test } from 'node:test'
import assert from 'node:assert/strict'
import { browserSession, screenshot } from './chromium.mjs'

// The lab's new-setting dialog over the lab page's scripted native side.
const session = browserSession('lab-page')

test('the symbol list of the new-setting dialog leaves its error line in sight', async () => {
  for (const width of [1280, 390]) {
    const page = await session.browser.context.newPage()
    await page.setViewportSize({ width, height: 700 })
    const errors = []
    page.on('pageerror', (e) => errors.push(String(e)))
    await page.goto(`${session.server.url}/?empty`)
    await page.waitForSelector('.lab__table')
    await page.click('[data-action="lab-add"]')
    await page.click('[data-add="manual"]')
    await page.selectOption('[data-field="strategy"]', 'kestravel')
    await page.click('[data-field="symbol"] input')
    await page.fill('[data-field="symbol"] input', 'spot:btc')
    await page.waitForSelector('[data-field="symbol"] .suggest')
    await page.waitForSelector('[data-role="problem"]')
    // Wherever the error line is, it is what the user sees there: nothing lies over it.
    const hidden = await page.evaluate(() => {
      const line = document.querySelector('[data-role="problem"]')
      const r = line.getBoundingClientRect()
      const points = [[r.left + 4, r.top + r.height / 2], [r.left + r.width / 2, r.top + r.height / 2]]
      return points.filter(([x, y]) => !line.contains(document.elementFromPoint(x, y))).length
    })
    assert.equal(hidden, 0, 'the error line is covered')
    await screenshot(page, `lab-new-setting-list-${width}-ru`)
    assert.deepEqual(errors, [])
    await page.close()
  }
})
