import { test } from 'node:test'
import assert from 'node:assert/strict'
import { browserSession, screenshot } from './chromium.mjs'
import { LANGS, THEMES, VIEWPORTS, callsOf, openScripted } from './scriptedNative.mjs'
import { strayFaces } from './faces.mjs'

const session = browserSession()

const status = (vps_host = null, vps_connected = false) => ({ ok: { logged_in: true, vps_connected, vps_host, locale: null } })
const STEPS = ['connecting', 'preflight', 'maintenance_key', 'provision', 'deliver_binary', 'identity', 'systemd', 'firewall', 'healthcheck']
const progress = (steps, delay = 40) => steps.map((step) => ({ event: 'install://progress', payload: { step }, delay }))
const HEALTH_LOG = 'демон установлен, но не отвечает на проверку. Журнал сервера:\nsystemd[1]: zorvan.service: Failed\n  exit code 203/EXEC'
const open = (script, opts = {}) =>
  openScripted(session.browser, session.server.url, { app_platform: { ok: opts.platform ?? 'windows' }, ...script }, opts)
const rows = (page) => page.$$eval('.setup__steps li', (els) => els.map((e) => e.textContent.trim()))

async function fill(page, { host = '  203.0.113.10 ', port = '22', user = '', password = 'hunter 2 ' } = {}) {
  await page.fill('input[name=host]', host)
  await page.fill('input[name=ssh-port]', port)
  await page.fill('input[name=ssh-user]', user)
  await page.fill('input[name=root-password]', password)
}

test('install: the form checks, progress rows from an event burst, a failure with the server log', async () => {
  const { page, problems } = await open({
    session_status: status(),
    vps_install: { events: progress(STEPS.slice(0, 9), 30), delay: 200, err: { code: 'install_failed', message: 'x', params: { detail: HEALTH_LOG } } },
  })
  await page.waitForSelector('form.setup__form')
  // the form's own required fields block an empty host or password
  await fill(page, { password: '' })
  await page.click('form.setup__form button[type=submit]')
  await fill(page, { host: '' })
  await page.press('input[name=root-password]', 'Enter')
  assert.deepEqual(await callsOf(page, 'vps_install'), [])

  await fill(page, { port: '2 222' })
  assert.equal(await page.inputValue('input[name=ssh-port]'), '2222')
  // The form is gone only while the install runs (a fraction of a second here), which a poll on a
  // busy machine can miss: its leaving is noted as it happens.
  await page.evaluate(() => {
    const form = document.querySelector('form.setup__form')
    new MutationObserver((_, observer) => {
      if (form.isConnected) return
      window.__formLeft = true
      observer.disconnect()
    }).observe(document.body, { childList: true, subtree: true })
  })
  await page.click('form.setup__form button[type=submit]')
  await page.waitForFunction(() => window.__formLeft === true)
  await page.waitForFunction(() => document.querySelectorAll('.setup__steps li').length >= 3)
  await page.waitForSelector('.setup__error')
  assert.deepEqual(await rows(page), [
    'Подключение к серверу',
    'Проверка сервера',
    'Установка ключа обслуживания',
    'Создание пользователя и каталогов',
    'Загрузка и проверка программы',
    'Генерация сертификата и токена',
    'Настройка автозапуска',
    'Открытие порта',
    'Проверка работы',
  ])
  assert.equal(await page.$eval('.setup__error', (el) => el.innerText), HEALTH_LOG)
  assert.deepEqual(await callsOf(page, 'vps_install'), [
    {
      params: {
        host: '203.0.113.10',
        ssh_port: 2222,
        user: 'root',
        password: 'hunter 2 ',
        private_key: null,
        key_passphrase: null,
        daemon_port: 8443,
        rotate_token: false,
      },
    },
  ])
  assert.equal(await page.inputValue('input[name=root-password]'), 'hunter 2 ')
  // nothing of the secret reached the page's storage
  assert.equal(await page.evaluate(() => JSON.stringify(localStorage).includes('hunter')), false)
  await screenshot(page, 'setup-install-failed-ru-dark-1280x820')
  assert.deepEqual(problems, [])
  await page.close()
})

