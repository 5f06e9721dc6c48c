import { test } from 'node:test'
import assert from 'node:assert/strict'
import { browserSession, screenshot } from './chromium.mjs'
import { LANGS, THEMES, VIEWPORTS, callsOf, scriptedNativeScript } from './scriptedNative.mjs'
import { strayFaces } from './faces.mjs'

// The settings dialog on a page of its own, built like the real one and served under the same
// policy, talking to a scripted native side.
const session = browserSession('settings-page')

const GIB = 1_073_741_824
// A square pattern that looks like a QR code: the panel shows whatever document the native side drew.
function qrLikeSvg() {
  let cells = ''
  for (let y = 0; y < 25; y++) for (let x = 0; x < 25; x++) if ((x * 7 + y * 13 + x * y) % 3 === 0) cells += `<rect x="${x}" y="${y}" width="1" height="1"/>`
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="-2 -2 29 29">${cells}</svg>`
}
const NOW = Date.UTC(2026, 11, 15, 9, 30)
const SCRIPT = {
  app_version: { ok: '1.6.1' },
  app_update_check: { ok: { version: '1.7.0', notes: 'Faster chart.\nFixed the log filter.', download_url: 'https://cabinet.vokla.com/dl/zorvan-1.7.0.exe' } },
  daemon_cache_stats: {
    ok: {
      series: [
        { symbol: 'BTCUSDT', interval: '1', rows: 264_000 },
        { symbol: 'BTCUSDT', interval: '60', rows: 9000 },
        { symbol: 'ETHUSDT', interval: '15', rows: 52_000 },
        { symbol: 'SOLUSDC', interval: '5', rows: 18_500 },
      ],
      total_rows: 343_500,
      db_bytes: 412 * 1_048_576,
      backtest_bytes: Math.round(2.4 * GIB),
    },
  },
  daemon_system: {
    ok: {
      info: {
        disk_total_bytes: 40 * GIB, disk_free_bytes: 27 * GIB, db_bytes: 412 * 1_048_576, backtest_bytes: Math.round(2.4 * GIB), logs_bytes: 60 * 1_048_576,
        mem_total_bytes: 4 * GIB, mem_available_bytes: Math.round(1.3 * GIB), cpu_cores: 2, load_avg: [0.46, 0.4, 0.38],
        boot_ms: Date.now() - (12 * 1440 + 185) * 60_000, daemon_started_ms: Date.now() - 200 * 60_000, market_connected: true, exchange_ping_ms: 18,
      },
      rtt_ms: 41,
    },
  },
  pairing_has_maintenance_key: { ok: true },
  pairing_code: { ok: { svg: qrLikeSvg(), text: 'zorvan1:eyJob3N0IjoidnBzLmV4YW1wbGUubmV0IiwicGluIjoiOGY0YSJ9.Q2hlY2tzdW0' } },
  notify_settings: {
    ok: {
      email: { address: 'trader@example.com', enabled: true, verified: false, digest_hint: 'Minor events are grouped into one letter an hour.', prefs: { grid_add: false } },
      telegram: { available: true, connected: false, blocked: false, bot_username: 'vokla_zorvan_bot', username: null, pending: { deep_link: 'https://t.me/vokla_zorvan_bot?start=K7Q2XM', code: 'K7Q2XM', expires_at: '2099-01-01T00:00:00Z' }, prefs: {} },
      groups: [
        { key: 'trades', label: 'Trades', items: [{ key: 'take_profit', label: 'Take profit hit' }, { key: 'grid_add', label: 'Grid order filled' }] },
        { key: 'errors', label: 'Errors', items: [{ key: 'order_rejected', label: 'Order rejected' }] },
        { key: 'server', label: 'Server', items: [{ key: 'daemon_down', label: 'Server not answering' }] },
      ],
    },
  },
  daemon_logs: {
    ok: {
      lines: [
        { ts_ms: NOW, level: 'ERROR', target: 'exchange::bybit', message: 'order rejected: 110007 insufficient available balance' },
        { ts_ms: NOW - 60_000, level: 'WARN', target: 'ws::bybit', message: 'public stream dropped, reconnecting in 2 s' },
        { ts_ms: NOW - 120_000, level: 'INFO', target: 'engine', message: 'BTCUSDT: grid placed, 6 orders' },
        { ts_ms: NOW - 180_000, level: 'INFO', target: 'engine', message: 'started, protocol 57' },
      ],
    },
  },
}

const DAY = 86_400_000
const CONNECTIONS = [
  { id: 0, exchange: 'bybit', mode: 'mainnet', account: '48213377', label: 'Main', primary: true, quote_asset: 'USDT' },
  { id: 1, exchange: 'hyperliquid', mode: 'mainnet', account: '0x7f3a91c2d4e5b6a7980c1d2e3f4a5b6c7d8e9f01', label: null, primary: false, quote_asset: 'USDC' },
]
const keysStatus = (over = {}) => ({
  configured: true, restarting: false, api_key_masked: 'Xk7***9Qa', agent_valid_until_ms: null, agent_rejected: false, key_rejected_reason: null,
  key_ip_bound: true, key_replace: true, margin_isolated: false, keys_unreadable: false, mode: 'mainnet', exchange: 'bybit', ...over,
})
const HL_STATUS = keysStatus({ exchange: 'hyperliquid', api_key_masked: '0x7f3a…9f01', key_ip_bound: null, agent_valid_until_ms: Date.now() + 9 * DAY + 3_600_000 })
const NO_KEYS = keysStatus({ configured: false, api_key_masked: null, key_ip_bound: null, mode: null, exchange: null })
Object.assign(SCRIPT, {
  daemon_connections: { ok: { connections: CONNECTIONS } },
  // one answer per connection, in list order; the keys panel of the last one reads it again
  daemon_exchange_keys_status: [{ ok: keysStatus() }, { ok: HL_STATUS }],
  daemon_coins: {
    ok: {
      coins: [
        { connection: 0, symbol: 'BTCUSDT', state: 'running', in_position: true },
        { connection: 0, symbol: 'ETHUSDT', state: 'running', in_position: false },
        { connection: 1, symbol: 'SOLUSDC', state: 'running', in_position: false },
      ],
      not_resumed: [],
    },
  },
})

async function openDialog(section, { lang = 'ru', theme = 'dark', viewport = VIEWPORTS[0], script = {}, clock = false } = {}) {
  const page = await session.browser.context.newPage()
  if (clock) await page.clock.install()
  await page.setViewportSize(viewport)
  await page.emulateMedia({ colorScheme: theme, reducedMotion: 'reduce' })
  const problems = []
  page.on('pageerror', (e) => problems.push(String(e)))
  page.on('console', (m) => m.type() === 'error' && problems.push(m.text()))
  await page.addInitScript(scriptedNativeScript({ ...SCRIPT, ...script }))
  await page.addInitScript(([l, t]) => {
    localStorage.setItem('vokla.locale', l)
    localStorage.setItem('vokla.theme', t)
    // every page starts with the offer not yet taken, whatever an earlier page downloaded
    localStorage.removeItem('update:dismissed')
  }, [lang, theme])
  await page.goto(`${session.server.url}/#${encodeURIComponent(section)}`)
  await page.waitForSelector('.settings')
  return { page, problems }
}

