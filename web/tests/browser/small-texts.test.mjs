import { test } from 'node:test'
import assert from 'node:assert/strict'
import { browserSession, screenshot } from './chromium.mjs'
import { scriptedNativeScript, openScripted } from './scriptedNative.mjs'
import { fakeNativeScript } from './fakeNative.mjs'
import { terminalReplies } from './terminalFixture.mjs'
import { sweepReplies } from './sweepFixture.mjs'

// Count texts in their plural forms, and short texts that must not break inside themselves.
const session = browserSession()

async function page0({ width = 1280, height = 820, lang = 'ru', theme = 'dark', native }) {
  const page = await session.browser.context.newPage()
  await page.setViewportSize({ width, height })
  const errors = []
  page.on('pageerror', (e) => errors.push(String(e)))
  await page.addInitScript(native)
  await page.addInitScript(
    ([theme, lang]) => {
      localStorage.setItem('vokla.theme', theme)
      localStorage.setItem('vokla.locale', lang)
      localStorage.setItem('zorvan.layout.chart_split.desktop', '0.3')
      for (const k of ['zorvan.sweep.form', 'zorvan.sweep.tier']) localStorage.removeItem(k)
    },
    [theme, lang],
  )
  await page.goto(session.server.url + '/')
  return { page, errors }
}

// How many lines each given piece of an element's text takes.
const linesOf = (page, selector, pieces) =>
  page.$eval(
    selector,
    (el, pieces) => {
      const nodes = []
      const walker = document.createTreeWalker(el, NodeFilter.SHOW_TEXT)
      let text = ''
      while (walker.nextNode()) {
        nodes.push({ node: walker.currentNode, at: text.length })
        text += walker.currentNode.data
      }
      const point = (offset) => {
        const n = nodes.findLast((x) => x.at <= offset) ?? nodes[0]
        return [n.node, Math.min(offset - n.at, n.node.data.length)]
      }
      return pieces.map((piece) => {
        const start = text.indexOf(piece)
        if (start < 0) return -1
        const range = document.createRange()
        range.setStart(...point(start))
        range.setEnd(...point(start + piece.length))
        return new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top))).size
      })
    },
    pieces,
  )

test('the sweep form counts its combinations in the plural form of the count', async () => {
  for (const [kept, ru, en] of [
    [1, '1 комбинация', '1 combination'],
    [21, '21 комбинация', '21 combinations'],
    [22, '22 комбинации', '22 combinations'],
    [25, '25 комбинаций', '25 combinations'],
  ]) {
    for (const lang of ['ru', 'en']) {
      const native = scriptedNativeScript(sweepReplies({ sweep_combinations: { ok: { total: kept, kept, dropped: 0 } } }))
      const { page, errors } = await page0({ lang, native })
      await page.waitForSelector('[data-screen="terminal"]')
      await page.click('[data-tab-id="sweep"]')
      await page.click('[data-action=sweep-new]')
      await page.click('[data-strategy=zorvan]')
      const want = lang === 'ru' ? ru : en
      await page.waitForFunction((want) => document.querySelector('[data-role=summary]')?.textContent.replace(/\s+/g, ' ').trim().startsWith(want + ' '), want)
      if (kept === 1) await screenshot(page, `sweep-count-one-${lang}`)
      assert.deepEqual(errors, [])
      await page.close()
    }
  }
})

test('a connection row breaks between its parts, never inside one', async () => {
  for (const lang of ['ru', 'en']) {
    const { page, errors } = await page0({ width: 720, height: 560, lang, native: fakeNativeScript(terminalReplies({})) })
    await page.waitForSelector('[data-screen="terminal"]')
    await page.click('.achip__btn')
    await page.waitForSelector('.achip__pop')
    // A narrow popover, as a long name or amount makes it, so that the line has to wrap.
    await page.addStyleTag({ content: '.achip__pop { width: 330px !important; }' })
    const rows = await page.$$eval('.achip__row[role=menuitemradio] .achip__status', (els) => els.map((e) => e.textContent.replace(/\s+/g, ' ').trim()))
    assert.ok(rows.length >= 2)
    for (let i = 0; i < rows.length; i++) {
      const parts = rows[i].split(' · ')
      const lines = await linesOf(page, `.achip__row[role=menuitemradio]:nth-of-type(${i + 1}) .achip__status`, parts)
      assert.ok(lines.every((n) => n === 1), `${rows[i]}: ${lines}`)
    }
    await screenshot(page, `account-popover-narrow-${lang}`)
    assert.deepEqual(errors, [])
    await page.close()
  }
})

