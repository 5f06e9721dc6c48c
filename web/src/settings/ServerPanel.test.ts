import { describe, it, expect, beforeEach, afterEach, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { FakeBridge } from '../testing/fakeBridge'
import { chooseLocale, i18n } from '../i18n'
import { useSessionStore } from '../stores/session'
import ServerPanel from './ServerPanel.vue'
import DevicesSection from './DevicesSection.vue'
import { GIB, diskView, exchangeWire, nodeName, rings, serverDuration, serverSize, terminalWire, type LinkInputs } from './serverModel'

const fake = new FakeBridge()
let wrapper: VueWrapper | null = null
beforeEach(() => {
  fake.reset().install()
  chooseLocale('en', false)
})
afterEach(() => {
  wrapper?.unmount()
  wrapper = null
  fake.uninstall()
  vi.useRealTimers()
})
async function mountIt(component: unknown, props: Record<string, unknown> = {}) {
  const pinia = createPinia()
  setActivePinia(pinia)
  wrapper = mount(component as never, { props: props as never, global: { plugins: [pinia, i18n] } })
  await flushPromises()
  return wrapper
}
const MIB = 1024 ** 2

describe('server figures', () => {
  it.each([
    [Math.round(4.2 * GIB), 'en', '4.2 GB'],
    [Math.round(4.2 * GIB), 'ru', '4,2 ГБ'],
    [Math.round(0.9 * GIB), 'en', '922 MB'],
    [1500 * MIB, 'en', '1.5 GB'],
    [GIB - 1, 'en', '1,024 MB'],
    [GIB, 'en', '1.0 GB'],
  ])('size of %d bytes in %s', (bytes, lang, text) => {
    chooseLocale(lang as 'en' | 'ru', false)
    expect(serverSize(bytes)).toBe(text)
  })

  it.each([
    [1439, '23h 59m'],
    [1440, '1d 0h'],
    [61, '1h 01m'],
    [59, '59 min'],
    [-5, '0 min'],
  ])('a span of %d minutes reads %s', (minutes, text) => {
    expect(serverDuration(minutes * 60_000 + 59_999)).toBe(text)
  })

  it.each([
    [{ disk_total_bytes: 40 * GIB, disk_free_bytes: Math.round(4.2 * GIB) }, 'warning', true],
    [{ disk_total_bytes: 40 * GIB, disk_free_bytes: Math.round(0.9 * GIB) }, 'danger', true],
    [{ disk_total_bytes: 40 * GIB, disk_free_bytes: 5 * GIB }, 'success', false],
    [{ disk_total_bytes: 0, disk_free_bytes: GIB }, 'dim', false],
    [{ disk_total_bytes: 40 * GIB }, 'dim', false],
  ])('disk %o is %s, low %s', (info, tone, low) => {
    const d = diskView(info)
    expect([d.tone, d.low]).toEqual([tone, low])
  })

  it('rings: rounding into the warning, the CPU cap and missing figures', () => {
    const [, mem, cpu] = rings({ mem_total_bytes: 1000, mem_available_bytes: 104, cpu_cores: 4, load_avg: [6, 1, 1] })
    expect([mem.p, mem.tone, cpu.p, cpu.value, cpu.sub]).toEqual([90, 'warning', 100, '100%', '4 cores'])
    const [disk, mem2, cpu2] = rings({ mem_total_bytes: 0, mem_available_bytes: 5 })
    expect([disk.p, disk.value, mem2.p, cpu2.p, cpu2.sub]).toEqual([null, '—', null, null, ''])
    chooseLocale('ru', false)
    expect(rings({ cpu_cores: 2, load_avg: [0.5] })[2].sub).toBe('2 ядра')
  })

  it('wires follow the answer, the stream and the selected connection', () => {
    const base: LinkInputs = { answering: true, connected: true, upstream: false, connection: 'b', info: null, rtt: 41 }
    expect(terminalWire(base)).toEqual({ state: 'live', label: '41 ms' })
    expect(terminalWire({ ...base, rtt: null })).toEqual({ state: 'live', label: '' })
    expect(terminalWire({ ...base, connected: false })).toEqual({ state: 'cut', label: 'no stream' })
    expect(terminalWire({ ...base, answering: false })).toEqual({ state: 'cut', label: 'no connection' })
    expect(exchangeWire({ ...base, answering: false })).toEqual({ state: 'dead', label: '—' })
    // no figures at all: the stream's own word
    expect(exchangeWire(base).state).toBe('cut')
    const info = { market_connected: true, exchange_ping_ms: 9, connections: [{ id: 'b', market_connected: false }] }
    expect(exchangeWire({ ...base, info }).state).toBe('cut')
    expect(exchangeWire({ ...base, info, connection: 'x' })).toEqual({ state: 'live', label: '9 ms' })
  })

  it.each([
    ['', '—'],
    ['Bybit main 14c', 'Bybit main 14c'],
    ['Bybit main 15ch', 'Bybit main 15…'],
  ])('exchange name %j is shown as %j', (name, shown) => {
    expect(nodeName(name)).toBe(shown)
  })
})

const REPORT = {
  info: { disk_total_bytes: 40 * GIB, disk_free_bytes: Math.round(4.2 * GIB), backtest_bytes: 2 * GIB, boot_ms: 0 },
  rtt_ms: 30,
}

describe('server panel', () => {
  it('polls every 10 s; a failure turns it off with the last figures kept and stale', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] })
    vi.setSystemTime(Date.UTC(2026, 0, 1, 12, 0))
    fake.reply('daemon_system', REPORT).reply('app_version', '1.6.1')
    const w = await mountIt(ServerPanel, { host: 'vps.example.net', daemonVersion: '1.6.1' })
    expect(w.get('[data-part=status]').text()).toBe('Server is running')
    expect(w.get('[data-part=disk-low]').text()).toContain('Free disk space is low: 4.2 GB. The sweep history takes 2.0 GB')
    expect(w.get('[data-part=versions]').text()).toContain('match')
    fake.reject('daemon_system', { code: 'daemon_unreachable', message: 'x' })
    vi.advanceTimersByTime(10_000)
    await flushPromises()
    expect(fake.callsOf('daemon_system')).toHaveLength(2)
    expect(w.get('[data-part=status]').text()).toBe('Server is not responding')
    expect(w.get('[data-part=span]').text()).toContain('no connection')
    expect(w.get('[data-part=offline]').text()).toContain('Below is the data as of')
    expect(w.find('[data-part=disk-low]').exists()).toBe(false)
    expect(w.get('.server-panel__rings').classes()).toContain('stale')
    fake.reply('daemon_system', REPORT)
    vi.advanceTimersByTime(10_000)
    await flushPromises()
    expect(w.get('[data-part=status]').text()).toBe('Server is running')
    w.unmount()
    wrapper = null
    vi.advanceTimersByTime(30_000)
    expect(fake.callsOf('daemon_system')).toHaveLength(3)
  })

  it('an older daemon offers the update; ssh_key_missing brings the wizard button', async () => {
    fake.reply('daemon_system', { info: null, rtt_ms: 5 }).reply('app_version', '1.6.1')
    fake.reject('daemon_update', { code: 'ssh_key_missing', message: 'no key' })
    const w = await mountIt(ServerPanel, { daemonVersion: '1.5.9' })
    expect(w.text()).toContain('Load, disk space and uptime will appear after the server is updated.')
    expect(w.find('.server-panel__disk').exists()).toBe(false)
    await w.get('.server-panel__older [data-action=update]').trigger('click')
    await flushPromises()
    expect(w.get('[data-part=update-error]').text()).toContain('maintenance key')
    await w.get('[data-action=wizard]').trigger('click')
    expect(useSessionStore().reconnecting).toBe(true)
  })

  it.each([
    ['ru', /^с \d{2}\.\d{2}, \d{2}:\d{2}$/],
    ['en', /^since \d{2} [A-Z][a-z]{2}, \d{2}:\d{2}$/],
  ])('the uptime dates in %s: day and month in figures, in English by the month name', async (lang, form) => {
    chooseLocale(lang as 'en' | 'ru', false)
    fake.reply('daemon_system', { ...REPORT, info: { ...REPORT.info, boot_ms: Date.UTC(2026, 11, 13, 10, 16), daemon_started_ms: Date.UTC(2026, 11, 13, 10, 51) } }).reply('app_version', '1.6.1')
    const w = await mountIt(ServerPanel, { daemonVersion: '1.6.1' })
    const dates = w.findAll('small').map((s) => s.text()).filter((s) => /^(с|since) \d/.test(s))
    expect(dates.length).toBeGreaterThanOrEqual(3)
    for (const d of dates) expect(d).toMatch(form)
  })

  it('a newer daemon only advises updating the app', async () => {
    fake.reply('daemon_system', REPORT).reply('app_version', '1.6.1')
    const w = await mountIt(ServerPanel, { daemonVersion: '1.7.0' })
    expect(w.get('[data-part=versions]').text()).toContain('The server runs 1.7.0, newer than this terminal (1.6.1)')
    expect(w.find('[data-action=update]').exists()).toBe(false)
  })
})

