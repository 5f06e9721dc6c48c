// The price chart under load in headless chromium: 100,000 candles arriving in one reply, set
// and drawn, then 1,000 live updates of the last bar through the live event road. Prints the
// time from the reply to the first frame drawn with the latest candles, the longest task of that
// stretch, when the whole history is in memory and the longest task until then, and the time
// each live update takes to reach the chart: by the page's clock, and from a trace by the wall
// and the main thread's CPU clocks, with what the engine did inside the slow ones, beside the
// same road with candles the store drops. Run after `npm run build`:
//   node bench/chart-load.mjs [candles] [updates]
// BENCH_DIST=<folder> measures another build of the page instead of ../dist (an older one, to
// compare the two back to back).
import { resolve } from 'node:path'
import { startServer } from '../tests/browser/server.mjs'
import { launchBrowser } from '../tests/browser/chromium.mjs'
import { fakeNativeScript } from '../tests/browser/fakeNative.mjs'
import { TICKERS, emit, terminalReplies } from '../tests/browser/terminalFixture.mjs'

const dist = process.env.BENCH_DIST ? resolve(process.env.BENCH_DIST) : resolve(import.meta.dirname, '../dist')
const args = process.argv.slice(2).filter((a) => !a.startsWith('--'))
const CANDLES = Number(args[0] ?? 100_000)
const UPDATES = Number(args[1] ?? 1000)
// --profile: record a CPU profile from the reply to the first drawn frame and print where the
// time went (best read on an unminified build: `npx vite build --minify false`).
const PROFILE = process.argv.includes('--profile')
// --profile-live: the same for the live updates.
const PROFILE_LIVE = process.argv.includes('--profile-live')
const BAR = 60_000

const server = await startServer(dist)
const browser = await launchBrowser()
const page = await browser.context.newPage()
await page.setViewportSize({ width: 1280, height: 820 })
await page.addInitScript(fakeNativeScript(terminalReplies()))
// The first page of candles is answered with the whole long series, built in the page so the
// benchmark does not time the transfer of a test fixture.
await page.addInitScript(
  ([count, bar]) => {
    window.__longTasks = []
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.__longTasks.push({ start: e.startTime, duration: e.duration })
    }).observe({ type: 'longtask', buffered: true })
    const ipc = window.webkit.messageHandlers.ipc
    const plain = ipc.postMessage.bind(ipc)
    ipc.postMessage = (text) => {
      const msg = JSON.parse(text)
      if (msg.cmd !== 'daemon_klines' || msg.args.endMs) return plain(text)
      window.__ipcCalls.push(msg)
      // The series is built once, so that any later ask for the same page does not time the
      // fixture.
      if (window.__replyText) return answer(window.__replyText)
      const start = Date.UTC(2026, 0, 1)
      let price = 30_000
      const klines = new Array(count)
      for (let i = 0; i < count; i++) {
        const open = price
        price += Math.sin(i / 50) * 20 + ((i * 7919) % 13) - 6
        klines[i] = { start_ts_ms: start + i * bar, open, high: Math.max(open, price) + 8, low: Math.min(open, price) - 8, close: price, volume: 1, turnover: price }
      }
      window.__replyText = JSON.stringify({ ok: { symbol: 'BTCUSDT', interval: '1', klines } })
      window.__lastReply = { klines }
      return answer(window.__replyText)
    }
    // Each answer waits until the benchmark sends it, so that the time measured is the chart's
    // own work on the reply and not the rest of the page starting up; it comes in a task of its
    // own, as the native side's does.
    window.__held = []
    window.__release = () => {
      const done = window.__held.shift()
      setTimeout(() => {
        window.__replyAt = performance.now()
        done(window.__replyText)
      }, 0)
    }
    const answer = () => new Promise((done) => window.__held.push(done))
  },
  [CANDLES, BAR],
)
const cdp = await browser.context.newCDPSession(page)
await page.goto(server.url + '/')
await page.waitForSelector('.pchart__host canvas')
await page.waitForFunction(() => window.__held.length > 0)
await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 200)))))
if (PROFILE) {
  await cdp.send('Profiler.enable')
  await cdp.send('Profiler.setSamplingInterval', { interval: 200 })
  await cdp.send('Profiler.start')
}
// The library's share: every setData on the candle series is timed.
await page.evaluate(() => {
  const series = document.querySelector('.pchart__host').__chart.series
  const setData = series.setData.bind(series)
  window.__setDataMs = 0
  series.setData = (data) => {
    const t = performance.now()
    setData(data)
    window.__setDataMs += performance.now() - t
  }
})
await page.evaluate(() => window.__release())

