import { test, after } from 'node:test'
import assert from 'node:assert/strict'
import { browserSession, painted } from './chromium.mjs'
import { scriptedNativeScript, callsOf } from './scriptedNative.mjs'
import { sweepReplies } from './sweepFixture.mjs'

// Numeric fields typed at a person's pace while the reply to the previous key (a combination
// count, a grid preview) arrives between two keys: the text typed stays the text.
const session = browserSession()

const INSTRUMENT = { qty_step: 0.001, min_order_qty: 0.001, price_tick: 0.1, min_notional: 5, max_leverage: 100, last_price: 67000 }
const PREVIEW = {
  base_cost: 40,
  base_qty: 0.002,
  base_placeable: true,
  levels: [{ drawdown_pct: 1, cost: 40, price: 66000, qty: 0.001, placeable: true }],
  total: 80,
  reserve: 0.4,
  effective: 80,
}

async function openTerminal(storage = {}) {
  const page = await session.browser.context.newPage()
  await page.setViewportSize({ width: 1280, height: 860 })
  const errors = []
  page.on('pageerror', (e) => errors.push(String(e)))
  await page.addInitScript(
    scriptedNativeScript(sweepReplies({ daemon_instrument: { ok: INSTRUMENT }, grid_preview: { ok: PREVIEW } })),
  )
  await page.addInitScript((storage) => {
    localStorage.setItem('vokla.locale', 'ru')
    localStorage.setItem('zorvan.layout.chart_split.desktop', '0.3')
    for (const k of ['zorvan.sweep.form', 'zorvan.sweep.tier', 'zorvan.sweep.kestravel.form']) localStorage.removeItem(k)
    for (const [k, v] of Object.entries(storage)) localStorage.setItem(k, v)
  }, storage)
  await page.goto(session.server.url + '/')
  await page.waitForSelector('[data-screen="terminal"]')
  return { page, errors }
}


/**
 * Types `text` into the field one key at a time, 200 ms apart. Replies to `cmd` are held and
 * let go just after the next key, so the reply to each key reaches the page after the user has
 * already typed the next one.
 */
async function typeSlowly(page, selector, text, cmd) {
  await page.evaluate((cmd) => window.__native.set(cmd, { ...window.__heldReply, hold: true }), cmd)
  const field = page.locator(selector)
  await field.click()
  await field.press('ControlOrMeta+a')
  for (const key of text) {
    const earlier = await page.evaluate((cmd) => window.__native.heldCount(cmd), cmd)
    await field.press(key)
    await page.evaluate(([cmd, n]) => window.__native.releaseOldest(cmd, n), [cmd, earlier])
    await painted(page)
    await page.waitForTimeout(200)
  }
  await page.evaluate((cmd) => window.__native.release(cmd), cmd)
  await painted(page)
  return field.inputValue()
}

async function holdWith(page, reply) {
  await page.evaluate((reply) => (window.__heldReply = reply), reply)
}

async function openSweepForm(page) {
  await page.click('[data-tab-id="sweep"]')
  await page.click('[data-action=sweep-new]')
  await page.click('[data-strategy=zorvan]')
  await page.waitForSelector('[data-role=sweep-form]')
  await page.waitForFunction(() => window.__ipcCalls.some((c) => c.cmd === 'sweep_combinations'))
  await holdWith(page, { ok: { total: 1000, kept: 900, dropped: 100 } })
}

test('the sweep form keeps the typed text of its range cells and its gap while counts arrive', async () => {
  const { page, errors } = await openTerminal({ 'zorvan.sweep.tier': 'pro' })
  await openSweepForm(page)
  const cases = [
    { selector: '[data-axis=tp_pct] input >> nth=0', text: '2.5', read: (axes) => axes.tp_pct.min },
    { selector: '[data-axis=tp_pct] input >> nth=1', text: '3.05', read: (axes) => axes.tp_pct.max },
    { selector: '[data-axis=tp_pct] input >> nth=2', text: '0.05', read: (axes) => axes.tp_pct.step },
    { selector: '[data-axis=coverage_pct] input >> nth=0', text: '20.0', read: (axes) => axes.coverage_pct.min, value: 20 },
    { selector: '.card input >> nth=0', text: '10.5', read: (axes) => axes.entry.sma.period.min },
  ]
  for (const { selector, text, read, value } of cases) {
    assert.equal(await typeSlowly(page, selector, text, 'sweep_combinations'), text, selector)
    await page.waitForFunction((v) => window.__ipcCalls.filter((c) => c.cmd === 'sweep_combinations').length > v, 0)
    await page.waitForTimeout(300)
    assert.equal(read((await callsOf(page, 'sweep_combinations')).at(-1).axes), value ?? Number(text), selector)
  }
  assert.equal(await typeSlowly(page, '[data-role=gap]', '0.05', 'sweep_combinations'), '0.05')
  await page.waitForTimeout(300)
  assert.equal((await callsOf(page, 'sweep_combinations')).at(-1).minGapPct, 0.05)
  // A value changed by other means still reaches the field.
  await page.click('[data-action=reset]')
  await page.waitForFunction(() => document.querySelector('[data-axis=tp_pct] input').value === '0.5')
  assert.equal(await page.inputValue('[data-role=gap]'), '0.001')
  assert.deepEqual(errors, [])
  await page.close()
})

test('the start dialog keeps the typed text while grid previews arrive', async () => {
  const { page, errors } = await openTerminal()
  await page.waitForSelector('[data-action="start"]')
  await page.click('[data-action="start"]')
  await page.waitForSelector('.sd')
  await page.fill('[data-field="margin"]', '50')
  await page.waitForFunction(() => window.__ipcCalls.some((c) => c.cmd === 'grid_preview'))
  await holdWith(page, { ok: PREVIEW })
  for (const [field, text, arg] of [
    ['coverage_pct', '20.5', 'coveragePct'],
    ['multiplier_pct', '10.0', 'multiplierPct'],
    ['margin', '1.05', 'margin'],
  ]) {
    assert.equal(await typeSlowly(page, `[data-field="${field}"]`, text, 'grid_preview'), text, field)
    await page.waitForTimeout(300)
    const last = (await callsOf(page, 'grid_preview')).at(-1)
    assert.equal(last[arg], Number(text), field)
  }
  assert.deepEqual(errors, [])
  await page.close()
})
