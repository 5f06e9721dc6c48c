import { describe, it, expect, beforeEach, afterEach } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { FakeBridge } from '../testing/fakeBridge'
import { useSessionStore } from './session'

describe('session store screen', () => {
  const fake = new FakeBridge()
  beforeEach(() => {
    setActivePinia(createPinia())
    fake.reset().install()
    localStorage.clear()
  })
  afterEach(() => fake.uninstall())

  it('is loading until the first answer, then follows the state and a request to set up again', async () => {
    fake.reply('session_status', { logged_in: true, vps_connected: true, vps_host: 'h', locale: null }).hold('session_status')
    const s = useSessionStore()
    const done = s.refresh()
    expect(s.screen).toBe('loading')
    fake.release('session_status')
    await done
    expect(s.screen).toBe('terminal')
    s.setupRequested = true
    expect(s.screen).toBe('setup')
  })
  it('fills fields a reply leaves out with the signed-out values', async () => {
    fake.reply('session_status', { logged_in: true })
    const s = useSessionStore()
    await s.refresh()
    expect(s.status).toEqual({ logged_in: true, vps_connected: false, vps_host: null, locale: null })
    expect(s.screen).toBe('setup')
  })
})
