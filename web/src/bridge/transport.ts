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
 * The reply text of one message. The shell answers with its JSON text as the message of the
 * channel's refusal (it makes no JavaScript value of its own for an answer); a refusal whose
 * message is no such text is the channel's own failure and goes on as it came.
 */
export async function postForReply(handler: IpcHandler, message: string): Promise<string> {
  try {
    return String(await handler.postMessage(message))
  } catch (e) {
    const text = (e as { message?: unknown } | null)?.message
    if (typeof text === 'string' && text.startsWith('{')) return text
    throw e
  }
}

export const shellTransport: Transport = {
  async call(cmd, args, options) {
    const handler = ipcHandler()
    if (!handler) throw 'the native command channel is not available'
    const text = await postForReply(handler, JSON.stringify({ cmd, args }))
    let reply: unknown
    try {
      reply = readReply(text, cmd, { deferLong: options?.deferLong })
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
