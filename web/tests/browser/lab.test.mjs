import { test, before, after } from 'node:test'
import assert from 'node:assert/strict'
import { mkdtempSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { build } from 'vite'
import { startServer } from './server.mjs'
import { launchBrowser, screenshot } from './chromium.mjs'

// The lab tab over a scripted account service, built the way the real page is.
const web = resolve(import.meta.dirname, '../..')
let out
let server
let browser

before(async () => {
  out = mkdtempSync(join(tmpdir(), 'zorvan-lab-'))
  await build({ configFile: join(web, 'vite.config.ts'), root: join(web, 'tests/browser/lab-page'), logLevel: 'warn', build: { outDir: out, emptyOutDir: true } })
  server = await startServer(out)
  browser = await launchBrowser()
})
after(async () => {
  await browser?.close()
  await server?.close()
  if (out) rmSync(out, { recursive: true, force: true })
})

async function openLab(query = '', theme = 'dark') {
  const page = await browser.context.newPage()
  await page.setViewportSize({ width: 1280, height: 600 })
  const errors = []
  page.on('pageerror', (e) => errors.push(String(e)))
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()))
  await page.addInitScript((theme) => localStorage.setItem('vokla.theme', theme), theme)
  await page.goto(`${server.url}/?${query}`)
  await page.waitForSelector('.lab__table')
  return { page, errors }
}
const calls = (page, cmd) => page.evaluate((c) => window.__fake.callsOf(c), cmd)

test('own lab rows, list chips and the old-model chip, in both themes', async () => {
  for (const theme of ['dark', 'light']) {
    const { page, errors } = await openLab('', theme)
    await page.waitForSelector('[data-row="3"]')
    assert.equal(await page.locator('.lab__table tbody tr').count(), 3)
    assert.equal(await page.locator('[data-row="2"] .old-chip').count(), 1)
    assert.match(await page.textContent('[data-list="1"]'), /Лучшие\s*1/)
    await screenshot(page, `lab-1280-${theme}-ru`)
    assert.deepEqual(errors, [])
    await page.close()
  }
})

test('a list chip filters, a new list is created, and a name of spaces cannot be sent', async () => {
  const { page, errors } = await openLab()
  await page.click('[data-list="1"]')
  await page.waitForFunction(() => window.__fake.callsOf('lab_list').some((a) => a.list === '1'))
  await page.waitForFunction(() => document.querySelectorAll('.lab__table tbody tr').length === 1)
  await page.click('[data-action="list-new"]')
  await page.fill('[data-field="list-name"]', '   ')
  assert.equal(await page.locator('[data-action="list-save"]').isDisabled(), true)
  await page.fill('[data-field="list-name"]', '  Завтра ')
  await page.click('[data-action="list-save"]')
  await page.waitForSelector('[data-list="2"]')
  assert.deepEqual((await calls(page, 'lab_list_save'))[0], { listId: null, name: 'Завтра', color: 'violet' })
  assert.deepEqual(errors, [])
  await page.close()
})

test('delete asks first; trade resolves the symbol; explore opens the report', async () => {
  const { page, errors } = await openLab()
  await page.click('[data-row="2"] [data-action="drop"]')
  await page.click('.confirm-buttons button:last-child')
  await page.waitForFunction(() => !document.querySelector('[data-row="2"]'))
  assert.deepEqual(await calls(page, 'lab_delete'), [{ favoriteId: 2 }])
  await page.click('[data-row="1"] [data-action="trade"]')
  await page.waitForFunction(() => window.__trade)
  const preset = await page.evaluate(() => window.__trade)
  assert.equal(preset.symbol, 'BTCUSDT')
  assert.equal(preset.interval, '60')
  assert.equal(preset.tp_pct, 1.2)
  await page.click('[data-row="1"] [data-action="explore"]')
  await page.waitForSelector('.report [data-row="liq"]')
  assert.deepEqual(await calls(page, 'lab_report_get'), [{ favoriteId: 1 }])
  assert.match(await page.textContent('[data-role="lab"]'), /Сохранено/)
  assert.deepEqual(errors, [])
  await page.close()
})

test('an empty own lab opens on the library; a new configuration runs 180 days', async () => {
  const { page, errors } = await openLab('empty')
  await page.waitForSelector('[data-row="40"]')
  assert.equal(await page.getAttribute('[data-scope="public"]', 'aria-selected'), 'true')
  await page.click('[data-action="new-setting"]')
  await page.selectOption('[data-field="strategy"]', 'kestravel')
  await page.fill('[data-field="symbol"]', 'spot:btc')
  assert.match(await page.textContent('[data-role="problem"]'), /На споте работает только стратегия Zorvan/)
  await page.selectOption('[data-field="strategy"]', 'zorvan')
  await page.fill('[data-field="symbol"]', 'eth')
  await page.click('[data-action="open"]')
  await page.waitForSelector('.report')
  const start = (await calls(page, 'daemon_report_start'))[0].request
  assert.equal(Math.floor((start.to_ms - start.from_ms) / 86_400_000), 180)
  assert.equal(start.config.symbol, 'ETHUSDT')
  assert.deepEqual(errors, [])
  await page.close()
})
