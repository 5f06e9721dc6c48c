// Time from navigation to the first frame of the built page in headless chromium, and the
// sizes of the built script and style sheet (raw and brotli). Run after `npm run build`:
//   node bench/first-frame.mjs [runs]
import { readdirSync, readFileSync } from 'node:fs'
import { resolve, join } from 'node:path'
import { brotliCompressSync, constants } from 'node:zlib'
import { startServer } from '../tests/browser/server.mjs'
import { launchBrowser } from '../tests/browser/chromium.mjs'
import { fakeNativeScript } from '../tests/browser/fakeNative.mjs'

const dist = resolve(import.meta.dirname, '../dist')
const runs = Number(process.argv[2] ?? 7)

for (const name of ['index.html', ...readdirSync(join(dist, 'assets')).map((f) => `assets/${f}`)]) {
  const bytes = readFileSync(join(dist, name))
  const br = brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } })
  console.log(`${name}: ${bytes.length} bytes raw, ${br.length} bytes brotli`)
}

const server = await startServer(dist)
const browser = await launchBrowser()
const samples = []
for (let i = 0; i < runs; i++) {
  const page = await browser.context.newPage()
  await page.addInitScript(fakeNativeScript({ session_status: 'hold' }))
  await page.goto(server.url + '/')
  await page.waitForSelector('.app-loading')
  const paint = await page.evaluate(() =>
    Object.fromEntries(performance.getEntriesByType('paint').map((e) => [e.name, e.startTime])),
  )
  samples.push(paint['first-contentful-paint'])
  await page.close()
}
await browser.close()
await server.close()
samples.sort((a, b) => a - b)
const median = samples[Math.floor(samples.length / 2)]
console.log(`first contentful paint over ${runs} loads: median ${median.toFixed(0)} ms, min ${samples[0].toFixed(0)} ms, max ${samples.at(-1).toFixed(0)} ms`)
