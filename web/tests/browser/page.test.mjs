import { test, after } from 'node:test'
import assert from 'node:assert/strict'
import { resolve } from 'node:path'
import { browserSession, DIST_DIR, screenshot } from './chromium.mjs'
import { fakeNativeScript, ipcCalls } from './fakeNative.mjs'

const session = browserSession()

async function openPage({ replies = {}, storage = {}, colorScheme = 'dark', viewport, path = '/' } = {}) {
  const page = await session.browser.context.newPage()
  if (viewport) await page.setViewportSize(viewport)
  await page.emulateMedia({ colorScheme })
  const problems = []
  page.on('console', (msg) => {
    if (msg.type() === 'error' || /Content Security Policy|Refused/.test(msg.text())) problems.push(msg.text())
  })
  page.on('pageerror', (err) => problems.push(String(err)))
  await page.addInitScript(fakeNativeScript(replies))
  await page.addInitScript((entries) => {
    if (sessionStorage.getItem('seeded')) return
    sessionStorage.setItem('seeded', '1')
    localStorage.clear()
    for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v)
  }, storage)
  await page.goto(session.server.url + path)
  return { page, problems }
}

test('the page shell, its assets and the policy header', async () => {
  const root = await fetch(session.server.url + '/')
  const page = await fetch(session.server.url + '/index.html')
  const fallback = await fetch(session.server.url + '/settings')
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
  assert.equal(html.match(/<link/g).length, 1, 'no preload links')
  assert.match(html, /<html lang="ru">/)
  assert.match(html, /<title>VOKLA Zorvan<\/title>/)
  assert.match(html, /<body>\s*<div id="app"><\/div>\s*<\/body>/)
  const js = await fetch(session.server.url + script[1])
  assert.equal(js.headers.get('content-type'), 'text/javascript')
  assert.equal(js.headers.get('content-security-policy'), null)
  const css = await fetch(session.server.url + style[1])
  assert.equal(css.headers.get('content-type'), 'text/css')
})

test('start in Russian: loading line, theme and language sent to the native side', async () => {
  const { page, problems } = await openPage({ replies: { session_status: 'hold' } })
  await page.waitForSelector('.app-loading')
  assert.equal(await page.textContent('.app-loading'), 'Загрузка…')
  assert.equal(await page.title(), 'VOKLA Zorvan')
  assert.equal(await page.getAttribute('html', 'lang'), 'ru')
  assert.equal(await page.getAttribute('html', 'data-theme'), 'dark')
  const calls = await ipcCalls(page)
  assert.deepEqual(calls[0], { cmd: 'plugin:window|set_theme', args: { label: 'main', value: null } })
  assert.deepEqual(await ipcCalls(page, 'set_locale'), [{ tag: 'ru-RU' }])
  assert.deepEqual(await ipcCalls(page, 'session_status'), [{}])
  const paint = await page.evaluate(() =>
    Object.fromEntries(performance.getEntriesByType('paint').map((e) => [e.name, Math.round(e.startTime)])),
  )
  console.log(`first frame: first-paint ${paint['first-paint']} ms, first-contentful-paint ${paint['first-contentful-paint']} ms`)
  await screenshot(page, 'start-ru')
  assert.deepEqual(problems, [])
  await page.close()
})

test('start in English from the stored choice, light palette from the system', async () => {
  const { page, problems } = await openPage({
    replies: { session_status: 'hold' },
    storage: { 'vokla.locale': 'en', 'vokla.theme': 'blue' },
    colorScheme: 'light',
  })
  await page.waitForSelector('.app-loading')
  assert.equal(await page.textContent('.app-loading'), 'Loading…')
  assert.equal(await page.getAttribute('html', 'lang'), 'en')
  assert.equal(await page.getAttribute('html', 'data-theme'), 'light')
  assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(255, 255, 255)')
  // the palette's texts come through the build as written
  const palette = await page.evaluate(() => {
    const root = getComputedStyle(document.documentElement)
    return ['--bg', '--shade-soft', '--backdrop'].map((n) => root.getPropertyValue(n).trim())
  })
  assert.deepEqual(palette, ['#ffffff', 'rgba(20, 22, 27, .04)', 'rgba(20, 22, 27, .32)'])
  assert.deepEqual(await ipcCalls(page, 'set_locale'), [{ tag: 'en-US' }])
  await screenshot(page, 'start-en')
  // the system turns dark: the page follows without telling the frame again
  await page.emulateMedia({ colorScheme: 'dark' })
  await page.waitForFunction(() => document.documentElement.dataset.theme === 'dark')
  assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), 'rgb(11, 12, 15)')
  assert.equal((await ipcCalls(page, 'plugin:window|set_theme')).length, 1)
  assert.deepEqual(problems, [])
  await page.close()
})