test('install: an emptied port gives the native argument error; success moves on to the terminal', async () => {
  const { page } = await open({
    session_status: [status(), status('203.0.113.10', true)],
    vps_install: [
      { err: 'invalid type: string "", expected u16' },
      { events: progress([...STEPS, 'done'], 10), ok: 'Демон установлен, версия 1.6.1' },
    ],
  })
  await page.waitForSelector('form.setup__form')
  await fill(page, { port: '' })
  await page.click('form.setup__form button[type=submit]')
  await page.waitForSelector('.setup__error')
  assert.equal(await page.textContent('.setup__error'), 'invalid type: string "", expected u16')
  assert.equal((await callsOf(page, 'vps_install'))[0].params.ssh_port, '')
  await fill(page)
  await page.click('form.setup__form button[type=submit]')
  await page.waitForSelector('[data-screen="terminal"]')
  await page.close()
})

test('install: host-key and lost-token notices, the reissue run and Back', async () => {
  const { page } = await open({
    session_status: status(),
    vps_install: [
      { err: { code: 'host_key_changed', message: 'm', params: { expected: 'SHA256:aa', got: 'SHA256:bb' } } },
      { err: { code: 'daemon_token_lost', message: 'm' } },
      { hold: true, delay: 100, err: { code: 'preflight_low_disk', message: 'm', params: { mb: 320 } } },
    ],
  })
  await page.waitForSelector('form.setup__form')
  await fill(page)
  await page.click('form.setup__form button[type=submit]')
  await page.waitForSelector('.setup__notice')
  assert.equal(await page.$('[role=tab]'), null)
  assert.equal(await page.$('form.setup__form'), null)
  assert.ok(await page.$('textarea'), 'the join section stays usable')
  assert.match(await page.textContent('.setup__notice'), /Ключ этого сервера изменился/)
  await screenshot(page, 'setup-key-changed-ru-dark-1280x820')
  await page.click('.setup__notice button.ghost')
  await page.waitForSelector('form.setup__form')
  assert.equal(await page.inputValue('input[name=root-password]'), 'hunter 2 ')

  await page.click('form.setup__form button[type=submit]')
  await page.waitForSelector('.setup__notice button.primary')
  await page.click('.setup__notice button.primary')
  await page.waitForSelector('.setup__notice button.primary:disabled')
  // the pair button is off while the reissue run rewrites the server record
  await page.fill('textarea', 'zorvan1:abc')
  assert.equal(await page.isDisabled('.setup__card > button.primary'), true)
  await page.evaluate(() => window.__native.release('vps_install'))
  await page.waitForSelector('.setup__error')
  assert.equal(await page.textContent('.setup__error'), 'мало места на диске: 320 МБ (нужно ≥500 МБ)')
  assert.equal(await page.$('.setup__notice'), null)
  const calls = await callsOf(page, 'vps_install')
  assert.deepEqual(calls[2].params, { ...calls[1].params, rotate_token: true })
  await page.close()
})

test('join: lost access names the host, the code goes trimmed, refusals show, success opens the terminal', async () => {
  const { page } = await open({
    session_status: [status('vps.example.net'), status('vps.example.net', true)],
    pairing_apply: [{ err: { code: 'pairing_code_invalid', message: 'код подключения повреждён' } }, { delay: 150, ok: null }],
  })
  await page.waitForSelector('.setup__card textarea')
  assert.match(await page.textContent('.setup__lead'), /Доступ к серверу vps\.example\.net потерян/)
  assert.equal(await page.isDisabled('.setup__card > button.primary'), true)
  await page.fill('textarea', '   \n  ')
  assert.equal(await page.isDisabled('.setup__card > button.primary'), true)
  await page.fill('textarea', '\n zorvan1:AAAA \n')
  await page.click('.setup__card > button.primary')
  await page.waitForSelector('.setup__error')
  assert.equal(await page.textContent('.setup__error'), 'код подключения повреждён')
  await page.click('.setup__card > button.primary')
  await page.waitForSelector('[data-screen="terminal"]')
  assert.deepEqual(await callsOf(page, 'pairing_apply'), [{ code: 'zorvan1:AAAA' }, { code: 'zorvan1:AAAA' }])
  await page.close()
})

