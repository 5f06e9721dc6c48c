import { describe, it, expect, afterEach, vi } from 'vitest'
import { invoke, invokeDeferring, laterPart } from '.'
import { FIRST_ELEMENTS } from './replyText'

type W = { webkit?: unknown }

// The shell answers through the refusal of the message's promise, as WebKit delivers a reply's
// message: a DOMException (an Error) whose message is the answer's JSON text.
function shellRefusingWith(answer: (msg: { cmd: string }) => string) {
  ;(globalThis as W).webkit = {
    messageHandlers: {
      ipc: {
        postMessage: async (text: string) => {
          throw new DOMException(answer(JSON.parse(text)), 'UnknownError')
        },
      },
    },
  }
}

describe('answers carried by the channel refusal', () => {
  afterEach(() => {
    delete (globalThis as W).webkit
  })

  it('an ok answer resolves and an err answer rejects with its value, Cyrillic included', async () => {
    const body = { code: 'cabinet_unreachable', message: 'нет связи с сайтом VOKLA: время ожидания истекло' }
    shellRefusingWith((m) => JSON.stringify(m.cmd === 'a' ? { ok: { текст: 'готово' } } : { err: body }))
    await expect(invoke('a')).resolves.toEqual({ текст: 'готово' })
    await expect(invoke('b')).rejects.toEqual(body)
  })

  it('a refusal that carries no answer is the channel failing and reaches the caller as it came', async () => {
    shellRefusingWith(() => 'the call was dropped')
    const e = await invoke('a').catch((x: unknown) => x)
    expect(e).toBeInstanceOf(DOMException)
    expect((e as DOMException).message).toBe('the call was dropped')
  })

  it('an answer text that does not read rejects as unreadable', async () => {
    shellRefusingWith(() => '{"ok": [1, 2')
    await expect(invoke('a')).rejects.toBe('unreadable reply to a')
  })

  it('a long candle list carried this way is still handed over in two parts', async () => {
    const klines = Array.from({ length: 6000 }, (_, i) => ({ t: i, o: '12345.678', h: '12345.678', l: '12345.678', c: '12345.678', v: '1000.5' }))
    shellRefusingWith(() => JSON.stringify({ ok: { symbol: 'BTCUSDT', klines } }))
    const first = await invokeDeferring<{ klines: unknown[] }>('daemon_klines', {})
    expect(first.klines).toHaveLength(FIRST_ELEMENTS)
    const older = await laterPart(first.klines)!.done
    expect([...older, ...first.klines]).toEqual(klines)
  })
})

describe('long answers taken from the page extension by their key', () => {
  const key = 'fedcba9876543210fedcba9876543210'
  afterEach(() => {
    delete (globalThis as W).webkit
    vi.unstubAllGlobals()
  })

  // The extension's function as the shell's page process has it: each text given up once, as it
  // is or parsed; the ways it was asked for are noted.
  function extensionHolding(kept: Map<string, string>, asked: string[] = []) {
    vi.stubGlobal('__zorvanTakeAnswer', (k: string, parsed?: boolean) => {
      asked.push(parsed ? 'parsed' : 'text')
      const text = kept.get(k) ?? null
      kept.delete(k)
      return text !== null && parsed ? JSON.parse(text) : text
    })
  }

  it('the text is taken without a fetch, once, and a used key falls back to a fetch that finds nothing', async () => {
    const trades = Array.from({ length: 3000 }, (_, i) => ({ id: i, note: 'сделка закрыта 📈' }))
    extensionHolding(new Map([[key, JSON.stringify({ ok: { trades } })]]))
    const asked: string[] = []
    vi.stubGlobal('fetch', async (url: URL) => {
      asked.push(url.pathname)
      return new Response('not found', { status: 404 })
    })
    shellRefusingWith(() => `{"large":"${key}"}`)
    await expect(invoke('backtest_report')).resolves.toEqual({ trades })
    expect(asked).toEqual([])
    await expect(invoke('backtest_report')).rejects.toBe('unreadable reply to backtest_report')
    expect(asked).toEqual([`/__answer/${key}`])
  })

  it('a reply is taken parsed, except by a caller that reads a long list in parts, and one that does not parse is unreadable', async () => {
    const klines = Array.from({ length: 6000 }, (_, i) => ({ t: i, o: '12345.678', h: '12345.678', l: '12345.678', c: '12345.678' }))
    const asked: string[] = []
    extensionHolding(new Map([[key, JSON.stringify({ ok: { symbol: 'BTCUSDT', klines } })]]), asked)
    shellRefusingWith(() => `{"large":"${key}"}`)
    const first = await invokeDeferring<{ klines: unknown[] }>('daemon_klines', {})
    expect(first.klines).toHaveLength(FIRST_ELEMENTS)
    expect([...(await laterPart(first.klines)!.done), ...first.klines]).toEqual(klines)
    expect(asked).toEqual(['text'])

    extensionHolding(new Map([[key, '{"ok": [1, 2']]), asked)
    vi.stubGlobal('fetch', async () => new Response('not found', { status: 404 }))
    await expect(invoke('backtest_report')).rejects.toBe('unreadable reply to backtest_report')
    expect(asked).toEqual(['text', 'parsed'])
  })

  it('a key the extension does not hold is fetched from the page origin', async () => {
    extensionHolding(new Map())
    vi.stubGlobal('fetch', async () => new Response(JSON.stringify({ ok: 'готово' })))
    shellRefusingWith(() => `{"large":"${key}"}`)
    await expect(invoke('backtest_report')).resolves.toBe('готово')
  })
})

describe('long answers fetched by their key', () => {
  const key = '0123456789abcdef0123456789abcdef'
  afterEach(() => {
    delete (globalThis as W).webkit
    vi.unstubAllGlobals()
  })

  it('the text is fetched once from the page origin and read as if it came in the reply', async () => {
    const trades = Array.from({ length: 3000 }, (_, i) => ({ id: i, note: 'сделка закрыта' }))
    const kept = new Map([[key, JSON.stringify({ ok: { trades } })]])
    const asked: string[] = []
    vi.stubGlobal('fetch', async (url: URL) => {
      asked.push(url.href)
      const text = kept.get(url.pathname.slice('/__answer/'.length))
      kept.delete(url.pathname.slice('/__answer/'.length))
      return text === undefined ? new Response('not found', { status: 404 }) : new Response(text)
    })
    shellRefusingWith(() => `{"large":"${key}"}`)
    await expect(invoke('backtest_report')).resolves.toEqual({ trades })
    expect(asked).toEqual([new URL(`/__answer/${key}`, location.href).href])
    // The key is used up: asked again, the same reply no longer reads.
    await expect(invoke('backtest_report')).rejects.toBe('unreadable reply to backtest_report')
  })

  it('a fetch that fails rejects as an unreadable reply to that command', async () => {
    vi.stubGlobal('fetch', async () => {
      throw new TypeError('Load failed')
    })
    shellRefusingWith(() => `{"large":"${key}"}`)
    await expect(invoke('backtest_report')).rejects.toBe('unreadable reply to backtest_report')
  })

  it('an answer of the native side is never taken for a key', async () => {
    vi.stubGlobal('fetch', async () => {
      throw new Error('fetched')
    })
    shellRefusingWith(() => JSON.stringify({ ok: { large: key } }))
    await expect(invoke('a')).resolves.toEqual({ large: key })
  })
})
