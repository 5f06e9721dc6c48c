// Opening a finished report of 50,000 trades and 500,000 equity points in headless chromium:
// time from the payload's arrival to the summary, the price chart, its candles (and how long the
// task of the frame that first paints them took), its overlays (markers, boxes, levels and
// lanes), the equity chart and the journal shown, the longest task meanwhile and how many tasks
// took over 100 ms; then what one repaint of the chart's first view costs once all is
// drawn (a scroll or a hover pays it on every frame).
//   node bench/report-open.mjs [runs]
// REPORT_BENCH_DIST=<folder> times a report page built beforehand (for instance from an older
// tree: `npx vite build tests/browser/report-page --config vite.config.ts --outDir <folder>`)
// instead of building the one in this tree.
// --profile prints where the time of the long tasks went, from a trace of the first run (the
// page is then built unminified).
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { build } from 'vite'
import { startServer } from '../tests/browser/server.mjs'
import { launchBrowser } from '../tests/browser/chromium.mjs'

const web = resolve(import.meta.dirname, '..')
const args = process.argv.slice(2).filter((a) => !a.startsWith('--'))
const runs = Number(args[0] ?? 3)
const PROFILE = process.argv.includes('--profile')
const given = process.env.REPORT_BENCH_DIST
const out = given ? resolve(given) : mkdtempSync(join(tmpdir(), 'zorvan-report-bench-'))
if (!given) await build({ configFile: join(web, 'vite.config.ts'), root: join(web, 'tests/browser/report-page'), logLevel: 'warn', build: { outDir: out, emptyOutDir: true, minify: !PROFILE } })
const server = await startServer(out)
const browser = await launchBrowser()
const rows = []
for (let i = 0; i < runs; i++) {
  const page = await browser.context.newPage()
  await page.setViewportSize({ width: 1280, height: 900 })
  await page.addInitScript(() => {
    window.__longest = 0
    window.__over100 = 0
    window.__seen = {}
    window.__tasks = []
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) {
        if (!window.__payloadAt || e.startTime + e.duration < window.__payloadAt) continue
        window.__tasks.push([e.startTime, e.duration])
        window.__longest = Math.max(window.__longest, e.duration)
        if (e.duration > 100) window.__over100++
      }
    }).observe({ type: 'longtask', buffered: true })
    // Each block counts as shown at the first frame after it is in the page.
    const marks = { summary: '[data-row="recovery"]', equity: '.eq svg path.line', journal: '.trades__table tbody tr', price: '.pc__host canvas' }
    // the lane strip is the last overlay the chart takes
    const overlays = () => document.querySelector('.pc__host')?.__chart?.lanes.count() > 0
    const candles = () => document.querySelector('.pc__host')?.__chart?.series.data().length > 0
    const watch = () => {
      for (const [k, sel] of Object.entries(marks)) if (!window.__seen[k] && document.querySelector(sel)) requestAnimationFrame(() => (window.__seen[k] ??= performance.now()))
      if (!window.__seen.overlays && overlays()) requestAnimationFrame(() => (window.__seen.overlays ??= performance.now()))
      // the library paints candles it was handed in the next frame: this one's task
      if (!window.__seen.candles && candles()) window.__seen.candles = performance.now()
      if (Object.keys(window.__seen).length < Object.keys(marks).length + 2) requestAnimationFrame(watch)
    }
    requestAnimationFrame(watch)
  })
  await page.goto(`${server.url}/?case=bench`)
  await page.waitForSelector('[data-role="progress"]')
  const cdp = PROFILE && i === 0 ? await browser.context.newCDPSession(page) : null
  const events = []
  if (cdp) {
    cdp.on('Tracing.dataCollected', (e) => events.push(...e.value))
    await cdp.send('Tracing.start', { traceConfig: { includedCategories: ['devtools.timeline', 'disabled-by-default-devtools.timeline', 'v8.execute', 'disabled-by-default-v8.cpu_profiler'] } })
  }
  await page.evaluate(() => (window.__finish = true))
  await page.waitForFunction(() => window.__payloadAt && Object.keys(window.__seen).length === 6, null, { timeout: 120_000 })
  const at = await page.evaluate(() => ({ ...window.__seen, payload: window.__payloadAt }))
  await page.waitForTimeout(500)
  const { longest, over100, candleTask } = await page.evaluate(() => {
    const at = window.__seen.candles
    const task = window.__tasks.find(([s, d]) => s <= at && at <= s + d)
    return { longest: window.__longest, over100: window.__over100, candleTask: task ? task[1] : 0 }
  })
  const repaint = await page.evaluate(async () => {
    const c = document.querySelector('.pc__host').__chart
    const frame = () => new Promise((r) => requestAnimationFrame(() => r()))
    const times = []
    for (let k = 0; k < 6; k++) {
      await frame()
      c.chart.timeScale().applyOptions({ rightOffset: k % 2 })
      const start = performance.now()
      await frame()
      times.push(performance.now() - start)
    }
    return times.sort((a, b) => a - b)[times.length >> 1]
  })
  if (cdp) {
    const done = new Promise((r) => cdp.once('Tracing.tracingComplete', r))
    await cdp.send('Tracing.end')
    await done
    printTasks(events)
  }
  rows.push({ summary: at.summary - at.payload, price: at.price - at.payload, candles: at.candles - at.payload, candleTask, overlays: at.overlays - at.payload, equity: at.equity - at.payload, journal: at.journal - at.payload, longest, over100, repaint })
  await page.close()
}
for (const r of rows) console.log(`summary ${r.summary.toFixed(0)} ms, price chart ${r.price.toFixed(0)} ms, its candles ${r.candles.toFixed(0)} ms (that frame's task ${r.candleTask.toFixed(0)} ms), its overlays ${r.overlays.toFixed(0)} ms, equity chart ${r.equity.toFixed(0)} ms, journal ${r.journal.toFixed(0)} ms, longest task ${r.longest.toFixed(0)} ms, tasks over 100 ms ${r.over100}, repaint ${r.repaint.toFixed(0)} ms`)
await browser.close()
await server.close()
if (!given) rmSync(out, { recursive: true, force: true })