const first = await page.evaluate(
  (count) =>
    new Promise((done) => {
      const poll = () => {
        const hook = document.querySelector('.pchart__host')?.__chart
        // A chart that gives the library every bar has no window of its own to report.
        if (hook && !hook.window) {
          hook.window = () => {
            const n = hook.series.data().length
            return { first: 0, shown: n, total: n }
          }
        }
        // the chart holds the latest bars of the long reply (the whole history may still be on
        // its way into the store: the chart needs only these for its first frame)
        const data = hook?.series.data()
        const last = window.__lastReply?.klines.at(-1)
        if (hook && last && data.length > 0 && data.length === hook.window().shown && data.at(-1).time === last.start_ts_ms / 1000) {
          // the frame after the data is in is the first one drawn with it
          requestAnimationFrame(() =>
            requestAnimationFrame(() => done({ drawnAt: performance.now(), replyAt: window.__replyAt, shown: hook.window().shown })),
          )
          return
        }
        requestAnimationFrame(poll)
      }
      poll()
    }),
  CANDLES,
)
// Then the whole history in the store, ready for the scroll back.
const whole = await page.evaluate(
  (count) =>
    new Promise((done) => {
      const poll = () => {
        const hook = document.querySelector('.pchart__host').__chart
        if (hook.window().total === count) done({ at: performance.now() })
        else setTimeout(poll, 5)
      }
      poll()
    }),
  CANDLES,
)
if (PROFILE) printProfile((await cdp.send('Profiler.stop')).profile)
// The reply's text parsed once more on its own: the share of the command channel.
const shares = await page.evaluate(() => {
  const t = performance.now()
  JSON.parse(window.__replyText)
  return { parse: performance.now() - t, setData: window.__setDataMs }
})
const tasks = await page.evaluate(() => window.__longTasks)
const during = tasks.filter((t) => t.start + t.duration >= first.replyAt && t.start <= first.drawnAt)
const longest = during.reduce((m, t) => Math.max(m, t.duration), 0)
const afterFrame = tasks.filter((t) => t.start + t.duration >= first.drawnAt && t.start <= whole.at)
const longestAfter = afterFrame.reduce((m, t) => Math.max(m, t.duration), 0)
console.log(
  `${CANDLES} candles: reply to first drawn frame ${(first.drawnAt - first.replyAt).toFixed(0)} ms (the latest ${first.shown} bars in the chart); ` +
    `longest task ${longest.toFixed(0)} ms (long tasks are those of 50 ms or more; 0 means none); ` +
    `of which parsing the whole reply's text would take about ${shares.parse.toFixed(0)} ms and the series' setData took ${shares.setData.toFixed(0)} ms; ` +
    `the whole history in memory ${Math.max(0, whole.at - first.replyAt).toFixed(0)} ms after the reply, longest task after the first frame ${longestAfter.toFixed(0)} ms`,
)

for (const [symbol, last, pct] of TICKERS) await emit(page, 'live://ticker', { symbol, last_price: last, price_24h_pcnt: pct })
await emit(page, 'live://status', { connected: true, reason: null })