test('the dialog: the update offer and its dot until downloaded, closing by backdrop and Escape', async () => {
  const { page, problems } = await openDialog('app')
  await page.waitForSelector('.app-panel__update')
  assert.ok(await page.$('[data-tab=app] .settings__dot'))
  await page.click('.app-panel__update button.primary')
  await page.waitForSelector('.settings__dot', { state: 'detached' })
  assert.equal(await page.$('.app-panel__update'), null)
  assert.deepEqual(await callsOf(page, 'plugin:opener|open_url'), [{ url: 'https://cabinet.vokla.com/dl/zorvan-1.7.0.exe' }])
  assert.equal(await page.evaluate(() => localStorage.getItem('update:dismissed')), '1.7.0')
  assert.equal(await page.getAttribute('[role=tab][aria-selected=true]', 'data-tab'), 'app')
  await page.click('.settings__head')
  assert.ok(await page.$('.settings'), 'a click inside keeps it open')
  await page.click('.settings-backdrop', { position: { x: 5, y: 5 } })
  await page.waitForSelector('.settings', { state: 'detached' })
  await page.click('#reopen')
  await page.waitForSelector('.settings')
  await page.keyboard.press('Escape')
  await page.waitForSelector('.settings', { state: 'detached' })
  assert.deepEqual(problems, [])
  await page.close()
})

