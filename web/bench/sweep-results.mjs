// The sweep results table in headless chromium against the built page: 100 rows redrawn after
// a sort change, and scrolling through 10,000 rows loaded in pages of 100. Reports the longest
// main-thread task and the frames dropped. Run after `npm run build`:
//   node bench/sweep-results.mjs [rows]
// BENCH_DIST=<folder> measures another build of the page (an older one, to compare against).
import { resolve } from 'node:path'
import { startServer } from '../tests/browser/server.mjs'
import { launchBrowser } from '../tests/browser/chromium.mjs'
import { scriptedNativeScript } from '../tests/browser/scriptedNative.mjs'
import { row, sweepReplies } from '../tests/browser/sweepFixture.mjs'

const dist = process.env.BENCH_DIST ? resolve(process.env.BENCH_DIST) : resolve(import.meta.dirname, '../dist')
const total = Number(process.argv[2] ?? 10_000)

const server = await startServer(dist)
const browser = await launchBrowser()
const page = await browser.context.newPage()
await page.setViewportSize({ width: 1280, height: 820 })
await page.addInitScript(scriptedNativeScript(sweepReplies()))
// Result pages are cut from one generated list by the query's offset, as the daemon does.
const template = row(1)
await page.addInitScript(
  ([total, template]) => {
    const ipc = window.webkit.messageHandlers.ipc
    const post = ipc.postMessage.bind(ipc)
    ipc.postMessage = (raw) => {
      const msg = JSON.parse(raw)
      if (msg.cmd !== 'daemon_sweep_rows') return post(raw)
      window.__ipcCalls.push(msg)
      const { offset, limit, desc } = msg.args.query
      const rows = []
      for (let i = offset; i < Math.min(total, offset + limit); i++) {
        const k = desc ? i : total - 1 - i
        rows.push({ ...template, orders: 8 + (k % 7), net_profit: 5000 - k * 0.5, total_return_pct: 50 - k * 0.004, closed_trades: 40 + (k % 30), power_coef: 1 + (k % 16) * 0.1 })
      }
      return Promise.resolve(JSON.stringify({ ok: { rows, filtered: total, total } }))
    }
  },
  [total, template],
)
await page.goto(server.url + '/')
await page.waitForSelector('[data-screen="terminal"]')
await page.click('[data-tab-id="sweep"]')
await page.click('.job[data-job="7"] [data-action=results]')
await page.waitForSelector('[data-role=sweep-results] [data-rows="100"]')
await page.waitForTimeout(500)

const probe = () =>
  page.evaluate(() => {
    // Each probe keeps its own record, so a frame loop of the probe before never counts into it.
    const b = { tasks: [], frames: [] }
    window.__bench = b
    const obs = new PerformanceObserver((list) => b.tasks.push(...list.getEntries().map((e) => e.duration)))
    obs.observe({ type: 'longtask', buffered: false })
    b.obs = obs
    let last = performance.now()
    const tick = (now) => {
      b.frames.push(now - last)
      last = now
      if (!b.stop) requestAnimationFrame(tick)
    }
    requestAnimationFrame(tick)
  })
const collect = () =>
  page.evaluate(() => {
    const b = window.__bench
    b.stop = true
    b.obs.disconnect()
    const dropped = b.frames.reduce((n, d) => n + Math.max(0, Math.round(d / 16.7) - 1), 0)
    return { longest: b.tasks.length ? Math.max(...b.tasks) : 0, longTasks: b.tasks.length, frames: b.frames.length, dropped }
  })

await probe()
const sortMs = await page.evaluate(async () => {
  const t0 = performance.now()
  document.querySelector('[data-role=sweep-results] [data-col=orders]').click()
  await new Promise((r) => {
    const wait = () => (document.querySelector('.sres__area.reading') ? requestAnimationFrame(wait) : requestAnimationFrame(() => r()))
    requestAnimationFrame(wait)
  })
  return performance.now() - t0
})
await page.waitForTimeout(200)
const sort = await collect()

await probe()
const scroll = await page.evaluate(async (total) => {
  const area = document.querySelector('.sres__area')
  const t0 = performance.now()
  while (Number(document.querySelector('[data-role=sweep-results] [data-rows]').dataset.rows) < total) {
    area.scrollTop += 400
    await new Promise((r) => requestAnimationFrame(r))
    if (performance.now() - t0 > 120_000) break
  }
  return { ms: performance.now() - t0, rows: Number(document.querySelector('[data-role=sweep-results] [data-rows]').dataset.rows) }
}, total)
await page.waitForTimeout(200)
const scrolled = await collect()

console.log('sweep results table, 1280×820:')
console.log(`  sort change, 100 rows: redrawn in ${sortMs.toFixed(1)} ms; longest task ${sort.longest.toFixed(0)} ms (${sort.longTasks} over 50 ms), ${sort.dropped} frames dropped of ${sort.frames}`)
console.log(`  scrolling to ${scroll.rows} rows in pages of 100: ${(scroll.ms / 1000).toFixed(1)} s; longest task ${scrolled.longest.toFixed(0)} ms (${scrolled.longTasks} over 50 ms), ${scrolled.dropped} frames dropped of ${scrolled.frames}`)
await browser.close()
await server.close()