// The live updates are traced with the page's marks and the engine's collections and optimising
// compiles only: each mark carries the wall clock and the main thread's CPU clock, so what an
// update costs in CPU time is told apart from the time its thread was not running (another
// thread or process had its core), and the engine's own work that fell inside an update is
// named.
const marks = []
const engine = []
cdp.on('Tracing.dataCollected', (e) => {
  for (const ev of e.value) {
    if (ev.cat === 'blink.user_timing') marks.push(ev)
    else if (ev.ph === 'X' && ev.name.startsWith('V8.GC_') && !ev.name.includes('BACKGROUND')) engine.push({ ...ev, kind: 'gc' })
    else if (/^V8\.(Maglev|Optimize|FinalizeMaglev)Concurrent/.test(ev.name)) engine.push({ ...ev, kind: 'compile' })
  }
})
const traced = new Promise((done) => cdp.once('Tracing.tracingComplete', done))
await cdp.send('Tracing.start', {
  traceConfig: { includedCategories: ['blink.user_timing', 'disabled-by-default-v8.gc', 'disabled-by-default-v8.compile'], excludedCategories: ['*'] },
  transferMode: 'ReportEvents',
})
if (PROFILE_LIVE) {
  await cdp.send('Profiler.enable')
  await cdp.send('Profiler.setSamplingInterval', { interval: 100 })
  await cdp.send('Profiler.start')
}
const live = await liveUpdates('BTCUSDT', 'live')
if (PROFILE_LIVE) printProfile((await cdp.send('Profiler.stop')).profile)
// The same road with candles of a symbol the chart does not show, which the store drops: what
// the measuring, the event channel and the machine take on their own, in the same minutes.
await liveUpdates('NONEUSDT', 'idle')
await cdp.send('Tracing.end')
await traced
console.log(
  `${UPDATES} live updates: ${UPDATES - live.appends} replacing the last bar: median ${live.median.toFixed(3)} ms, p99 ${live.p99.toFixed(3)} ms, max ${live.max.toFixed(3)} ms, ${live.over} over 2 ms, the first ${live.firstUpdate.toFixed(1)} ms; ` +
    `${live.appends} starting a new bar: median ${live.appendMedian.toFixed(1)} ms, max ${live.appendMax.toFixed(1)} ms, ${live.appendOver} over 2 ms; ` +
    `longest task ${live.longest.toFixed(0)} ms; ${live.bars} bars at the end`,
)
const traceLine = (t) =>
  `wall median ${t.wall.median.toFixed(3)} ms, p99 ${t.wall.p99.toFixed(3)} ms, max ${t.wall.max.toFixed(3)} ms, ${t.wall.over} over 2 ms; ` +
  `main thread CPU median ${t.cpu.median.toFixed(3)} ms, p99 ${t.cpu.p99.toFixed(3)} ms, max ${t.cpu.max.toFixed(3)} ms, ${t.cpu.over} over 2 ms; ` +
  `the first ${t.first.wall.toFixed(3)} ms (CPU ${t.first.cpu.toFixed(3)}); the slowest ${t.slowest.wall.toFixed(3)} ms (CPU ${t.slowest.cpu.toFixed(3)}); ` +
  `${t.compiling} held a step of the engine's optimising compiler; of those over 2 ms, ${t.slow.gc} held a garbage collection, ` +
  `${t.slow.compile} a compiler step, ${t.slow.away} spent 1 ms or more off the CPU, ${t.slow.none} none of these`
const updatesTraced = threadTimes(marks, engine, 'live', UPDATES)
const idleTraced = threadTimes(marks, engine, 'idle', UPDATES)
console.log(`the same ${updatesTraced.count} updates, from the trace (microsecond clocks): ${traceLine(updatesTraced)}`)
console.log(`the same road with candles the store drops (the floor): ${traceLine(idleTraced)}`)

