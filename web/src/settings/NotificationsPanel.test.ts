import { describe, it, expect, beforeEach, afterEach, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { FakeBridge } from '../testing/fakeBridge'
import { chooseLocale, i18n } from '../i18n'
import NotificationsPanel from './NotificationsPanel.vue'
import { groupState, isTelegramLink, linkExpired } from './notifyModel'

const GROUPS = [
  {
    key: 'trades',
    label: 'Trades',
    items: [
      { key: 'tp', label: 'Take profit' },
      { key: 'entry', label: 'Entry' },
      { key: 'stop', label: 'Stop' },
    ],
  },
]
const settings = (over: Record<string, unknown> = {}, telegram: Record<string, unknown> = {}) => ({
  email: { address: 'me@example.com', enabled: true, verified: true, digest_hint: 'Digests hourly.', prefs: { tp: true, entry: false } },
  telegram: { available: true, connected: false, blocked: false, bot_username: 'vokla_bot', username: null, pending: null, prefs: {}, ...telegram },
  groups: GROUPS,
  ...over,
})

describe('notification rules', () => {
  it.each([
    ['https://t.me/vokla_bot?start=abc-DEF_123', true],
    ['https://t.me/vok1a?start=x', true],
    ['https://t.me/vokl?start=x', false], // a four-letter bot name
    ['https://evil.example/vokla_bot?start=x', false],
    ['https://t.me.evil.example/vokla_bot?start=x', false],
    ['http://t.me/vokla_bot?start=x', false],
    ['https://t.me/vokla_bot?start=x&other=1', false],
    ['https://t.me/vokla_bot?start=', false],
    ['https://t.me/vokla_bot', false],
    [`https://t.me/vokla_bot?start=${'a'.repeat(65)}`, false],
    [null, false],
  ])('%j is a Telegram bot link: %s', (link, ok) => {
    expect(isTelegramLink(link)).toBe(ok)
  })
  it.each([
    [{ tp: true, entry: false }, 'some'],
    [{}, 'all'],
    [{ tp: false, entry: false, stop: false }, 'none'],
  ])('prefs %j make the group %s', (prefs, state) => {
    expect(groupState(prefs, GROUPS[0])).toBe(state)
  })
  it('reads a code as expired only from a readable past time', () => {
    expect(linkExpired('2026-01-01T00:00:00Z', Date.UTC(2026, 0, 1, 0, 0, 1))).toBe(true)
    expect(linkExpired('2026-01-01T00:00:00Z', Date.UTC(2025, 11, 31))).toBe(false)
    expect(linkExpired('soon', Date.now())).toBe(false)
  })
})

describe('notifications panel', () => {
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
  async function open() {
    const pinia = createPinia()
    setActivePinia(pinia)
    wrapper = mount(NotificationsPanel, { global: { plugins: [pinia, i18n] } })
    await flushPromises()
    return wrapper
  }
  const box = (w: VueWrapper, sel: string) => w.find(sel).element as HTMLInputElement

  it('shows missing prefs ticked, the mixed group, and sends what each click changes', async () => {
    fake.reply('notify_settings', settings()).answer('notify_update', () => settings())
    const w = await open()
    expect(box(w, '[data-event=stop][data-channel=email]').checked).toBe(true)
    expect(box(w, '[data-group=trades][data-channel=email]').indeterminate).toBe(true)
    await w.find('[data-event=stop][data-channel=telegram]').setValue(false)
    await w.find('[data-group=trades][data-channel=email]').trigger('change')
    await flushPromises()
    expect(fake.callsOf('notify_update')).toEqual([
      { channel: 'telegram', prefs: { stop: false } },
      { channel: 'email', prefs: { tp: true, entry: true, stop: true } },
    ])
    expect(w.find('[data-group=trades][data-channel=telegram]').element.closest('.c')!.classList.contains('off')).toBe(true)
  })

  it('sends quick ticks one after another and keeps only the last answer', async () => {
    fake.reply('notify_settings', settings())
    let inFlight = 0
    let most = 0
    const answers: Array<() => void> = []
    fake.answer('notify_update', (args) => {
      inFlight++
      most = Math.max(most, inFlight)
      return new Promise((resolve) =>
        answers.push(() => {
          inFlight--
          const digest = `answer to ${Object.keys((args.prefs as object) ?? {}).join()}`
          resolve(settings({ email: { ...settings().email, digest_hint: digest } }))
        }),
      )
    })
    const w = await open()
    for (const key of ['tp', 'entry', 'stop']) await w.find(`[data-event=${key}][data-channel=email]`).trigger('change')
    for (let i = 0; i < 3; i++) {
      await flushPromises()
      answers.shift()!()
      await flushPromises()
      if (i < 2) expect(w.text()).toContain('Digests hourly.')
    }
    expect(most).toBe(1)
    expect(w.text()).toContain('answer to stop')
  })

  it('a failed update shows its error and reloads the held state', async () => {
    // each load answers a fresh record, as the native channel does
    fake.answer('notify_settings', () => settings()).reject('notify_update', { code: 'cabinet_unreachable', message: 'm', params: { detail: 'dns' } })
    const w = await open()
    fake.hold('notify_settings')
    await w.find('[data-event=tp][data-channel=email]').setValue(false)
    await flushPromises()
    expect(w.find('.error-box').text()).toBe('no link to the VOKLA site: dns')
    expect(box(w, '[data-event=tp][data-channel=email]').checked).toBe(false)
    fake.release('notify_settings')
    await flushPromises()
    expect(fake.callsOf('notify_settings')).toHaveLength(2)
    // the reload succeeded: the tick is back and the error gone
    expect(box(w, '[data-event=tp][data-channel=email]').checked).toBe(true)
    expect(w.find('.error-box').exists()).toBe(false)
  })

  it('links Telegram, opens only a Telegram link, and polls until the code expires', async () => {
    vi.useFakeTimers({ now: Date.UTC(2026, 11, 15, 9, 0) })
    const pending = (deep_link: string) => settings({}, { pending: { deep_link, code: 'K7Q2', expires_at: '2026-12-15T09:00:05Z' } })
    fake.reply('notify_settings', settings()).reply('notify_telegram_link', pending('https://t.me/vokla_bot?start=K7Q2'))
    const w = await open()
    await w.find('.notify-panel__channel:nth-child(2) button.primary').trigger('click')
    await flushPromises()
    expect(fake.callsOf('plugin:opener|open_url')).toEqual([{ url: 'https://t.me/vokla_bot?start=K7Q2' }])
    expect(w.find('.notify-panel__code').text()).toBe('K7Q2')

    fake.reply('notify_settings', pending('https://t.me.evil.example/vokla_bot?start=K7Q2'))
    await vi.advanceTimersByTimeAsync(3000)
    await w.find('.notify-panel__channel:nth-child(2) button.primary').trigger('click')
    await flushPromises()
    expect(w.find('.error-box').text()).toBe('Your account sent a link that does not point to Telegram, so it will not be opened.')
    expect(fake.callsOf('plugin:opener|open_url')).toHaveLength(1)

    await vi.advanceTimersByTimeAsync(3000) // past expires_at: one last load, then no more
    const loads = fake.callsOf('notify_settings').length
    await vi.advanceTimersByTimeAsync(9000)
    expect(fake.callsOf('notify_settings')).toHaveLength(loads)
  })
})
