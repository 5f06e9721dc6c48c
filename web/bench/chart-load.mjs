// The price chart under load in headless chromium: 100,000 candles arriving in one reply, set
// and drawn, then 1,000 live updates of the last bar through the live event road. Prints the
// time from the reply to the first frame drawn with all candles, the longest task of that
// stretch, and the time each live update takes to reach the chart. Run after `npm run build`:
//   node bench/chart-load.mjs [candles] [updates]
import { resolve } from 'node:path'
import { startServer } from '../tests/browser/server.mjs'
import { launchBrowser } from '../tests/browser/chromium.mjs'
import { fakeNativeScript } from '../tests/browser/fakeNative.mjs'
import { TICKERS, emit, terminalReplies } from '../tests/browser/terminalFixture.mjs'

const dist = resolve(import.meta.dirname, '../dist')
const CANDLES = Number(process.argv[2] ?? 100_000)
const UPDATES = Number(process.argv[3] ?? 1000)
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
      const start = Date.UTC(2026, 0, 1)
      let price = 30_000
      const klines = new Array(count)
      for (let i = 0; i < count; i++) {
        const open = price
        price += Math.sin(i / 50) * 20 + ((i * 7919) % 13) - 6
        klines[i] = { start_ts_ms: start + i * bar, open, high: Math.max(open, price) + 8, low: Math.min(open, price) - 8, close: price, volume: 1, turnover: price }
      }
      const reply = JSON.stringify({ ok: { symbol: 'BTCUSDT', interval: '1', klines } })
      // The reply comes in a task of its own, as the native side's does.
      return new Promise((done) =>
        setTimeout(() => {
          window.__replyAt = performance.now()
          done(reply)
        }, 0),
      )
    }
  },
  [CANDLES, BAR],
)
await page.goto(server.url + '/')
await page.waitForSelector('.pchart__host canvas')

const first = await page.evaluate(
  (count) =>
    new Promise((done) => {
      const poll = () => {
        const hook = document.querySelector('.pchart__host')?.__chart
        if (hook && hook.series.data().length === count) {
          // the frame after the data is in is the first one drawn with it
          requestAnimationFrame(() => requestAnimationFrame(() => done({ drawnAt: performance.now(), replyAt: window.__replyAt })))
          return
        }
        requestAnimationFrame(poll)
      }
      poll()
    }),
  CANDLES,
)
const tasks = await page.evaluate(() => window.__longTasks)
const during = tasks.filter((t) => t.start + t.duration >= first.replyAt && t.start <= first.drawnAt)
const longest = during.reduce((m, t) => Math.max(m, t.duration), 0)
console.log(`${CANDLES} candles: reply to first drawn frame ${(first.drawnAt - first.replyAt).toFixed(0)} ms; longest task ${longest.toFixed(0)} ms (long tasks are those of 50 ms or more; 0 means none)`)

for (const [symbol, last, pct] of TICKERS) await emit(page, 'live://ticker', { symbol, last_price: last, price_24h_pcnt: pct })
await emit(page, 'live://status', { connected: true, reason: null })

const live = await page.evaluate(
  async ([updates, bar]) => {
    const hook = document.querySelector('.pchart__host').__chart
    const reg = window.__ipcCalls.find((c) => c.cmd === 'plugin:event|listen' && c.args.event === 'live://kline')
    const data = hook.series.data()
    const last = data[data.length - 1]
    const interval = window.__ipcCalls.filter((c) => c.cmd === 'daemon_klines').at(-1).args.interval
    const times = []
    const appends = []
    const tasksBefore = window.__longTasks.length
    const t0 = performance.now()
    for (let i = 0; i < updates; i++) {
      // alternate between replacing the last bar and starting a new one now and then
      const start = last.time * 1000 + Math.floor(i / 100) * bar
      const close = last.close + Math.sin(i) * 10
      const candle = { start_ts_ms: start, open: last.open, high: Math.max(last.open, close) + 1, low: Math.min(last.open, close) - 1, close, volume: 1, turnover: 1 }
      const fresh = i % 100 === 0 && i > 0
      const t = performance.now()
      window.__ZORVAN_IPC__.dispatch(reg.args.handler, { event: 'live://kline', id: null, payload: { symbol: 'BTCUSDT', interval, candle } })
      // the store's watchers run in the microtask queued by this change, ahead of this one
      await Promise.resolve()
      ;(fresh ? appends : times).push(performance.now() - t)
      // each update in a task of its own, and a frame drawn every ten
      await new Promise((r) => (i % 10 === 9 ? requestAnimationFrame(() => r()) : setTimeout(r, 0)))
    }
    const total = performance.now() - t0
    const longTasks = window.__longTasks.slice(tasksBefore).map((t) => t.duration)
    times.sort((a, b) => a - b)
    return {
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
  [UPDATES, BAR],
)
console.log(
  `${UPDATES} live updates: ${UPDATES - live.appends} replacing the last bar: median ${live.median.toFixed(3)} ms, p99 ${live.p99.toFixed(3)} ms, max ${live.max.toFixed(3)} ms; ` +
    `${live.appends} starting a new bar: median ${live.appendMedian.toFixed(1)} ms, max ${live.appendMax.toFixed(1)} ms; ` +
    `longest task ${live.longest.toFixed(0)} ms; ${live.bars} bars at the end`,
)
await browser.close()
await server.close()
