import { afterEach, describe, expect, it } from 'vitest'
import { invoke, invokeDeferring, laterPart } from '.'
import { FIRST_ELEMENTS, LONG_REPLY_CHARS, readReply } from './replyText'

// Element texts as the native side might write them, and some it never does, to catch a cut in
// the wrong place: numbers in every form the grammar allows, and strings whose escapes, quotes,
// backslashes and braces look like the end of an element.
const plain = (i: number) =>
  `{"start_ts_ms":${1_700_000_000_000 + i * 60_000},"open":-1.5E-7,"high":2.5e+3,"low":-0,"close":${i}.1000000000000000055511151231257827,"volume":1e400,"turnover":-12e-3}`
const tricky = (i: number) =>
  `{"start_ts_ms":${i},"a":"\\"},{\\"x\\":1, \\\\","b":"\\\\","c":"\\u007d,{\\u0022","d":"}\\n,{","e":"ü\\/€","close":${-i}}`
// one text ending in an escaped backslash: a scan that takes its closing quote for an escaped one
// is out of step for the rest of the text
const odd = (i: number) => `{"start_ts_ms":${i},"s":"\\\\","t":"},{","u":"{[","close":${i}}`

function reply(elements: string[], space = '') {
  const s = space
  return `${s}{${s}"ok"${s}:${s}{${s}"symbol"${s}:${s}"BTC\\"USDT"${s},${s}"interval":"1",${s}"n":-3.5e2,"t":true,"z":null,${s}"klines"${s}:${s}[${s}${elements.join(`${s},${s}`)}${s}]${s}}${s}}${s}`
}

const many = (n: number, el: (i: number) => string) => Array.from({ length: n }, (_, i) => el(i))

/** Reads the text with the deferred part run to its end; the list whole and the rest of the reply. */
async function readAll(text: string) {
  const queue: Array<() => void> = []
  const value = readReply(text, 'daemon_klines', { deferLong: true, later: (fn) => queue.push(fn) }) as { ok: { klines: unknown[] } }
  const tail = value.ok?.klines ?? []
  const part = laterPart(tail)
  let slices = 0
  while (queue.length) {
    queue.shift()!()
    slices++
  }
  const older = part ? await part.done : []
  return { value, part, tail, slices, list: [...older, ...tail] }
}

