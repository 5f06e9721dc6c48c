import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { resolve } from 'node:path'
import { startServer } from './server.mjs'
import { launchBrowser, screenshot } from './chromium.mjs'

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

test('the page shell, its assets and the policy header', async () => {
  const root = await fetch(server.url + '/')
  const page = await fetch(server.url + '/index.html')
  const fallback = await fetch(server.url + '/settings')
  const html = await root.text()
  assert.equal(await page.text(), html)
  assert.equal(await fallback.text(), html)
  for (const res of [root, page, fallback]) {
    assert.equal(res.headers.get('content-type'), 'text/html')
    assert.match(res.headers.get('content-security-policy'), /script-src 'self' 'sha256-[A-Za-z0-9+/]{43}='/)
  }
  const script = html.match(/<script type="module" crossorigin src="(\/assets\/index-[\w-]{8}\.js)"><\/script>/)
  const style = html.match(/<link rel="stylesheet" crossorigin href="(\/assets\/index-[\w-]{8}\.css)">/)
  assert.ok(script, 'one module script')
  assert.ok(style, 'one style sheet')
  assert.equal(html.match(/<script/g).length, 1, 'no inline script')
  assert.match(html, /<html lang="ru">/)
  assert.match(html, /<title>VOKLA Zorvan<\/title>/)
  assert.match(html, /<body>\s*<div id="app"><\/div>\s*<\/body>/)
  const js = await fetch(server.url + script[1])
  assert.equal(js.headers.get('content-type'), 'text/javascript')
  assert.equal(js.headers.get('content-security-policy'), null)
  const css = await fetch(server.url + style[1])
  assert.equal(css.headers.get('content-type'), 'text/css')
})

test('the application mounts under the policy', async () => {
  const page = await browser.context.newPage()
  const violations = []
  page.on('console', (msg) => {
    if (/Content Security Policy|Refused/.test(msg.text())) violations.push(msg.text())
  })
  await page.goto(server.url + '/')
  await page.waitForSelector('#app > *')
  assert.equal(await page.title(), 'VOKLA Zorvan')
  assert.deepEqual(violations, [])
  await screenshot(page, 'page-start')
  await page.close()
})
