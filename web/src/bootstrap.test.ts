import { describe, it, expect, beforeEach, afterEach, vi } from 'vitest'
import { nextTick } from 'vue'
import { FakeBridge } from './testing/fakeBridge'
import { bootstrap } from './bootstrap'
import { chooseLocale } from './i18n'

// The chart draws on a canvas, which this document has not; it is tested in chromium.
vi.mock('./chart/PriceChart.vue', () => ({ default: { name: 'PriceChart', render: () => null } }))

const flush = () => new Promise((r) => setTimeout(r, 0))

describe('bootstrap', () => {
  const fake = new FakeBridge()
  let host: HTMLElement
  beforeEach(() => {
    localStorage.clear()
    chooseLocale('ru', false)
    fake.reset()
    fake.install()
    host = document.createElement('div')
    document.body.append(host)
  })
  afterEach(() => {
    fake.uninstall()
    host.remove()
  })

  it('applies the theme, mounts, and sends the language once at start and once per change', async () => {
    fake.hold('session_status')
    const app = bootstrap(host)
    expect(fake.calls[0].cmd).toBe('plugin:window|set_theme')
    expect(document.documentElement.dataset.theme).toMatch(/dark|light/)
    expect(host.textContent).toBe('Загрузка…')
    expect(fake.callsOf('set_locale')).toEqual([{ tag: 'ru-RU' }])
    chooseLocale('en')
    await nextTick()
    expect(fake.callsOf('set_locale')).toEqual([{ tag: 'ru-RU' }, { tag: 'en-US' }])
    expect(host.textContent).toBe('Loading…')
    app.unmount()
  })

  it.each([
    [{ logged_in: false, vps_connected: false }, 'login'],
    [{ logged_in: true, vps_connected: false }, 'setup'],
    [{ logged_in: true, vps_connected: true, vps_host: '10.0.0.5' }, 'terminal'],
  ])('picks the screen from the session state %j', async (status, screen) => {
    fake.reply('session_status', status)
    const app = bootstrap(host)
    await flush()
    expect(host.querySelector('[data-screen]')?.getAttribute('data-screen')).toBe(screen)
    app.unmount()
  })

  it('shows the sign-in screen when the session state cannot be read, and adopts the account language', async () => {
    fake.reject('session_status', { code: 'internal', message: 'x' })
    let app = bootstrap(host)
    await flush()
    expect(host.querySelector('[data-screen]')?.getAttribute('data-screen')).toBe('login')
    app.unmount()
    fake.reply('session_status', { logged_in: true, vps_connected: true, locale: 'en-US' })
    app = bootstrap(host)
    await flush()
    expect(localStorage.getItem('vokla.locale')).toBe('en')
    expect(fake.callsOf('set_locale').at(-1)).toEqual({ tag: 'en-US' })
    app.unmount()
  })
})
