import { readReply } from './replyText'

// How commands reach the native side. The shell's channel is the default; tests put a fake in
// its place with `setTransport`.
export interface Transport {
  /**
   * Sends one command; resolves with its value, rejects with its rejection value. With
   * `deferLong`, a long list in the reply may come with its older part still being read
   * (`laterPart`); a transport that hands values over whole ignores it.
   */
  call(cmd: string, args: Record<string, unknown>, options?: CallOptions): Promise<unknown>
}

export interface CallOptions {
  deferLong?: boolean
}

export interface IpcHandler {
  postMessage(text: string): Promise<unknown>
}

function ipcHandler(): IpcHandler | undefined {
  const w = globalThis as unknown as { webkit?: { messageHandlers?: { ipc?: IpcHandler } } }
  return w.webkit?.messageHandlers?.ipc
}

/**
 * The answer to one message: its reply text, or the reply already parsed where the page
 * extension parsed a long one (`parsed` asks for that; a caller that reads the text in parts
 * leaves it out). The shell answers with its JSON text as the message of the channel's refusal
 * (it makes no JavaScript value of its own for an answer); a refusal whose message is no such text
 * is the channel's own failure and goes on as it came.
 */
export async function postForReply(handler: IpcHandler, message: string, parsed = false): Promise<Answered> {
  let text: string
  try {
    text = String(await handler.postMessage(message))
  } catch (e) {
    const refusal = (e as { message?: unknown } | null)?.message
    if (typeof refusal !== 'string' || !refusal.startsWith('{')) throw e
    text = refusal
  }
  const key = longAnswerKey(text)
  return key === null ? { text } : takeLongAnswer(key, parsed)
}

export type Answered = { text: string } | { value: unknown }

// A long answer comes as a key to take its text by, once: the native side hands it over off its
// main thread that way. Its own answers open with "ok" or "err".
const longAnswer = /^\{"large":"([0-9a-f]{32})"\}$/

function longAnswerKey(text: string): string | null {
  if (text.length > 64) return null
  return longAnswer.exec(text)?.[1] ?? null
}

// Where the shell's page extension runs in this page's process, it has the text already and gives
// it up by the key, as the text or parsed (an answer of the native side is an object, so null is
// only ever "no such key"); elsewhere the text waits to be fetched from the page's own origin.
type TakeAnswer = (key: string, parsed?: boolean) => unknown

async function takeLongAnswer(key: string, parsed: boolean): Promise<Answered> {
  const take = (globalThis as unknown as { __zorvanTakeAnswer?: TakeAnswer }).__zorvanTakeAnswer
  let taken: unknown
  try {
    taken = take?.(key, parsed)
  } catch {
    // It did not parse: as with a failed fetch, no text is left, and the reply is unreadable.
    return { text: '' }
  }
  if (parsed && taken !== null && taken !== undefined) return { value: taken }
  if (!parsed && typeof taken === 'string') return { text: taken }
  return { text: await fetchLongAnswer(key) }
}

async function fetchLongAnswer(key: string): Promise<string> {
  // A failed fetch leaves no reply text; the caller reports the reply as unreadable.
  const response = await fetch(new URL(`/__answer/${key}`, globalThis.location.href), { cache: 'no-store' }).catch(
    () => null,
  )
  if (!response || !response.ok) return ''
  try {
    return await response.text()
  } catch {
    return ''
  }
}

export const shellTransport: Transport = {
  async call(cmd, args, options) {
    const handler = ipcHandler()
    if (!handler) throw 'the native command channel is not available'
    const deferLong = options?.deferLong
    const answered = await postForReply(handler, JSON.stringify({ cmd, args }), !deferLong)
    let reply: unknown
    try {
      reply = 'value' in answered ? answered.value : readReply(answered.text, cmd, { deferLong })
    } catch {
      throw `unreadable reply to ${cmd}`
    }
    if (reply && typeof reply === 'object') {
      if ('ok' in reply) return (reply as { ok: unknown }).ok
      if ('err' in reply) throw (reply as { err: unknown }).err
    }
    throw `unreadable reply to ${cmd}`
  },
}

let current: Transport = shellTransport

export function setTransport(transport: Transport | null): void {
  current = transport ?? shellTransport
}

export function transport(): Transport {
  return current
}