// Scrolling back to the start of what the chart holds takes the next older stretch from memory.
const back = await page.evaluate(
  () =>
    new Promise((done) => {
      const hook = document.querySelector('.pchart__host').__chart
      const before = hook.window()
      if (before.first === 0) return done(null)
      const tasksBefore = window.__longTasks.length
      const t0 = performance.now()
      hook.chart.timeScale().setVisibleLogicalRange({ from: 0, to: 200 })
      const poll = () => {
        if (hook.window().first < before.first)
          requestAnimationFrame(() => {
            const tasks = window.__longTasks.slice(tasksBefore).map((t) => t.duration)
            done({ ms: performance.now() - t0, added: before.first - hook.window().first, longest: tasks.length ? Math.max(...tasks) : 0 })
          })
        else requestAnimationFrame(poll)
      }
      poll()
    }),
)
if (back) console.log(`scroll-back: ${back.added} older bars taken from memory and drawn in ${back.ms.toFixed(0)} ms; longest task ${back.longest.toFixed(0)} ms`)

// For comparison, the library on its own: the whole history given to the series in one setData
// of plain bars, and its next frame.
const alone = await page.evaluate(
  () =>
    new Promise((done) => {
      const hook = document.querySelector('.pchart__host').__chart
      const { klines } = window.__lastReply
      const bars = klines.map((k) => ({ time: k.start_ts_ms / 1000, open: k.open, high: k.high, low: k.low, close: k.close }))
      const t0 = performance.now()
      hook.series.setData(bars)
      const t1 = performance.now()
      requestAnimationFrame(() => requestAnimationFrame(() => done({ setData: t1 - t0, frame: performance.now() - t1 })))
    }),
)
console.log(`library alone, ${CANDLES} bars: setData ${alone.setData.toFixed(0)} ms, then first drawn frame ${alone.frame.toFixed(0)} ms later`)
await browser.close()
await server.close()

// 1,000 live candles through the live event road, each in a task of its own; candles of
// `symbol`, marked in the trace under `prefix`.
function liveUpdates(symbol, prefix) {
  return page.evaluate(
    async ([updates, bar, symbol, prefix]) => {
      const hook = document.querySelector('.pchart__host').__chart
      const reg = window.__ipcCalls.find((c) => c.cmd === 'plugin:event|listen' && c.args.event === 'live://kline')
      const data = hook.series.data()
      const last = data[data.length - 1]
      const interval = window.__ipcCalls.filter((c) => c.cmd === 'daemon_klines').at(-1).args.interval
      const times = []
      const appends = []
      const tasksBefore = window.__longTasks.length
      // the first marks of a trace are made before the first update rather than inside it
      performance.mark(`${prefix}:ready`)
      performance.mark(`${prefix}:ready`)
      const t0 = performance.now()
      for (let i = 0; i < updates; i++) {
        // alternate between replacing the last bar and starting a new one now and then
        const start = last.time * 1000 + Math.floor(i / 100) * bar
        const close = last.close + Math.sin(i) * 10
        const candle = { start_ts_ms: start, open: last.open, high: Math.max(last.open, close) + 1, low: Math.min(last.open, close) - 1, close, volume: 1, turnover: 1 }
        const fresh = i % 100 === 0 && i > 0
        // the marks carry the thread's clock into the trace
        performance.mark(`${prefix}:${i}:a`)
        const t = performance.now()
        window.__ZORVAN_IPC__.dispatch(reg.args.handler, { event: 'live://kline', id: null, payload: { symbol, interval, candle } })
        // the store's watchers run in the microtask queued by this change, ahead of this one
        await Promise.resolve()
        ;(fresh ? appends : times).push(performance.now() - t)
        performance.mark(`${prefix}:${i}:b`)
        // each update in a task of its own, and a frame drawn every ten
        await new Promise((r) => (i % 10 === 9 ? requestAnimationFrame(() => r()) : setTimeout(r, 0)))
      }
      const total = performance.now() - t0
      performance.clearMarks()
      const longTasks = window.__longTasks.slice(tasksBefore).map((t) => t.duration)
      const firstUpdate = times[0]
      times.sort((a, b) => a - b)
      return {
        firstUpdate,
        over: times.filter((ms) => ms > 2).length,
        appendOver: appends.filter((ms) => ms > 2).length,
        median: times[Math.floor(times.length / 2)],
        p99: times[Math.floor(times.length * 0.99)],
        max: times[times.length - 1],
        total,
        longest: longTasks.length ? Math.max(...longTasks) : 0,
        bars: hook.series.data().length,
        appendMax: appends.length ? Math.max(...appends) : 0,
        appendMedian: appends.sort((a, b) => a - b)[Math.floor(appends.length / 2)] ?? 0,
        appends: appends.length,
      }
    },
    [UPDATES, BAR, symbol, prefix],
  )
}

