// A burst of live candles and tickers through the page's real listeners into the stores, in
// headless chromium against the built page: events handled per second and the longest main-
// thread task while the burst and the rendering after it run. Run after `npm run build`:
//   node bench/event-burst.mjs [events]
import { resolve } from 'node:path'
import { startServer } from '../tests/browser/server.mjs'
import { launchBrowser } from '../tests/browser/chromium.mjs'
import { fakeNativeScript } from '../tests/browser/fakeNative.mjs'
import { terminalReplies } from '../tests/browser/terminalFixture.mjs'

const dist = resolve(import.meta.dirname, '../dist')
const total = Number(process.argv[2] ?? 10_000)

const server = await startServer(dist)
const browser = await launchBrowser()
const page = await browser.context.newPage()
await page.addInitScript(fakeNativeScript(terminalReplies()))
await page.goto(server.url + '/')
await page.waitForSelector('[data-screen="terminal"]')
await page.waitForFunction(() => window.__ipcCalls.some((c) => c.cmd === 'live_watch_chart'))
// let the start-up work (first page, first render) finish before the burst
await page.waitForTimeout(1000)

const result = await page.evaluate(async (total) => {
  const handlers = {}
  for (const c of window.__ipcCalls) if (c.cmd === 'plugin:event|listen') handlers[c.args.event] = c.args.handler
  const tasks = []
  const observer = new PerformanceObserver((list) => tasks.push(...list.getEntries().map((e) => e.duration)))
  observer.observe({ type: 'longtask', buffered: false })
  const symbols = ['BTCUSDT', 'ETHUSDT', 'SOLUSDT', 'spot:ETHUSDT', 'XRPUSDT', 'DOGEUSDT']
  const start = 1_765_789_200_000
  const events = []
  for (let i = 0; i < total; i++) {
    if (i % 2 === 0) {
      const bar = Math.floor(i / 40)
      const price = 67_000 + (i % 97)
      events.push(['live://kline', { symbol: 'BTCUSDT', interval: '5', confirm: false, candle: { start_ts_ms: start + bar * 300_000, open: price, high: price + 5, low: price - 5, close: price, volume: 1, turnover: price } }])
    } else {
      events.push(['live://ticker', { symbol: symbols[i % symbols.length], last_price: 100 + (i % 50), price_24h_pcnt: (i % 21) / 1000 - 0.01 }])
    }
  }
  const dispatch = window.__ZORVAN_IPC__.dispatch
  // the shell delivers each event as its own evaluation; deliver them in slices of 100 per task
  // (a message-channel turn, not a timer, so that no timer clamping is measured)
  const channel = new MessageChannel()
  const nextTask = () => new Promise((r) => {
    channel.port1.onmessage = () => r()
    channel.port2.postMessage(0)
  })
  const t0 = performance.now()
  for (let i = 0; i < events.length; i += 100) {
    for (const [event, payload] of events.slice(i, i + 100)) dispatch(handlers[event], { event, id: null, payload })
    await nextTask()
  }
  const handled = performance.now() - t0
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))
  const settled = performance.now() - t0
  await new Promise((r) => setTimeout(r, 100))
  observer.disconnect()
  return { handled, settled, longest: tasks.length ? Math.max(...tasks) : 0, longTasks: tasks.length }
}, total)

console.log(`${total} live events (half kline, half ticker):`)
console.log(`  handled in ${result.handled.toFixed(1)} ms: ${Math.round(total / (result.handled / 1000))} events/s`)
console.log(`  rendered after ${result.settled.toFixed(1)} ms`)
console.log(`  longest main-thread task: ${result.longest.toFixed(0)} ms (${result.longTasks} tasks over 50 ms)`)
await browser.close()
await server.close()
