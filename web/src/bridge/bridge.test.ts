import { describe, it, expect, afterEach, vi } from 'vitest'
import { copyText, invoke, listen, openUrl } from '.'
import { FakeBridge } from '../testing/fakeBridge'

type W = { webkit?: unknown }

describe('the shell channel', () => {
  afterEach(() => {
    delete (globalThis as W).webkit
  })
  function shell(reply: (msg: { cmd: string; args: unknown }) => unknown) {
    const posted: string[] = []
    ;(globalThis as W).webkit = {
      messageHandlers: {
        ipc: {
          postMessage: async (text: string) => {
            posted.push(text)
            return reply(JSON.parse(text))
          },
        },
      },
    }
    return posted
  }

  it('posts one JSON text per command and resolves with the ok value', async () => {
    const posted = shell(() => JSON.stringify({ ok: '1.6.1' }))
    await expect(invoke('app_version')).resolves.toBe('1.6.1')
    expect(posted).toEqual(['{"cmd":"app_version","args":{}}'])
  })
  it('rejects with the err value: a refusal object or a plain text', async () => {
    const body = { code: 'vps_not_connected', message: 'сервер ещё не подключён' }
    shell((m) => JSON.stringify({ err: m.cmd === 'a' ? body : 'unknown command b' }))
    await expect(invoke('a')).rejects.toEqual(body)
    await expect(invoke('b')).rejects.toBe('unknown command b')
  })
  it('rejects with a text when the reply cannot be read or there is no shell', async () => {
    shell(() => 'not json')
    await expect(invoke('a')).rejects.toBe('unreadable reply to a')
    delete (globalThis as W).webkit
    await expect(invoke('a')).rejects.toMatch(/not available/)
  })
})

describe('events and facilities', () => {
  const fake = new FakeBridge()
  afterEach(() => {
    fake.uninstall()
    fake.reset()
  })

  it('registers, dispatches and unregisters an event handler', async () => {
    fake.install()
    const seen = vi.fn()
    const stop = await listen('live://kline', seen)
    const [reg] = fake.callsOf('plugin:event|listen')
    expect(reg).toEqual({ event: 'live://kline', handler: expect.any(Number) })
    fake.emit('live://kline', { symbol: 'BTCUSDT' })
    fake.emit('live://ticker', { symbol: 'BTCUSDT' })
    expect(seen).toHaveBeenCalledTimes(1)
    expect(seen.mock.calls[0][0]).toMatchObject({ event: 'live://kline', payload: { symbol: 'BTCUSDT' } })
    stop()
    stop()
    expect(fake.callsOf('plugin:event|unlisten')).toEqual([{ event: 'live://kline', eventId: 1 }])
    fake.emit('live://kline', {})
    expect(seen).toHaveBeenCalledTimes(1)
  })
  it('keeps its own event entry and handlers when the page before it goes on registering', async () => {
    // The page before this one, still finishing its registrations after the window moved on,
    // reaches the same window, and its handler numbers are this page's too.
    fake.install()
    const w = globalThis as { __ZORVAN_IPC__?: unknown }
    const entry = w.__ZORVAN_IPC__
    try {
      const before = vi.fn()
      vi.resetModules()
      const page = await import('.')
      page.setTransport(fake)
      await listen('live://status', before)
      const [old] = fake.callsOf('plugin:event|listen')
      for (let n = 1; n < Number(old.handler); n++) await page.listen('share-link', () => {})
      const mine = vi.fn()
      await page.listen('live://status', mine)
      const own = fake.callsOf('plugin:event|listen').at(-1)!
      expect(own.handler).toBe(old.handler)
      fake.emit('live://status', { connected: true, reason: null })
      // Both registrations reach this page's handler number; only its own is taken.
      expect(mine).toHaveBeenCalledTimes(1)
      expect(before).not.toHaveBeenCalled()
    } finally {
      w.__ZORVAN_IPC__ = entry
    }
  })
  it('keeps delivering to the other handlers when one throws', async () => {
    fake.install()
    const spy = vi.spyOn(console, 'error').mockImplementation(() => {})
    const good = vi.fn()
    await listen('share-link', () => {
      throw new Error('bad handler')
    })
    await listen('share-link', good)
    fake.emit('share-link', null)
    expect(good).toHaveBeenCalledOnce()
    spy.mockRestore()
  })
  it('forgets the handler when the registration is refused', async () => {
    fake.install().reject('plugin:event|listen', 'not allowed')
    await expect(listen('x://y', () => {})).rejects.toBe('not allowed')
  })
  it('sends the opener and clipboard commands with their arguments', async () => {
    fake.install()
    await openUrl('https://vokla.example/device')
    await copyText('log text')
    await copyText('code', 'pairing')
    expect(fake.calls).toEqual([
      { cmd: 'plugin:opener|open_url', args: { url: 'https://vokla.example/device' } },
      { cmd: 'plugin:clipboard-manager|write_text', args: { text: 'log text' } },
      { cmd: 'plugin:clipboard-manager|write_text', args: { text: 'code', label: 'pairing' } },
    ])
  })
  it('holds replies back until released', async () => {
    fake.install().reply('daemon_coins', { coins: [] }).hold('daemon_coins')
    let done = false
    const p = invoke('daemon_coins').then(() => (done = true))
    await Promise.resolve()
    expect(done).toBe(false)
    fake.release('daemon_coins')
    await p
    expect(done).toBe(true)
  })
})