test('a narrow window centres the active tab in the sideways rail', async () => {
  const { page } = await openDialog('app', { viewport: VIEWPORTS[1] })
  await page.waitForSelector('.app-panel')
  const rail = () =>
    page.evaluate(() => {
      const el = document.querySelector('.settings__rail')
      const b = el.querySelector('[aria-selected=true]').getBoundingClientRect()
      const r = el.getBoundingClientRect()
      return { scroll: el.scrollLeft, max: el.scrollWidth - el.clientWidth, left: b.left - r.left, right: r.right - b.right, centre: b.left + b.width / 2 - r.left - r.width / 2 }
    })
  // the last tab cannot reach the middle: the rail scrolls as far as it goes
  const last = await rail()
  assert.ok(last.scroll > 0 && Math.abs(last.scroll - last.max) < 1 && last.left >= 0 && last.right >= 0, JSON.stringify(last))
  await page.click('[data-tab=logs]')
  await page.waitForSelector('.logs-panel')
  const middle = await rail()
  assert.ok(Math.abs(middle.centre) < 2, JSON.stringify(middle))
  await page.close()
})

test('data and log panels against the server figures', async () => {
  const { page } = await openDialog('cache', { lang: 'en' })
  await page.waitForSelector('.cache-panel__disk')
  assert.equal((await page.innerText('.cache-panel__disk-head')).replace(/\s+/g, ' ').trim(), 'Server data on the disk 2.9 GB of 40.0 GB')
  assert.equal(await page.$$eval('.cache-panel__coin', (r) => r.length), 3)
  await page.click('[data-tab=logs]')
  await page.waitForSelector('.logs-panel__line')
  await page.fill('.logs-panel input[type=search]', 'BYBIT')
  assert.equal(await page.$$eval('.logs-panel__line', (r) => r.length), 2)
  await page.click('.logs-panel [data-action=copy]')
  await page.waitForSelector('.logs-panel [data-action=copy][aria-label=Copied]')
  const [{ text }] = await callsOf(page, 'plugin:clipboard-manager|write_text')
  assert.equal(text.split('\n').length, 2)
  await page.close()
})

test('notifications: the mixed group state and a pending Telegram link', async () => {
  const { page } = await openDialog('notify', { lang: 'en', script: { notify_update: SCRIPT.notify_settings } })
  await page.waitForSelector('.notify-panel__matrix')
  assert.equal(await page.$eval('[data-group=trades][data-channel=email]', (el) => el.indeterminate), true)
  await page.click('[data-group=trades][data-channel=email]')
  await page.waitForFunction(() => window.__ipcCalls.some((c) => c.cmd === 'notify_update'))
  assert.deepEqual(await callsOf(page, 'notify_update'), [{ channel: 'email', prefs: { take_profit: true, grid_add: true } }])
  await page.click('.notify-panel__channel:nth-child(2) button.primary')
  await page.waitForFunction(() => window.__ipcCalls.some((c) => c.cmd === 'plugin:opener|open_url'))
  assert.deepEqual(await callsOf(page, 'plugin:opener|open_url'), [{ url: 'https://t.me/vokla_zorvan_bot?start=K7Q2XM' }])
  await page.close()
})

