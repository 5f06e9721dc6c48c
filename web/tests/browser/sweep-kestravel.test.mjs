import { test } from 'node:test'
import assert from 'node:assert/strict'
import { browserSession, screenshot } from './chromium.mjs'
import { scriptedNativeScript, callsOf } from './scriptedNative.mjs'
import { NOW } from './terminalFixture.mjs'
import { JOBS, job, sweepReplies } from './sweepFixture.mjs'

// The second strategy's sweep form and its results dialog in the built page.
const DAY = 86_400_000
const session = browserSession()

const KJOB = job(
  11,
  { kind: 'sweep_kestravel', rows: 820, best_return_pct: 31.2 },
  { symbol: 'SOLUSDT', interval: '60', margin: 100, leverage: 3, oos_pct: 20, row_rules: 0, axes: {} },
)
const SETS = [[], [{ price_pct: 1.5, size_pct: 50 }], [{ price_pct: 1, size_pct: 30 }, { price_pct: 2.5, size_pct: 70 }]]
function krow(i, extra = {}) {
  return {
    sma_period: 100 + (i % 20) * 100,
    line_type: i % 2 ? 'hma' : 'sma',
    band_pct: Number((0.3 + (i % 13) * 0.1).toFixed(1)),
    stop_pct: 10,
    sides: ['both', 'long_only', 'short_only'][i % 3],
    candle_type: i % 4 ? 'heikin_ashi' : 'japanese',
    target_set: i % 3,
    first_entry: 'flip_only',
    net_profit: 30 - i,
    total_return_pct: 31.2 - i * 1.7,
    closed_trades: 20 + i,
    win_rate_pct: 61 - i,
    profit_factor: 1.9 - i * 0.05,
    max_drawdown_pct: 8 + i * 0.3,
    oos_return_pct: i % 5 === 0 ? null : 2 - i * 0.4,
    oos_liquidated: false,
    liquidated: i === 4,
    liq_ts_ms: i === 4 ? NOW - 40 * DAY : null,
    min_liq_dist_pct: 28.4,
    margin_skips: i % 6 === 0 ? 1 : 0,
    lot_skips: i % 7 === 0 ? 2 : 0,
    targets_cut: null,
    ...extra,
  }
}
const KPAGE = { rows: Array.from({ length: 12 }, (_, i) => krow(i)), filtered: 12, total: 820, target_sets: SETS }

async function open({ lang = 'ru', theme = 'dark', replies = {}, width = 1280, stored = null } = {}) {
  const page = await session.browser.context.newPage()
  await page.setViewportSize({ width, height: 860 })
  const errors = []
  page.on('pageerror', (e) => errors.push(String(e)))
  await page.addInitScript(scriptedNativeScript(sweepReplies({ daemon_jobs: { ok: { jobs: [KJOB, ...JOBS], has_more: false } }, ...replies })))
  await page.addInitScript(
    ([lang, theme, stored]) => {
      localStorage.setItem('vokla.theme', theme)
      localStorage.setItem('vokla.locale', lang)
      localStorage.setItem('zorvan.layout.chart_split.desktop', '0.3')
      for (const k of ['zorvan.sweep.kestravel.form', 'zorvan.sweep.tier']) localStorage.removeItem(k)
      if (stored !== null) localStorage.setItem('zorvan.sweep.kestravel.form', stored)
    },
    [lang, theme, stored],
  )
  await page.goto(session.server.url + '/')
  await page.waitForSelector('[data-screen="terminal"]')
  await page.click('[data-tab-id="sweep"]')
  return { page, errors }
}

const text = (page, sel) => page.textContent(sel).then((s) => s.replace(/\s+/g, ' ').trim())

test('second-strategy form: an ill-typed stored record still opens the form', async () => {
  for (const stored of ['{"axes":{"sides":null}}', '{"axes":{"sides":"both"}}', '{"plans":[{"rest":true,"targets":5}]}', '{"plans":[5]}']) {
    const { page, errors } = await open({ stored })
    await page.click('[data-action=sweep-new]')
    await page.click('[data-strategy=kestravel]')
    await page.waitForSelector('[data-role=kestravel-form] [data-role=summary]')
    assert.match(await text(page, '[data-role=summary]'), /\d/, stored)
    assert.equal(await page.locator('[data-role=kestravel-form] [data-action=launch]').count(), 1, stored)
    assert.deepEqual(errors, [], stored)
    await page.close()
  }
})