describe('a long list read in two steps', () => {
  it.each([
    ['numbers in every form, compact', reply(many(6000, plain))],
    ['white space between every token', reply(many(6000, plain), ' \r\n\t ')],
    ['strings whose escapes and braces look like element ends', reply(many(5000, tricky))],
    ['texts ending in escaped backslashes', reply(many(6000, odd))],
    ['both kinds mixed', reply(many(6000, (i) => (i % 7 === 0 ? tricky(i) : plain(i))), '\n')],
  ])('gives exactly what a whole parse gives: %s', async (_, text) => {
    expect(text.length).toBeGreaterThan(LONG_REPLY_CHARS)
    const whole = JSON.parse(text)
    const { value, part, tail, list } = await readAll(text)
    expect(part).not.toBeNull()
    expect(tail).toHaveLength(FIRST_ELEMENTS)
    expect(list).toEqual(whole.ok.klines)
    expect({ ...value.ok, klines: null }).toEqual({ ...whole.ok, klines: null })
    expect(Object.keys(value.ok)).toEqual(Object.keys(whole.ok))
  })

  it('parses the rest in slices, one per scheduled run, and finish() reads what is left at once', async () => {
    const text = reply(many(12_000, plain))
    const { slices } = await readAll(text)
    expect(slices).toBeGreaterThan(1)

    const queue: Array<() => void> = []
    const value = readReply(text, 'daemon_klines', { deferLong: true, later: (fn) => queue.push(fn) }) as { ok: { klines: unknown[] } }
    const part = laterPart(value.ok.klines)!
    queue.shift()!()
    expect(part.settled()).toBe(false)
    part.finish()
    expect(part.settled()).toBe(true)
    expect([...(await part.done), ...value.ok.klines]).toEqual(JSON.parse(text).ok.klines)
  })

  it.each([
    ['a short reply', reply(many(10, plain)), 10],
    ['a long reply with an empty list', reply([]).replace('"symbol"', `"pad":"${'x'.repeat(LONG_REPLY_CHARS)}","symbol"`), 0],
    ['a long reply with one bar', reply([plain(1)]).replace('"symbol"', `"pad":"${'x'.repeat(LONG_REPLY_CHARS)}","symbol"`), 1],
    ['a long list of fewer bars than are read at once', reply(many(FIRST_ELEMENTS, tricky)).replace('"symbol"', `"pad":"${'x'.repeat(LONG_REPLY_CHARS)}","symbol"`), FIRST_ELEMENTS],
    ['a list that is not the last field', reply(many(6000, plain)).replace(/\]\}\}$/, '],"more":1}}'), 6000],
    ['an error reply', `{"err":{"code":"x","message":"${'m'.repeat(LONG_REPLY_CHARS)}","klines":[]}}`, null],
  ])('comes whole: %s', async (_, text, length) => {
    const { value, part } = await readAll(text)
    expect(part).toBeNull()
    expect(value).toEqual(JSON.parse(text))
    if (length !== null) expect(value.ok.klines).toHaveLength(length)
  })

  it('is read whole unless the caller allows two steps', () => {
    const text = reply(many(6000, plain))
    const value = readReply(text, 'daemon_klines') as { ok: { klines: unknown[] } }
    expect(laterPart(value.ok.klines)).toBeNull()
    expect(value.ok.klines).toHaveLength(6000)
  })

  it('throws for a text cut short, and rejects the deferred part of a text broken only in its middle', async () => {
    const text = reply(many(6000, plain))
    expect(() => readReply(text.slice(0, -3), 'daemon_klines', { deferLong: true })).toThrow()
    expect(() => readReply(text.slice(0, text.length / 2), 'daemon_klines', { deferLong: true })).toThrow()
    const at = text.indexOf('"open"', text.length / 4)
    const broken = text.slice(0, at) + '"open";' + text.slice(at + 7)
    expect(() => JSON.parse(broken)).toThrow()
    const queue: Array<() => void> = []
    const value = readReply(broken, 'daemon_klines', { deferLong: true, later: (fn) => queue.push(fn) }) as { ok: { klines: unknown[] } }
    const part = laterPart(value.ok.klines)!
    while (queue.length) queue.shift()!()
    await expect(part.done).rejects.toBe('unreadable reply to daemon_klines')
  })

  it('stops when cancelled', () => {
    const queue: Array<() => void> = []
    const value = readReply(reply(many(12_000, plain)), 'daemon_klines', { deferLong: true, later: (fn) => queue.push(fn) }) as { ok: { klines: unknown[] } }
    const part = laterPart(value.ok.klines)!
    queue.shift()!()
    part.cancel()
    while (queue.length) queue.shift()!()
    part.finish()
    expect(part.settled()).toBe(false)
  })
})

describe('through the shell channel', () => {
  type W = { webkit?: unknown }
  afterEach(() => {
    delete (globalThis as W).webkit
  })
  const shell = (text: string) => {
    ;(globalThis as W).webkit = { messageHandlers: { ipc: { postMessage: async () => text } } }
  }

  it('a deferring call gets the latest bars first and the rest after the next frame; a plain call gets all', async () => {
    const text = reply(many(6000, plain))
    shell(text)
    const first = await invokeDeferring<{ klines: unknown[] }>('daemon_klines', {})
    expect(first.klines).toHaveLength(FIRST_ELEMENTS)
    const older = await laterPart(first.klines)!.done
    expect([...older, ...first.klines]).toEqual(JSON.parse(text).ok.klines)
    const all = await invoke<{ klines: unknown[] }>('daemon_klines', {})
    expect(all.klines).toHaveLength(6000)
  })

  it('rejects an unreadable long reply as it always has', async () => {
    shell(reply(many(6000, plain)).slice(0, -2))
    await expect(invokeDeferring('daemon_klines', {})).rejects.toBe('unreadable reply to daemon_klines')
  })
})