test('notifications: the 3 s poll of a pending link ends once its code has expired', async () => {
  const pending = structuredClone(SCRIPT.notify_settings.ok)
  pending.telegram.pending.expires_at = new Date(Date.now() + 4500).toISOString()
  const { page, problems } = await openDialog('notify', { clock: true, script: { notify_settings: { ok: pending } } })
  await page.waitForSelector('.notify-panel__matrix')
  const loads = () => page.evaluate(() => window.__ipcCalls.filter((c) => c.cmd === 'notify_settings').length)
  await page.clock.runFor(6000)
  const atExpiry = await loads()
  assert.ok(atExpiry >= 2, `the poll asked again while the code was valid (${atExpiry} loads)`)
  await page.clock.runFor(9000)
  assert.equal(await loads(), atExpiry)
  assert.deepEqual(problems, [])
  await page.close()
})

test('settings screenshots in both languages, themes and sizes', async () => {
  for (const lang of LANGS) {
    for (const theme of THEMES) {
      for (const viewport of VIEWPORTS) {
        const size = `${viewport.width}x${viewport.height}`
        for (const [section, ready] of [
          ['server', '.server-panel__rings'],
          ['app', '.app-panel__update'],
          ['cache', '.cache-panel__coin'],
          ['logs', '.logs-panel__line'],
          ['notify', '.notify-panel__matrix'],
          ['keys', '.connections-panel__card [data-part=chip]'],
          ['reset', '[data-part=holding]'],
        ]) {
          const { page, problems } = await openDialog(section, { lang, theme, viewport })
          await page.waitForSelector(ready)
          await screenshot(page, `settings-${section}-${lang}-${theme}-${size}`)
          if (viewport === VIEWPORTS[0]) assert.deepEqual(await strayFaces(page), [], `${section} ${lang}/${theme}: texts in a fallback face`)
          assert.deepEqual(problems, [])
          await page.close()
        }
      }
    }
  }
})

test('server: live figures, the code as an image, the key reissue and a server that stops answering', async () => {
  for (const [lang, theme] of [['en', 'light'], ['ru', 'dark']]) {
    const { page, problems } = await openDialog('server', {
      lang,
      theme,
      script: { daemon_replace_access_token: { ok: null } },
      clock: true,
    })
    await page.waitForSelector('.server-panel__rings')
    assert.equal(await page.$$eval('[data-wire].live', (w) => w.length), 2)
    await page.click('[data-tile=phone]')
    await page.click('[data-action=show-code]')
    await page.waitForSelector('.devices__qr img')
    assert.match(await page.getAttribute('.devices__qr img', 'src'), /^data:image\/svg\+xml/)
    assert.ok(await page.$eval('.devices__qr img', (img) => img.complete && img.naturalWidth > 0), 'the code image draws')
    await screenshot(page, `settings-server-code-${lang}-${theme}`)
    await page.click('[data-tile=key]')
    assert.equal(await page.$('.devices__qr'), null, 'leaving the tile drops the code')
    await page.click('[data-action=key]')
    await page.click('[data-action=key]')
    await page.waitForSelector('[data-box=key] .ok-box')
    // the daemon goes away: the next poll turns the hero off and keeps the figures, faded
    await page.evaluate(() => window.__native.set('daemon_system', { err: { code: 'daemon_unreachable', message: 'timeout' } }))
    await page.clock.runFor(10_000)
    await page.waitForSelector('[data-part=offline]')
    assert.ok(await page.$('.server-panel__rings.stale'))
    await screenshot(page, `settings-server-offline-${lang}-${theme}`)
    assert.deepEqual(problems, [])
    await page.close()
  }
})