test('second-strategy form: defaults, plans, the fee reserve note and the start', async () => {
  const { page, errors } = await open({ replies: { daemon_sweep_kestravel: { ok: { id: 12 } } } })
  await page.click('[data-action=sweep-new]')
  await page.click('[data-strategy=kestravel]')
  await page.waitForSelector('[data-role=kestravel-form]')
  assert.match(await text(page, '[data-role=summary]'), /10\s660/)
  assert.deepEqual(
    await page.$$eval('[data-role=plan-label]', (els) => els.map((e) => e.textContent.trim())),
    ['План 1: без целей', 'План 2: 0.5–20% на 50–50%'],
  )
  assert.equal(await page.$('[data-role=reserve-note]'), null)
  await screenshot(page, 'sweep-kestravel-form-1280-ru')

  await page.fill('[data-role=deposit]', '')
  assert.match(await text(page, '[data-role=reserve-note]'), /не меньше 100,16 USDT/)
  await page.fill('[data-role=deposit]', '1000')

  await page.click('[data-line=hma]')
  assert.match(await text(page, '[data-role=summary]'), /21\s320/)
  await page.click('[data-side=both]')
  assert.equal(await text(page, '[data-role=warning]'), 'Отметьте хотя бы одну сторону.')
  assert.equal(await page.isDisabled('[data-action=launch]'), true)
  await page.click('[data-side=both]')

  await page.click('[data-action=launch]')
  await page.waitForSelector('[data-role=kestravel-form]', { state: 'detached' })
  const [sent] = await callsOf(page, 'daemon_sweep_kestravel')
  const axes = sent.request.axes
  assert.equal(axes.target_sets.length, 41)
  assert.deepEqual(axes.target_sets[0], [])
  assert.deepEqual(axes.target_sets[40], [{ price_pct: 20, size_pct: 50 }])
  assert.deepEqual(axes.line_types, ['sma', 'hma'])
  assert.equal(sent.request.oos_pct, 10)
  assert.deepEqual(errors, [])
  await page.close()
})

test('second-strategy results: columns, sort, filters, notices and the lab', async () => {
  const { page, errors } = await open({
    replies: {
      daemon_kestravel_rows: { ok: KPAGE },
      lab_save: { ok: { favorite_id: 77, report_id: null } },
      lab_delete: { ok: null },
    },
  })
  await page.click('.job[data-job="11"] [data-action=results]')
  await page.waitForSelector('[data-role=kestravel-results] [data-role=row]:nth-child(12)')
  const [first] = await callsOf(page, 'daemon_kestravel_rows')
  assert.deepEqual(first, { id: 11, query: { sort: 'profit', desc: true, offset: 0, limit: 50, only_profitable: false, only_passed: false, min_trades: 0 } })
  assert.match(await text(page, '[data-role=kestravel-results] [data-role=count]'), /12 из 820/)
  assert.deepEqual(
    await page.$$eval('[data-role=notice]', (els) => els.map((e) => e.textContent.trim().slice(0, 30))),
    ['Проверка этого подбора посчита', 'Подбор посчитан без учёта ликв'],
  )
  const cell = (r, c) => text(page, `[data-role=row]:nth-child(${r}) [data-cell=${c}]`)
  assert.equal(await cell(2, 'targets'), '+1.5/50%')
  assert.equal(await cell(3, 'targets'), '+1/30% +2.5/70%')
  assert.equal(await cell(1, 'targets'), 'нет')
  assert.match(await cell(5, 'liq'), /^ликв\. \d\d\.\d\d\.\d\d$/)
  assert.equal(await cell(8, 'lot'), '2 / 0')
  await screenshot(page, 'sweep-kestravel-results-1280-ru')

  await page.click('[data-role=kestravel-results] th[data-col=trades]')
  await page.click('[data-role=kestravel-results] th[data-col=trades]')
  await page.click('[data-role=kestravel-results] th[data-col=sma]')
  await page.check('[data-role=only-profit]')
  await page.fill('[data-role=min-trades]', '-5')
  await page.waitForFunction(() => window.__ipcCalls.filter((c) => c.cmd === 'daemon_kestravel_rows').length >= 5)
  const queries = (await callsOf(page, 'daemon_kestravel_rows')).map((c) => c.query)
  assert.deepEqual(queries.slice(1, 3).map((q) => [q.sort, q.desc]), [['trades', true], ['trades', false]], 'a second click flips; an unsortable column sends nothing')
  assert.equal(queries.length, 5)
  assert.deepEqual([queries[3].only_profitable, queries[4].min_trades], [true, 0])

  await page.click('[data-role=row]:nth-child(3) [data-action=lab]')
  await page.waitForSelector('[data-role=row]:nth-child(3) .lab.saved')
  const [{ combo }] = await callsOf(page, 'lab_save')
  assert.equal(combo.strategy_id, 'kestravel')
  assert.equal(combo.timeframe, '60m')
  assert.deepEqual(combo.params.ks_targets, SETS[2])
  await page.click('[data-role=row]:nth-child(3) [data-action=lab]')
  await page.waitForSelector('[data-role=row]:nth-child(3) .lab:not(.saved)')
  assert.deepEqual(await callsOf(page, 'lab_delete'), [{ favoriteId: 77 }])
  assert.deepEqual(errors, [])
  await page.close()
})

