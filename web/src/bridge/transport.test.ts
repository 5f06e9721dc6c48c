import { describe, it, expect, afterEach } from 'vitest'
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