// Where the long tasks went: the main thread's tasks of the trace over 50 ms, each with the
// functions that took most of it, from the profile samples taken inside it.
function printTasks(events) {
  const main = events.find((e) => e.name === 'thread_name' && e.args?.name === 'CrRendererMain')
  const mine = events.filter((e) => e.pid === main.pid && e.tid === main.tid)
  const tasks = mine.filter((e) => e.name === 'RunTask' && e.ph === 'X' && e.dur > 50_000).sort((a, b) => a.ts - b.ts)
  const nodes = new Map()
  const parent = new Map()
  const samples = []
  let ts = 0
  for (const e of events.filter((x) => x.name === 'Profile' || x.name === 'ProfileChunk')) {
    if (e.name === 'Profile') {
      ts = e.args.data.startTime
      continue
    }
    const d = e.args.data.cpuProfile ?? {}
    for (const n of d.nodes ?? []) {
      nodes.set(n.id, n)
      if (n.parent) parent.set(n.id, n.parent)
    }
    const deltas = e.args.data.timeDeltas ?? []
    ;(d.samples ?? []).forEach((id, k) => {
      ts += deltas[k]
      samples.push([ts, id])
    })
  }
  const name = (id) => {
    const f = nodes.get(id).callFrame
    return `${f.functionName || '(anon)'}:${f.lineNumber + 1}`
  }
  const top = (m, n) => [...m].sort((a, b) => b[1] - a[1]).slice(0, n).map(([k, v]) => `${k} ${v}`).join(' | ')
  const first = tasks[0]?.ts ?? 0
  for (const t of tasks) {
    const self = new Map()
    const total = new Map()
    const kinds = new Map()
    for (const e of mine) if (e.ts >= t.ts && e.ts < t.ts + t.dur && e.ph === 'X' && e.dur > 5000 && e.name !== 'RunTask') kinds.set(e.name, (kinds.get(e.name) ?? 0) + Math.round(e.dur / 1000))
    for (const [at, id] of samples) {
      if (at < t.ts || at >= t.ts + t.dur) continue
      const own = name(id)
      self.set(own, (self.get(own) ?? 0) + 1)
      const seen = new Set()
      for (let p = id; p !== undefined; p = parent.get(p)) {
        const key = name(p)
        if (seen.has(key) || key.startsWith('(root)')) continue
        seen.add(key)
        total.set(key, (total.get(key) ?? 0) + 1)
      }
    }
    console.log(`task at +${((t.ts - first) / 1000).toFixed(0)} ms: ${(t.dur / 1000).toFixed(0)} ms`)
    console.log(`  events: ${top(kinds, 8)}`)
    console.log(`  self samples: ${top(self, 10)}`)
    console.log(`  total samples: ${top(total, 30)}`)
  }
}
