import { test } from 'node:test'
import assert from 'node:assert/strict'
import { browserSession, screenshot } from './chromium.mjs'
import { openScripted } from './scriptedNative.mjs'
import { terminalReplies } from './terminalFixture.mjs'

// The terminal at the window's smallest size.
const session = browserSession()

test('at the smallest window the bottom tab labels stay on one line', async () => {
  for (const lang of ['ru', 'en']) {
    const { page } = await openScripted(session.browser, session.server.url, terminalReplies(), { lang, viewport: { width: 720, height: 560 } })
    await page.waitForSelector('[data-tab-id="sweep"]')
    const lines = await page.$$eval('.btabs__tab', (tabs) =>
      tabs.map((tab) => {
        const range = document.createRange()
        range.selectNodeContents(tab)
        const tops = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)))
        return { label: tab.textContent.trim(), lines: tops.size }
      }),
    )
    for (const { label, lines: n } of lines) assert.equal(n, 1, `${lang}: “${label}” on ${n} lines`)
    await screenshot(page, `terminal-720-tabs-${lang}`)
    await page.close()
  }
})