test('a fractional minimum of trades shows the refusal and empties the table', async () => {
  const { page } = await open({
    lang: 'en',
    replies: { daemon_kestravel_rows: [{ ok: KPAGE }, { err: { code: 'bad_request', message: 'min_trades must be a whole number' } }] },
  })
  await page.click('.job[data-job="11"] [data-action=results]')
  await page.waitForSelector('[data-role=row]')
  await page.fill('[data-role=min-trades]', '2.5')
  await page.waitForSelector('[data-role=kestravel-results] [data-role=error]')
  assert.equal((await callsOf(page, 'daemon_kestravel_rows'))[1].query.min_trades, 2.5)
  assert.equal(await text(page, '[data-role=kestravel-results] [data-role=empty]'), 'Not a single row matches these filters.')
  await screenshot(page, 'sweep-kestravel-results-refused-1280-en')
  await page.close()
})

test('second-strategy results load the next page at the tail and then say all are shown', async () => {
  const rows = (from, n) => Array.from({ length: n }, (_, i) => krow(from + i))
  const { page, errors } = await open({
    replies: {
      daemon_kestravel_rows: [
        { ok: { rows: rows(0, 50), filtered: 60, total: 820, target_sets: SETS } },
        { ok: { rows: rows(50, 10), filtered: 60, total: 820, target_sets: SETS } },
      ],
    },
  })
  await page.click('.job[data-job="11"] [data-action=results]')
  await page.waitForSelector('[data-role=kestravel-results] [data-role=row]:nth-child(50)')
  await page.$eval('.kres__area', (el) => (el.scrollTop = el.scrollHeight))
  await page.waitForSelector('[data-role=kestravel-results] [data-role=row]:nth-child(60)')
  assert.deepEqual((await callsOf(page, 'daemon_kestravel_rows')).map((c) => c.query.offset), [0, 50])
  assert.match(await text(page, '[data-role=kestravel-results] [data-role=tail]'), /60/)
  assert.deepEqual(errors, [])
  await page.close()
})

test('second-strategy form and results in English and the light theme', async () => {
  const { page, errors } = await open({ lang: 'en', theme: 'light', replies: { daemon_kestravel_rows: { ok: KPAGE } } })
  await page.click('[data-action=sweep-new]')
  await page.click('[data-strategy=kestravel]')
  await page.waitForSelector('[data-role=kestravel-form]')
  assert.deepEqual(
    await page.$$eval('[data-role=plan-label]', (els) => els.map((e) => e.textContent.trim())),
    ['Plan 1: no targets', 'Plan 2: 0.5–20% for 50–50%'],
  )
  await screenshot(page, 'sweep-kestravel-form-1280-light-en')
  assert.deepEqual(errors, [])
  await page.close()

  const results = await open({ lang: 'en', theme: 'light', replies: { daemon_kestravel_rows: { ok: KPAGE } } })
  await results.page.click('.job[data-job="11"] [data-action=results]')
  await results.page.waitForSelector('[data-role=kestravel-results] [data-role=row]:nth-child(12)')
  await screenshot(results.page, 'sweep-kestravel-results-1280-light-en')
  assert.deepEqual(results.errors, [])
  await results.page.close()
})