test('devices: after the first press the cancel button sits beside the confirm button, as wide as its text', async () => {
  for (const [lang, width] of [['ru', 1280], ['en', 1280], ['ru', 720], ['ru', 390]]) {
    // a device without the maintenance key also offers to forget the server
    const { page, problems } = await openDialog('server', { lang, viewport: { width, height: 820 }, script: { pairing_has_maintenance_key: { ok: false } } })
    await page.waitForSelector('[data-tile=forget]')
    const tiles = await page.$$eval('[data-tile]', (els) => els.map((e) => e.dataset.tile).filter((t) => t === 'key' || t === 'forget'))
    for (const tile of tiles) {
      await page.click(`[data-tile=${tile}]`)
      await page.click(`[data-box=${tile}] [data-action=${tile}]`)
      await page.waitForSelector(`[data-box=${tile}] [data-action=cancel]`)
      const m = await page.$eval(`[data-box=${tile}]`, (box) => {
        const r = (el) => el.getBoundingClientRect()
        const cancel = box.querySelector('[data-action=cancel]')
        const confirm = box.querySelector(`.devices__row .danger`)
        const probe = document.createElement('span')
        probe.textContent = cancel.textContent.trim()
        probe.style.cssText = `font: ${getComputedStyle(cancel).font}; white-space: nowrap; position: absolute`
        document.body.append(probe)
        const text = probe.getBoundingClientRect().width
        probe.remove()
        return { box: r(box), cancel: r(cancel), confirm: r(confirm), text, clipped: cancel.scrollWidth > cancel.clientWidth }
      })
      const where = `${tile} ${lang} ${width}`
      assert.ok(m.cancel.right <= m.box.right + 0.5, `the cancel button stays inside its box (${where})`)
      assert.ok(Math.abs(m.cancel.top - m.confirm.top) < 1, `beside the confirm button (${where})`)
      assert.ok(m.cancel.left >= m.confirm.right, `after the confirm button (${where})`)
      assert.ok(m.cancel.width < m.text + 60, `as wide as its text and its padding (${where}: ${m.cancel.width} for ${m.text})`)
      assert.equal(m.clipped, false, where)
      if (tile === 'key') await screenshot(page, `settings-devices-confirm-${width}-${lang}`)
    }
    assert.deepEqual(problems, [])
    await page.close()
  }
})

test('connections: the list, a key about to expire, and the wizard refusing a pasted address', async () => {
  for (const [lang, theme] of [['en', 'light'], ['ru', 'dark']]) {
    const { page, problems } = await openDialog('keys', { lang, theme })
    await page.waitForSelector('.connections-panel__card [data-part=chip]')
    assert.equal(await page.$$eval('.connections-panel__card', (c) => c.length), 2)
    await page.click('[data-connection="1"]')
    await page.waitForSelector('[data-part=soon-strip]')
    assert.match(await page.innerText('[data-part=days]'), /10/)
    await screenshot(page, `settings-keys-expiring-${lang}-${theme}`)
    await page.click('[data-action=back]')
    await page.click('[data-action=add]')
    await page.click('[data-exchange=hyperliquid]')
    await page.click('[data-action=next]')
    await page.click('[data-action=next]')
    await page.fill('[data-field=account]', '0x7f3a91c2d4e5b6a7980c1d2e3f4a5b6c7d8e9f01')
    await page.fill('[data-field=private-key]', '0x7f3a91c2d4e5b6a7980c1d2e3f4a5b6c7d8e9f01')
    await page.waitForSelector('[data-part=key-problem]')
    assert.equal(await page.isDisabled('[data-action=next]'), true)
    await screenshot(page, `settings-keys-wizard-${lang}-${theme}`)
    await page.setViewportSize(VIEWPORTS[1])
    await screenshot(page, `settings-keys-wizard-${lang}-${theme}-390x844`)
    assert.deepEqual(problems, [])
    await page.close()
  }
})

