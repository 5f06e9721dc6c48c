import { describe, it, expect, beforeEach, afterEach, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { FakeBridge } from '../testing/fakeBridge'
import { chooseLocale } from '../i18n'
import { useSessionStore } from './session'

const CODE = {
  device_code: 'dev-1',
  user_code: 'ABCD-EFGH',
  verification_uri: 'https://account.example/device',
  verification_uri_complete: 'https://account.example/device?code=ABCD-EFGH',
  interval: 5,
  expires_in: 600,
}
const SIGNED_IN = { logged_in: true, vps_connected: false, vps_host: null, locale: null }

const fake = new FakeBridge()
beforeEach(() => {
  setActivePinia(createPinia())
  fake.reset().install()
  localStorage.clear()
  chooseLocale('ru', false)
})
const signedIn: Array<ReturnType<typeof useSessionStore>> = []
afterEach(() => {
  // a loop left asleep would wake at the next test's sign-in
  for (const s of signedIn.splice(0)) s.cancelLogin()
  fake.uninstall()
  vi.useRealTimers()
})

describe('session store screen', () => {
  it('is loading until the first answer, then follows the state and a request to set up again', async () => {
    fake.reply('session_status', { logged_in: true, vps_connected: true, vps_host: 'h', locale: null }).hold('session_status')
    const s = useSessionStore()
    const done = s.refresh()
    expect(s.screen).toBe('loading')
    fake.release('session_status')
    await done
    expect(s.screen).toBe('terminal')
    s.reconnecting = true
    expect(s.screen).toBe('setup')
  })
  it('fills fields a reply leaves out with the signed-out values', async () => {
    fake.reply('session_status', { logged_in: true })
    const s = useSessionStore()
    await s.refresh()
    expect(s.status).toEqual({ logged_in: true, vps_connected: false, vps_host: null, locale: null })
    expect(s.screen).toBe('setup')
  })
  it('shows the sign-in screen with the reason when the state cannot be read', async () => {
    fake.reject('session_status', { code: 'cabinet_unreachable', message: 'm', params: { detail: 'dns' } })
    const s = useSessionStore()
    await s.refresh()
    expect(s.screen).toBe('login')
    expect(s.error).toBe('нет связи с сайтом VOKLA: dns')
  })
  it('asks the platform once; a failed question gives "unknown" and a desktop', async () => {
    fake.reject('app_platform', 'no such command').reply('session_status', SIGNED_IN)
    const s = useSessionStore()
    await s.refresh()
    await s.refresh()
    expect(s.platform).toBe('unknown')
    expect(s.mobile).toBe(false)
    expect(fake.callsOf('app_platform')).toHaveLength(1)
    setActivePinia(createPinia())
    fake.reply('app_platform', 'ios')
    const phone = useSessionStore()
    await phone.refresh()
    expect(phone.mobile).toBe(true)
  })
})

describe('device sign-in', () => {
  // Outcomes of login_poll in order; the last one repeats. Each call's time is kept.
  function scriptPolls(outcomes: Array<Record<string, unknown> | 'reject'>): number[] {
    const times: number[] = []
    fake.answer('login_poll', (args) => {
      expect(args).toEqual({ deviceCode: 'dev-1' })
      times.push(Date.now())
      const next = outcomes.length > 1 ? outcomes.shift()! : outcomes[0]
      if (next === 'reject') throw 'keyring locked'
      return next
    })
    return times
  }
  async function signIn() {
    vi.useFakeTimers({ now: 0 })
    fake.reply('login_start', CODE)
    const s = useSessionStore()
    signedIn.push(s)
    await s.startLogin()
    return s
  }

  it('polls at once, then every interval, 2 s slower after each slow_down, and expires at the deadline', async () => {
    const pending = { outcome: 'pending' }
    const slow = { outcome: 'slow_down' }
    const times = scriptPolls([pending, pending, pending, slow, slow, pending])
    const s = await signIn()
    await vi.advanceTimersByTimeAsync(49_000)
    expect(times.slice(0, 8)).toEqual([0, 5000, 10000, 15000, 22000, 31000, 40000, 49000])
    expect(s.deviceCode).not.toBeNull()
    await vi.advanceTimersByTimeAsync(551_000)
    expect(s.deviceCode).toBeNull()
    expect(s.error).toBe('Код истёк — начните вход заново.')
    expect(s.polling).toBe(false)
    expect(times.every((t) => t < 600_000)).toBe(true)
  })

  it.each([
    ['denied', { outcome: 'denied' }, 'Вход отклонён на сайте.'],
    ['expired', { outcome: 'expired' }, 'Код истёк — начните вход заново.'],
    ['failed', { outcome: 'failed', error: { code: 'cabinet_site_error', message: 'm', params: { code: 'bad_grant' } } }, 'сайт вернул: bad_grant'],
  ])('a %s poll drops the code with its message', async (_name, outcome, text) => {
    scriptPolls([outcome])
    const s = await signIn()
    await vi.advanceTimersByTimeAsync(0)
    expect(s.deviceCode).toBeNull()
    expect(s.error).toBe(text)
    expect(s.polling).toBe(false)
  })

  it('an approved poll refreshes the session, which moves the screen on', async () => {
    scriptPolls([{ outcome: 'approved' }])
    fake.reply('app_platform', 'windows').reply('session_status', SIGNED_IN)
    const s = await signIn()
    await vi.advanceTimersByTimeAsync(0)
    expect(s.deviceCode).toBeNull()
    expect(s.screen).toBe('setup')
    expect(s.error).toBe('')
  })

  it('ignores the reply of a poll in flight when the sign-in is cancelled', async () => {
    scriptPolls([{ outcome: 'denied' }])
    fake.hold('login_poll')
    const s = await signIn()
    s.cancelLogin()
    fake.release('login_poll')
    await vi.advanceTimersByTimeAsync(0)
    expect(s.error).toBe('')
    expect(s.deviceCode).toBeNull()
    expect(s.polling).toBe(false)
  })

  it('a nudge runs an overdue poll at once and leaves one not yet due to its time', async () => {
    const times = scriptPolls([{ outcome: 'pending' }])
    const s = await signIn()
    await vi.advanceTimersByTimeAsync(2000)
    s.nudgeLogin()
    await vi.advanceTimersByTimeAsync(0)
    expect(times).toEqual([0])
    await vi.advanceTimersByTimeAsync(3000)
    expect(times).toEqual([0, 5000])
    // a background page whose timer ran late: the clock is past due, the timer has not fired
    vi.setSystemTime(12_000)
    s.nudgeLogin()
    await vi.advanceTimersByTimeAsync(0)
    expect(times).toEqual([0, 5000, 12_000])
  })

  it('a rejected poll keeps the code without a message; the next nudge polls again', async () => {
    const times = scriptPolls(['reject', { outcome: 'pending' }])
    const s = await signIn()
    await vi.advanceTimersByTimeAsync(0)
    expect(s.polling).toBe(false)
    expect(s.deviceCode?.user_code).toBe('ABCD-EFGH')
    expect(s.error).toBe('')
    await vi.advanceTimersByTimeAsync(20_000)
    expect(times).toEqual([0])
    s.nudgeLogin()
    await vi.advanceTimersByTimeAsync(5000)
    expect(times).toEqual([0, 20_000, 25_000])
  })

  it('a new sign-in after a cancel polls its own code at once, in a single loop', async () => {
    const times = scriptPolls([{ outcome: 'pending' }])
    const s = await signIn()
    await vi.advanceTimersByTimeAsync(1000)
    s.cancelLogin()
    await s.startLogin()
    await vi.advanceTimersByTimeAsync(0)
    expect(times).toEqual([0, 1000])
    await vi.advanceTimersByTimeAsync(10_000)
    expect(times).toEqual([0, 1000, 6000, 11_000])
  })

  it('keeps the button usable with the refusal text when the sign-in cannot start', async () => {
    fake.reject('login_start', { code: 'login_rate_limited', message: 'm' })
    const s = useSessionStore()
    await s.startLogin()
    expect(s.busy).toBe(false)
    expect(s.deviceCode).toBeNull()
    expect(s.error).toMatch(/^Слишком много начатых входов/)
  })

  it('signs out through the native side and lands on the sign-in screen; a failure keeps the state', async () => {
    fake.reply('session_status', { logged_in: true, vps_connected: true, vps_host: 'h', locale: null })
    const s = useSessionStore()
    await s.refresh()
    fake.reject('logout', { code: 'internal', message: 'disk full' })
    await s.logout()
    expect(s.screen).toBe('terminal')
    expect(s.error).not.toBe('')
    fake.reply('logout', null).reply('session_status', { logged_in: false, vps_connected: false })
    await s.logout()
    expect(fake.callsOf('logout')).toHaveLength(2)
    expect(s.screen).toBe('login')
    expect(s.busy).toBe(false)
  })
})

describe('device sign-in with a degenerate interval', () => {
  it('does not poll without pause when the service sends no interval', async () => {
    vi.useFakeTimers({ now: 0 })
    fake.reply('login_start', { ...CODE, interval: 0 }).reply('login_poll', { outcome: 'pending' })
    const s = useSessionStore()
    signedIn.push(s)
    await s.startLogin()
    await vi.advanceTimersByTimeAsync(10_000)
    expect(fake.callsOf('login_poll')).toHaveLength(3)
  })
})