test('a select keeps room for its chevron: the start dialog filter timeframe', async () => {
  const { page, problems } = await openScripted(session.browser, session.server.url, terminalReplies({ daemon_instrument: { ok: { qty_step: 0.001, min_order_qty: 0.001, price_tick: 0.1, min_notional: 5, max_leverage: 100, last_price: 67000 } } }), { viewport: { width: 720, height: 560 } })
  await page.waitForSelector('[data-action="start"]')
  await page.click('[data-action="start"]')
  await page.waitForSelector('.sd')
  await page.click('.sd [data-add=rsi]')
  await page.waitForSelector('.sd .fed__tf select')
  const fits = await page.$$eval('select', (els) =>
    els
      .filter((s) => s.getClientRects().length > 0)
      .map((s) => {
        const cs = getComputedStyle(s)
        const ctx = document.createElement('canvas').getContext('2d')
        ctx.font = `${cs.fontWeight} ${cs.fontSize} ${cs.fontFamily}`
        const text = s.selectedOptions[0]?.textContent ?? ''
        const room = s.clientWidth - parseFloat(cs.paddingLeft) - parseFloat(cs.paddingRight)
        return { text, right: parseFloat(cs.paddingRight), fits: ctx.measureText(text).width <= room + 0.5 }
      }),
  )
  assert.ok(fits.some((f) => f.text === '5м — как у монеты'), JSON.stringify(fits))
  for (const f of fits) assert.ok(f.right >= 28, `the chevron has its room beside "${f.text}": ${f.right}px`)
  assert.ok(fits.filter((f) => f.text === '5м — как у монеты').every((f) => f.fits), 'the whole option shows')
  await page.locator('.sd .fed__tf').first().scrollIntoViewIfNeeded()
  await screenshot(page, 'start-filter-timeframe-select')
  assert.deepEqual(problems, [])
  await page.close()
})

test('the sign-in error never breaks inside the user code', async () => {
  const code = 'WDJB-MJHT'
  const { page } = await openScripted(
    session.browser,
    session.server.url,
    {
      app_platform: { ok: 'linux' },
      session_status: { ok: { logged_in: false, vps_connected: false, vps_host: null, locale: null } },
      login_start: { ok: { device_code: 'h', user_code: code, verification_uri: 'https://account.vokla.invalid/device', verification_uri_complete: `https://account.vokla.invalid/device?user_code=${code}`, interval: 1, expires_in: 600 } },
      login_poll: { hold: true },
      'plugin:opener|open_url': { err: 'no default browser' },
    },
    { viewport: { width: 360, height: 720 } },
  )
  await page.click('.login button.primary')
  await page.waitForSelector('.login__code')
  await page.click('.login button.primary')
  await page.waitForSelector('.login__error')
  assert.match(await page.textContent('.login__error'), new RegExp(`user_code=${code}`))
  // Every width from a phone's to the card's widest, two pixels apart: wherever the line ends,
  // the code is never split.
  const split = []
  for (let width = 320; width <= 560; width += 2) {
    await page.setViewportSize({ width, height: 720 })
    const [error] = await linesOf(page, '.login__error', [code])
    const [big] = await linesOf(page, '.login__code', [code])
    if (error !== 1 || big !== 1) split.push(width)
  }
  assert.deepEqual(split, [])
  await page.setViewportSize({ width: 360, height: 720 })
  await screenshot(page, 'signin-error-narrow')
  await page.close()
})