test('a fresh server: opened to add, the wizard gives the main connection its keys', async () => {
  const { page, problems } = await openDialog('keys:add', {
    lang: 'en',
    script: {
      daemon_connections: { ok: { connections: [] } },
      daemon_exchange_keys_status: [{ ok: NO_KEYS }],
      daemon_push_exchange_keys: { ok: keysStatus() },
    },
  })
  await page.waitForSelector('.wizard')
  assert.equal(await page.$('.wizard__crumbs'), null)
  assert.equal(await page.$('[data-action=back]'), null)
  await page.click('[data-action=next]')
  await page.click('[data-action=next]')
  assert.match(await page.innerText('.wizard__keys'), /\(203\.0\.113\.7\)/)
  await page.fill('[data-field=api-key]', 'Xk7pQ2mN9Qa')
  await page.fill('[data-field=api-secret]', 'S3cr3tS3cr3tS3cr3t')
  await page.click('[data-action=next]')
  await page.fill('[data-field=name]', 'Main')
  await screenshot(page, 'settings-keys-wizard-name-en-dark')
  await page.click('[data-action=next]')
  await page.waitForSelector('[data-part=done]')
  await screenshot(page, 'settings-keys-wizard-done-en-dark')
  assert.deepEqual(await callsOf(page, 'daemon_push_exchange_keys'), [
    { apiKey: 'Xk7pQ2mN9Qa', apiSecret: 'S3cr3tS3cr3tS3cr3t', privateKey: '', accountAddress: '', mode: 'mainnet', exchange: 'bybit' },
  ])
  assert.deepEqual(await callsOf(page, 'daemon_connection_add'), [])
  assert.deepEqual(problems, [])
  await page.close()
})

test('reset: a position blocks the resets it could strand; an unreachable server gets the fallback', async () => {
  for (const [lang, theme] of [['en', 'dark'], ['ru', 'light']]) {
    const held = await openDialog('reset', {
      lang,
      theme,
      script: {
        daemon_coins: { ok: { coins: [{ connection: 1, symbol: 'SOLUSDC', state: 'running', in_position: true }], not_resumed: [] } },
        daemon_logs_clear: { ok: null },
      },
    })
    await held.page.waitForSelector('[data-part=holding]')
    // the position is on another connection than the main one: the key reset stays open
    assert.deepEqual(await held.page.$$eval('[data-part=blocked]', (b) => b.map((x) => x.closest('[data-action-row]').dataset.actionRow)), ['trades', 'vps'])
    await held.page.click('[data-action-row=logs] [data-action=do]')
    await held.page.click('[data-action-row=logs] [data-action=confirm]')
    await held.page.waitForSelector('[data-part=done]')
    assert.deepEqual(held.problems, [])
    await held.page.close()

    const { page, problems } = await openDialog('reset', {
      lang,
      theme,
      script: {
        daemon_coins: { ok: { coins: [], not_resumed: [] } },
        forget_vps: [{ err: { code: 'daemon_unreachable_unpair', message: 'нет связи', params: { detail: 'timeout' } } }, { ok: null }],
        session_status: { ok: { logged_in: true, vps_connected: false, vps_host: null, locale: null } },
      },
    })
    await page.waitForSelector('[data-action-row=vps] [data-action=do]:not([disabled])')
    await page.click('[data-action-row=vps] [data-action=do]')
    await page.click('[data-action-row=vps] [data-action=confirm]')
    await page.waitForSelector('[data-part=fallback]')
    await page.$eval('.settings__panel', (el) => (el.scrollTop = el.scrollHeight))
    await screenshot(page, `settings-reset-fallback-${lang}-${theme}`)
    await page.click('[data-action=forget-anyway]')
    await page.waitForFunction(() => window.__ipcCalls.some((c) => c.cmd === 'session_status'))
    assert.deepEqual(await callsOf(page, 'forget_vps'), [{ removeDaemon: true }, { removeDaemon: false }])
    assert.deepEqual(problems, [])
    await page.close()
  }
})
