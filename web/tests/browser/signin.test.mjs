import { test } from 'node:test'
import assert from 'node:assert/strict'
import { browserSession, screenshot } from './chromium.mjs'
import { LANGS, THEMES, VIEWPORTS, callsOf, openScripted } from './scriptedNative.mjs'
import { strayFaces } from './faces.mjs'

const session = browserSession()

const SIGNED_OUT = { ok: { logged_in: false, vps_connected: false, vps_host: null, locale: null } }
const SIGNED_IN = { ok: { logged_in: true, vps_connected: false, vps_host: null, locale: null } }
const CODE = (complete = 'https://account.vokla.invalid/device?code=QWER-7788') => ({
  ok: {
    device_code: 'handle-never-shown',
    user_code: 'QWER-7788',
    verification_uri: 'https://account.vokla.invalid/device',
    verification_uri_complete: complete,
    interval: 1,
    expires_in: 600,
  },
})
const open = (script, opts) => openScripted(session.browser, session.server.url, { app_platform: { ok: 'windows' }, ...script }, opts)

test('sign-in: code card, polling until approval, then the setup screen', async () => {
  const { page, problems } = await open({
    session_status: [SIGNED_OUT, SIGNED_IN],
    // Held until the test has seen the button while the start is being answered.
    login_start: { ...CODE(), hold: true },
    login_poll: [{ ok: { outcome: 'pending' } }, { ok: { outcome: 'slow_down' } }, { ok: { outcome: 'approved' } }],
  })
  await page.click('.login button.primary')
  // Disabled and relabelled at once, read in one look at the page.
  await page.waitForFunction(() => {
    const button = document.querySelector('.login button.primary')
    return button?.disabled && button.textContent.trim() === 'Подключение…'
  })
  await page.evaluate(() => window.__native.release('login_start'))
  await page.waitForSelector('.login__code')
  assert.equal(await page.textContent('.login__code'), 'QWER-7788')
  assert.ok(!(await page.content()).includes('handle-never-shown'))
  // the code is picked up as a whole by one click
  assert.equal(await page.$eval('.login__code', (el) => getComputedStyle(el).userSelect), 'all')
  await page.waitForSelector('[data-screen="setup"]', { timeout: 10_000 })
  const polls = await callsOf(page, 'login_poll')
  assert.deepEqual(polls, Array(3).fill({ deviceCode: 'handle-never-shown' }))
  assert.deepEqual(problems, [])
  await page.close()
})

test('sign-in: a declined code, a page that will not open, and an address that is not https', async () => {
  const { page } = await open({
    session_status: SIGNED_OUT,
    login_start: [CODE(), CODE('http://account.vokla.invalid/device')],
    login_poll: [{ ok: { outcome: 'pending' } }, { ok: { outcome: 'denied' } }, { hold: true }],
    'plugin:opener|open_url': { err: 'no default browser' },
  })
  await page.click('.login button.primary')
  await page.waitForSelector('.login__error', { timeout: 10_000 })
  assert.equal(await page.textContent('.login__error'), 'Вход отклонён на сайте.')
  assert.equal(await page.$('.login__code'), null)

  await page.click('.login button.primary')
  await page.waitForSelector('.login__code')
  await page.click('.login button.primary')
  await page.waitForSelector('.login__error')
  assert.equal(
    await page.textContent('.login__error'),
    'Не удалось открыть браузер: адрес не защищён (нужен https). Откройте ссылку вручную: http://account.vokla.invalid/device',
  )
  assert.deepEqual(await callsOf(page, 'plugin:opener|open_url'), [])
  assert.equal(await page.$eval('.login__error', (el) => getComputedStyle(el).userSelect), 'text')
  await screenshot(page, 'signin-open-failed-ru-dark-1280x820')
  await page.close()
})

test('sign-in: a rate-limited start keeps the button', async () => {
  const { page } = await open({
    session_status: SIGNED_OUT,
    login_start: { err: { code: 'login_rate_limited', message: 'ru' } },
  })
  await page.click('.login button.primary')
  await page.waitForSelector('.login__error')
  assert.match(await page.textContent('.login__error'), /^Слишком много начатых входов/)
  assert.equal(await page.isEnabled('.login button.primary'), true)
  await page.close()
})

test('sign-in screenshots in both languages, themes and sizes', async () => {
  for (const lang of LANGS) {
    for (const theme of THEMES) {
      for (const viewport of VIEWPORTS) {
        const { page, problems } = await open(
          { session_status: SIGNED_OUT, login_start: CODE(), login_poll: { hold: true } },
          { lang, theme, viewport },
        )
        const size = `${viewport.width}x${viewport.height}`
        await page.waitForSelector('.login button.primary')
        await screenshot(page, `signin-start-${lang}-${theme}-${size}`)
        await page.click('.login button.primary')
        await page.waitForSelector('.login__code')
        await screenshot(page, `signin-code-${lang}-${theme}-${size}`)
        if (viewport === VIEWPORTS[0]) assert.deepEqual(await strayFaces(page), [], `${lang}/${theme}: texts in a fallback face`)
        assert.deepEqual(problems, [])
        await page.close()
      }
    }
  }
})