const CODE = { svg: '<svg xmlns="http://www.w3.org/2000/svg"><rect width="4" height="4"/></svg>', text: 'zorvan1:SECRET' }

describe('devices and access', () => {
  it('the code is an image of its own document, dropped when the tile changes', async () => {
    fake.reply('pairing_has_maintenance_key', true).reply('pairing_code', CODE)
    const w = await mountIt(DevicesSection)
    expect(w.findAll('[data-tile]').map((t) => t.attributes('data-tile'))).toEqual(['phone', 'join', 'key'])
    await w.get('[data-tile=phone]').trigger('click')
    await w.get('[data-action=show-code]').trigger('click')
    await flushPromises()
    const img = w.get('.devices__qr img')
    expect(img.attributes('src')).toBe('data:image/svg+xml;charset=utf-8,' + encodeURIComponent(CODE.svg))
    expect(w.find('.devices__qr svg').exists()).toBe(false)
    // it is shown and nothing else: no copy button, nothing kept in storage
    expect(w.get('[data-box=phone]').findAll('button').map((b) => b.attributes('data-action'))).toEqual(['hide-code'])
    expect(JSON.stringify({ ...localStorage })).not.toContain('SECRET')
    await w.get('[data-tile=join]').trigger('click')
    await w.get('[data-tile=phone]').trigger('click')
    expect(w.find('.devices__qr').exists()).toBe(false)
    expect(w.find('[data-action=show-code]').exists()).toBe(true)
    expect(w.html()).not.toContain('SECRET')
  })

  it('a code that answers after its tile was left or the key was reissued never shows', async () => {
    fake.reply('pairing_has_maintenance_key', true).reply('pairing_code', CODE).reply('daemon_replace_access_token', null)
    const w = await mountIt(DevicesSection)
    await w.get('[data-tile=phone]').trigger('click')
    fake.hold('pairing_code')
    await w.get('[data-action=show-code]').trigger('click')
    await w.get('[data-tile=key]').trigger('click')
    await w.get('[data-action=key]').trigger('click')
    await w.get('[data-action=key]').trigger('click')
    await flushPromises()
    fake.release('pairing_code')
    await flushPromises()
    await w.get('[data-tile=phone]').trigger('click')
    expect(w.find('.devices__qr').exists()).toBe(false)
    expect(w.find('[data-action=show-code]').exists()).toBe(true)
  })

  it('the key takes two presses; another tile or cancel disarms it', async () => {
    fake.reply('pairing_has_maintenance_key', false)
    const w = await mountIt(DevicesSection)
    await w.get('[data-tile=key]').trigger('click')
    await w.get('[data-action=key]').trigger('click')
    expect(w.get('[data-action=key]').text()).toBe('Yes, issue')
    await w.get('[data-action=cancel]').trigger('click')
    await w.get('[data-action=key]').trigger('click')
    await w.get('[data-tile=forget]').trigger('click')
    await w.get('[data-tile=key]').trigger('click')
    expect(w.get('[data-action=key]').text()).toBe('Issue a new access key')
    expect(fake.callsOf('daemon_replace_access_token')).toHaveLength(0)
    await w.get('[data-action=key]').trigger('click')
    await w.get('[data-action=key]').trigger('click')
    await flushPromises()
    expect(fake.callsOf('daemon_replace_access_token')).toHaveLength(1)
    expect(w.text()).toContain('A new key is issued')
    expect(w.emitted('updated')).toHaveLength(1)
  })

  it.each([
    [true, false],
    [false, true],
    ['error', false],
  ])('maintenance key here %s: forget tile shown %s', async (answer, shown) => {
    if (answer === 'error') fake.reject('pairing_has_maintenance_key', { code: 'io', message: 'x' })
    else fake.reply('pairing_has_maintenance_key', answer)
    const w = await mountIt(DevicesSection)
    expect(w.find('[data-tile=forget]').exists()).toBe(shown)
  })

  it('joins with the trimmed code; a blank code cannot be sent; a refusal stays in the tile', async () => {
    fake.reply('pairing_has_maintenance_key', true).reject('pairing_apply', { code: 'pairing_code_invalid', message: 'bad', params: { detail: 'bad checksum' } })
    const w = await mountIt(DevicesSection)
    await w.get('[data-tile=join]').trigger('click')
    await w.get('textarea').setValue('  \n ')
    expect(w.get('[data-action=join]').attributes('disabled')).toBeDefined()
    await w.get('textarea').setValue('  zorvan1:ABC\n')
    await w.get('[data-action=join]').trigger('click')
    await flushPromises()
    expect(fake.callsOf('pairing_apply')).toEqual([{ code: 'zorvan1:ABC' }])
    expect(w.get('.error-box').text()).toBe('bad checksum')
    fake.reply('pairing_apply', null)
    await w.get('[data-action=join]').trigger('click')
    await flushPromises()
    expect(w.find('[data-box=join]').exists()).toBe(false)
    expect(w.emitted('updated')).toHaveLength(1)
  })

  it('forget: a refusal shows its text, a success refreshes the session', async () => {
    fake.reply('pairing_has_maintenance_key', false).reject('pairing_forget_here', { code: 'maintenance_key_here', message: 'x' })
    const w = await mountIt(DevicesSection)
    await w.get('[data-tile=forget]').trigger('click')
    await w.get('[data-action=forget]').trigger('click')
    await w.get('[data-action=forget]').trigger('click')
    await flushPromises()
    expect(w.get('.error-box').text()).toContain('maintenance key')
    fake.reply('pairing_forget_here', null).reply('session_status', { logged_in: true, vps_connected: false })
    await w.get('[data-action=forget]').trigger('click')
    await flushPromises()
    expect(fake.callsOf('session_status')).toHaveLength(1)
    expect(useSessionStore().screen).toBe('setup')
  })
})
