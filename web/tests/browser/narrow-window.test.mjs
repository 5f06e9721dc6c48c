import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { resolve } from 'node:path'
import { startServer } from './server.mjs'
import { launchBrowser, screenshot } from './chromium.mjs'
import { openScripted } from './scriptedNative.mjs'
import { terminalReplies } from './terminalFixture.mjs'

// The terminal at the window's smallest size.
const dist = resolve(import.meta.dirname, '../../dist')
let server
let browser
before(async () => {
  server = await startServer(dist)
  browser = await launchBrowser()
})
after(async () => {
  await browser?.close()
  await server?.close()
})

test('at the smallest window the bottom tab labels stay on one line', async () => {
  for (const lang of ['ru', 'en']) {
    const { page } = await openScripted(browser, server.url, terminalReplies(), { lang, viewport: { width: 720, height: 560 } })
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