test('phone: scanning through the camera, its cancel and a refused camera', async () => {
  const P = 'plugin:barcode-scanner|'
  const { page, problems } = await open(
    {
      session_status: [status(), status('h', true)],
      [P + 'check_permissions']: [{ ok: 'granted' }, { ok: 'denied' }, { ok: 'granted' }],
      [P + 'request_permissions']: { ok: 'denied' },
      [P + 'scan']: [{ hold: true, err: 'scan was cancelled' }, { delay: 100, ok: { content: 'zorvan1:SCANNED', format: 'QR_CODE' } }],
      [P + 'cancel']: { release: { cmd: P + 'scan' } },
    },
    { platform: 'ios', viewport: VIEWPORTS[1] },
  )
  await page.waitForSelector('.setup__card textarea')
  assert.equal(await page.$('form.setup__form'), null)
  await page.fill('textarea', 'typed by hand')
  await page.click('.setup__card > button.primary')
  await page.waitForSelector('.qr-overlay')
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('scanning')), true)
  assert.equal(await page.$eval('#app', (el) => getComputedStyle(el).visibility), 'hidden')
  assert.equal(await page.isDisabled('.setup__card > button.primary'), true)
  await screenshot(page, 'setup-phone-scanning-ru-dark-390x844')
  await page.click('.qr-overlay button')
  await page.waitForSelector('.qr-overlay', { state: 'detached' })
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('scanning')), false)
  assert.equal(await page.$('.setup__error'), null)
  assert.equal(await page.inputValue('textarea'), 'typed by hand')

  await page.click('.setup__card > button.primary')
  await page.waitForSelector('.setup__error')
  assert.equal(await page.textContent('.setup__error'), 'Нет доступа к камере. Разрешите его в Настройках iPad → VOKLA Zorvan.')
  assert.equal(await page.$('.qr-overlay'), null)

  await page.click('.setup__card > button.primary')
  await page.waitForSelector('[data-screen="terminal"]')
  assert.deepEqual(await callsOf(page, 'pairing_apply'), [{ code: 'zorvan1:SCANNED' }])
  assert.deepEqual(problems, [])
  await page.close()
})

test('setup screenshots in both languages, themes and sizes', async () => {
  for (const lang of LANGS) {
    for (const theme of THEMES) {
      for (const viewport of VIEWPORTS) {
        const size = `${viewport.width}x${viewport.height}`
        const name = (screen) => `setup-${screen}-${lang}-${theme}-${size}`
        const desk = await open(
          {
            session_status: status(),
            vps_install: [
              { events: progress(STEPS.slice(0, 5), 10), delay: 50, err: { code: 'install_failed', message: 'x', params: { detail: HEALTH_LOG } } },
              { events: progress(STEPS.slice(0, 2), 10), delay: 600_000, ok: '' },
            ],
          },
          { lang, theme, viewport },
        )
        const page = desk.page
        await page.waitForSelector('form.setup__form')
        await screenshot(page, name('install'))
        await fill(page)
        await page.click('form.setup__form button[type=submit]')
        await page.waitForSelector('.setup__error')
        await screenshot(page, name('install-failed'))
        if (viewport === VIEWPORTS[0]) assert.deepEqual(await strayFaces(page), [], `${lang}/${theme}: texts in a fallback face`)
        await page.click('form.setup__form button[type=submit]')
        await page.waitForFunction(() => document.querySelectorAll('.setup__steps li').length === 2)
        await screenshot(page, name('installing'))
        await page.close()

        const lost = await open({ session_status: status('vps.example.net') }, { lang, theme, viewport })
        await lost.page.waitForSelector('.setup__card textarea')
        await screenshot(lost.page, name('join'))
        await lost.page.close()

        const phone = await open({ session_status: status() }, { lang, theme, viewport, platform: 'ios' })
        await phone.page.waitForSelector('.setup__card textarea')
        await screenshot(phone.page, name('phone'))
        assert.deepEqual([...desk.problems, ...lost.problems, ...phone.problems], [])
        await phone.page.close()
      }
    }
  }
})
