// Opening a finished report of 50,000 trades and 500,000 equity points in headless chromium:
// time from the payload's arrival to the summary shown and to the equity chart drawn, and the
// longest task meanwhile.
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
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) if (window.__payloadAt && e.startTime + e.duration >= window.__payloadAt) window.__longest = Math.max(window.__longest, e.duration)
    }).observe({ type: 'longtask', buffered: true })
  })
  await page.goto(`${server.url}/?case=bench`)
  await page.waitForFunction(() => window.__payloadAt)
  const at = await page.evaluate(
    () =>
      new Promise((done) => {
        const seen = {}
        const check = () => {
          const now = performance.now()
          if (!seen.summary && document.querySelector('[data-row="recovery"]')) seen.summary = now
          if (!seen.equity && document.querySelector('.eq svg path.line')) seen.equity = now
          if (!seen.journal && document.querySelector('.trades__table tbody tr')) seen.journal = now
          if (seen.summary && seen.equity && seen.journal) done({ ...seen, payload: window.__payloadAt })
          else requestAnimationFrame(check)
        }
        check()
      }),
  )
  await page.waitForTimeout(300)
  const longest = await page.evaluate(() => window.__longest)
  rows.push({ summary: at.summary - at.payload, equity: at.equity - at.payload, journal: at.journal - at.payload, longest })
  await page.close()
}
for (const r of rows) console.log(`summary ${r.summary.toFixed(0)} ms, equity chart ${r.equity.toFixed(0)} ms, journal ${r.journal.toFixed(0)} ms, longest task ${r.longest.toFixed(0)} ms`)
await browser.close()
await server.close()
rmSync(out, { recursive: true, force: true })