// Wall and CPU time of each update that replaced the last bar, from its two marks in the trace,
// and what the engine did inside them.
function threadTimes(events, engine, prefix, updates) {
  const at = new Map(events.map((e) => [e.name, e]))
  const slow = { gc: 0, compile: 0, away: 0, none: 0 }
  let compiling = 0
  const wall = []
  const cpu = []
  let first = { wall: 0, cpu: 0 }
  let slowest = { wall: 0, cpu: 0 }
  for (let i = 0; i < updates; i++) {
    if (i % 100 === 0 && i > 0) continue
    const a = at.get(`${prefix}:${i}:a`)
    const b = at.get(`${prefix}:${i}:b`)
    if (!a || !b || a.tts === undefined || b.tts === undefined) continue
    // a mark's `ts` is the page's coarsened clock; the time of the call is kept to the microsecond
    const w = (b.args.data.callTime - a.args.data.callTime) / 1000
    const c = (b.tts - a.tts) / 1000
    wall.push(w)
    cpu.push(c)
    if (i === 0) first = { wall: w, cpu: c }
    const from = a.args.data.callTime
    const to = b.args.data.callTime
    const inside = (kind) => engine.some((g) => g.kind === kind && g.tid === a.tid && g.ts <= to && g.ts + (g.dur ?? 0) >= from)
    const compile = inside('compile')
    if (compile) compiling++
    if (w > 2) {
      const gc = inside('gc')
      const away = w - c >= 1
      if (gc) slow.gc++
      if (compile) slow.compile++
      if (away) slow.away++
      if (!gc && !compile && !away) slow.none++
    }
    if (w > slowest.wall) slowest = { wall: w, cpu: c }
  }
  const figures = (list) => {
    list.sort((x, y) => x - y)
    return {
      median: list[Math.floor(list.length / 2)] ?? 0,
      p99: list[Math.floor(list.length * 0.99)] ?? 0,
      max: list.at(-1) ?? 0,
      over: list.filter((ms) => ms > 2).length,
    }
  }
  return { count: wall.length, first, slowest, slow, compiling, wall: figures(wall), cpu: figures(cpu) }
}

// Self time by function, and time including callees for the functions that take the most.
function printProfile(profile) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]))
  const parent = new Map()
  for (const n of profile.nodes) for (const c of n.children ?? []) parent.set(c, n.id)
  const self = new Map()
  const total = new Map()
  const dt = profile.timeDeltas
  const name = (n) => `${n.callFrame.functionName || '(anonymous)'} ${n.callFrame.url.split('/').pop()}:${n.callFrame.lineNumber + 1}`
  for (let i = 0; i < profile.samples.length; i++) {
    const ms = (dt[i + 1] ?? 0) / 1000
    let node = byId.get(profile.samples[i])
    self.set(name(node), (self.get(name(node)) ?? 0) + ms)
    const seen = new Set()
    for (; node; node = byId.get(parent.get(node.id))) {
      const key = name(node)
      if (seen.has(key)) continue
      seen.add(key)
      total.set(key, (total.get(key) ?? 0) + ms)
    }
  }
  const top = (m, n) => [...m].sort((a, b) => b[1] - a[1]).slice(0, n).map(([k, v]) => `  ${v.toFixed(0).padStart(6)} ms  ${k}`).join('\n')
  console.log('profile, self time:\n' + top(self, 25))
  console.log('profile, time with callees:\n' + top(total, 40))
}
