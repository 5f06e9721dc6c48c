// Opening a finished report of 50,000 trades and 500,000 equity points in headless chromium:
// time from the payload's arrival to the summary, the price chart, the equity chart and the
// journal shown, and the longest task meanwhile.
//   node bench/report-open.mjs [runs]
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { build } from 'vite'
import { startServer } from '../tests/browser/server.mjs'
import { launchBrowser } from '../tests/browser/chromium.mjs'

const web = resolve(import.meta.dirname, '..')
const runs = Number(process.argv[2] ?? 3)
const out = mkdtempSync(join(tmpdir(), 'zorvan-report-bench-'))
await build({ configFile: join(web, 'vite.config.ts'), root: join(web, 'tests/browser/report-page'), logLevel: 'warn', build: { outDir: out, emptyOutDir: true } })
const server = await startServer(out)
const browser = await launchBrowser()
const rows = []
for (let i = 0; i < runs; i++) {
  const page = await browser.context.newPage()
  await page.setViewportSize({ width: 1280, height: 900 })
  await page.addInitScript(() => {
    window.__longest = 0
    window.__seen = {}
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) if (window.__payloadAt && e.startTime + e.duration >= window.__payloadAt) window.__longest = Math.max(window.__longest, e.duration)
    }).observe({ type: 'longtask', buffered: true })
    // Each block counts as shown at the first frame after it is in the page.
    const marks = { summary: '[data-row="recovery"]', equity: '.eq svg path.line', journal: '.trades__table tbody tr', price: '.pc__host canvas' }
    const watch = () => {
      for (const [k, sel] of Object.entries(marks)) if (!window.__seen[k] && document.querySelector(sel)) requestAnimationFrame(() => (window.__seen[k] ??= performance.now()))
      if (Object.keys(window.__seen).length < Object.keys(marks).length) requestAnimationFrame(watch)
    }
    requestAnimationFrame(watch)
  })
  await page.goto(`${server.url}/?case=bench`)
  await page.waitForSelector('[data-role="progress"]')
  await page.evaluate(() => (window.__finish = true))
  await page.waitForFunction(() => window.__payloadAt && Object.keys(window.__seen).length === 4, null, { timeout: 120_000 })
  const at = await page.evaluate(() => ({ ...window.__seen, payload: window.__payloadAt }))
  await page.waitForTimeout(500)
  const longest = await page.evaluate(() => window.__longest)
  rows.push({ summary: at.summary - at.payload, price: at.price - at.payload, equity: at.equity - at.payload, journal: at.journal - at.payload, longest })
  await page.close()
}
for (const r of rows) console.log(`summary ${r.summary.toFixed(0)} ms, price chart ${r.price.toFixed(0)} ms, equity chart ${r.equity.toFixed(0)} ms, journal ${r.journal.toFixed(0)} ms, longest task ${r.longest.toFixed(0)} ms`)
await browser.close()
await server.close()
rmSync(out, { recursive: true, force: true })
