import { describe, it, expect, beforeEach, afterEach, vi } from 'vitest'
import { flushPromises, mount, type VueWrapper } from '@vue/test-utils'
import { createPinia, setActivePinia } from 'pinia'
import { FakeBridge } from '../testing/fakeBridge'
import { chooseLocale, i18n } from '../i18n'
import { useSessionStore } from '../stores/session'
import LoginView from './LoginView.vue'
import { isHttpsUrl } from './safeAddress'

const fake = new FakeBridge()
let wrapper: VueWrapper | null = null
beforeEach(() => {
  setActivePinia(createPinia())
  fake.reset().install()
  chooseLocale('en', false)
})
afterEach(() => {
  useSessionStore().cancelLogin()
  wrapper?.unmount()
  wrapper = null
  fake.uninstall()
  vi.useRealTimers()
})

async function signInWith(completeUri: string) {
  const pinia = createPinia()
  setActivePinia(pinia)
  fake.reply('login_start', {
    device_code: 'secret-handle',
    user_code: 'WXYZ-1234',
    verification_uri: 'https://account.example/device',
    verification_uri_complete: completeUri,
    interval: 5,
    expires_in: 600,
  })
  fake.reply('login_poll', { outcome: 'pending' })
  wrapper = mount(LoginView, { global: { plugins: [pinia, i18n] } })
  await wrapper.find('button.primary').trigger('click')
  await flushPromises()
  return wrapper
}

describe('sign-in screen', () => {
  it.each([
    ['https://account.example/x', true],
    ['HTTPS://account.example/x', true],
    ['http://account.example/x', false],
    ['javascript:alert(1)', false],
    ['file:///etc/passwd', false],
    ['account.example', false],
    ['', false],
  ])('%j is opened in the browser: %s', (url, ok) => {
    expect(isHttpsUrl(url)).toBe(ok)
  })

  it('shows the code, never the handle, and opens the https page', async () => {
    const w = await signInWith('https://account.example/device?code=WXYZ-1234')
    expect(w.find('.login__code').text()).toBe('WXYZ-1234')
    expect(w.find('.login__uri').text()).toBe('https://account.example/device')
    expect(w.html()).not.toContain('secret-handle')
    await w.find('button.primary').trigger('click')
    await flushPromises()
    expect(fake.callsOf('plugin:opener|open_url')).toEqual([{ url: 'https://account.example/device?code=WXYZ-1234' }])
    expect(w.find('.login__error').exists()).toBe(false)
  })

  it.each([
    ['a page the browser cannot open', 'https://account.example/d', 'no default browser', 'Could not open the browser: no default browser. Open the link by hand: https://account.example/d'],
    ['an address that is not https', 'http://account.example/d', null, 'Could not open the browser: the address is not secure (https is required). Open the link by hand: http://account.example/d'],
  ])('%s is shown as text to open by hand', async (_name, url, failure, line) => {
    const w = await signInWith(url)
    if (failure) fake.reject('plugin:opener|open_url', failure)
    await w.find('button.primary').trigger('click')
    await flushPromises()
    expect(w.find('.login__error').text()).toBe(line)
    if (!failure) expect(fake.callsOf('plugin:opener|open_url')).toEqual([])
  })

  it('polls when the window gets the focus back, and stops listening when it goes', async () => {
    vi.useFakeTimers({ now: 0 })
    const w = await signInWith('https://account.example/d')
    const s = useSessionStore()
    const polls = () => fake.callsOf('login_poll').length
    expect(polls()).toBe(1)
    // the page was in the background: the clock is past due, the slowed timer has not fired
    vi.setSystemTime(6000)
    window.dispatchEvent(new Event('focus'))
    await flushPromises()
    expect(polls()).toBe(2)
    s.cancelLogin()
    await flushPromises()
    w.unmount()
    wrapper = null
    const before = polls()
    window.dispatchEvent(new Event('focus'))
    await flushPromises()
    expect(polls()).toBe(before)
  })
})