test('a stored dark theme stays dark on a light system and the frame hears "dark"', async () => {
  const { page } = await openPage({ replies: { session_status: 'hold' }, storage: { 'vokla.theme': 'dark' }, colorScheme: 'light' })
  await page.waitForSelector('.app-loading')
  assert.equal(await page.getAttribute('html', 'data-theme'), 'dark')
  assert.deepEqual((await ipcCalls(page, 'plugin:window|set_theme'))[0], { label: 'main', value: 'dark' })
  // a subtree with its own data-theme shows that palette, list colours included
  const inside = await page.evaluate(() => {
    const box = document.createElement('div')
    box.dataset.theme = 'light'
    document.body.append(box)
    const css = getComputedStyle(box)
    const root = getComputedStyle(document.documentElement)
    return {
      surface: css.getPropertyValue('--surface').trim(),
      list: css.getPropertyValue('--list-red-rgb').trim(),
      rootList: root.getPropertyValue('--list-red-rgb').trim(),
    }
  })
  assert.deepEqual(inside, { surface: '#f7f8fa', list: '217, 58, 67', rootList: '220, 76, 76' })
  await page.close()
})

test('a screen after the session state, and decimal fields normalised as typed', async () => {
  const { page, problems } = await openPage({
    replies: { session_status: { ok: { logged_in: false, vps_connected: false, vps_host: null, locale: 'en-US' } } },
  })
  await page.waitForSelector('[data-screen="login"]')
  // no stored choice: the account language is adopted and stored
  await page.waitForFunction(() => document.documentElement.lang === 'en')
  assert.equal(await page.evaluate(() => localStorage.getItem('vokla.locale')), 'en')
  assert.deepEqual(await ipcCalls(page, 'set_locale'), [{ tag: 'ru-RU' }, { tag: 'en-US' }])
  await page.evaluate(() => {
    for (const mode of ['decimal', 'numeric']) {
      const input = document.createElement('input')
      input.id = mode
      input.setAttribute('inputmode', mode)
      document.body.append(input)
    }
  })
  await page.type('#decimal', '1 234,5')
  await page.type('#numeric', '1 234,5')
  assert.equal(await page.inputValue('#decimal'), '1234.5')
  assert.equal(await page.evaluate(() => document.getElementById('decimal').selectionStart), 6)
  assert.equal(await page.inputValue('#numeric'), '1 234,5')
  // the brand mark is painted in the text colour around it
  const colours = await page.evaluate(() => ({
    path: getComputedStyle(document.querySelector('.brand__mark path')).fill,
    text: getComputedStyle(document.querySelector('.brand__mark')).color,
  }))
  assert.equal(colours.path, colours.text)
  await screenshot(page, 'login-placeholder-en')
  assert.deepEqual(problems, [])
  await page.close()
})

test('the production page carries every screen and no stand-in for one', async () => {
  const { readdirSync, readFileSync } = await import('node:fs')
  const assets = readdirSync(resolve(DIST_DIR, 'assets')).filter((n) => /\.(js|css)$/.test(n))
  assert.ok(assets.some((n) => n.endsWith('.js')))
  for (const name of assets) {
    const text = readFileSync(resolve(DIST_DIR, 'assets', name), 'utf8')
    assert.equal(text.includes('screen-placeholder'), false, `${name} still holds a stand-in screen`)
  }
})

test('a page loaded again after its process went down says so once, and a reload says nothing', async () => {
  const { page, problems } = await openPage({
    path: '/?after=page-crash',
    replies: { session_status: { ok: { logged_in: false, vps_connected: false, vps_host: null, locale: 'ru-RU' } } },
  })
  await page.waitForSelector('[data-screen="login"]')
  const notice = page.locator('[data-role="recovered"]')
  await notice.waitFor()
  assert.match(await notice.textContent(), /Окно перезапустилось после сбоя отображения/)
  assert.equal(new URL(page.url()).search, '', 'the mark is taken off the address')
  await screenshot(page, 'page-recovered-ru')
  await page.click('[data-role="recovered"] button')
  await notice.waitFor({ state: 'detached' })
  await page.reload()
  // the notice and the screen are drawn in one mount: once the screen is there, so would it be
  await page.waitForSelector('[data-screen="login"]')
  assert.equal(await notice.count(), 0)
  assert.deepEqual(problems, [])
  await page.close()
})
