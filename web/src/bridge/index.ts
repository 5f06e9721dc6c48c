import { transport } from './transport'

export { setTransport, type Transport, type CallOptions } from './transport'
export { laterPart, type LaterPart } from './replyText'
export { isRefusal, refusalCode, errorText, errorTextOr, stageText, type Refusal } from './errors'

export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return transport().call(cmd, args) as Promise<T>
}

/**
 * `invoke` for a reply whose long list the caller can take in two steps: the list may hold only
 * its latest elements at first, the older ones following through `laterPart` of it.
 */
export function invokeDeferring<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return transport().call(cmd, args, { deferLong: true }) as Promise<T>
}

export interface BridgeEvent<P = unknown> {
  event: string
  id: number
  payload: P
}
type Handler = (event: BridgeEvent<any>) => void

// The native side delivers events by calling window.__ZORVAN_IPC__.dispatch(handler, event),
// where handler is the number the page chose when it registered.
const handlers = new Map<number, Handler>()
let nextHandler = 1

function installDispatch(): void {
  const w = globalThis as unknown as { __ZORVAN_IPC__?: { dispatch: (h: number, e: BridgeEvent) => void } }
  if (w.__ZORVAN_IPC__) return
  w.__ZORVAN_IPC__ = {
    dispatch(handler, event) {
      const fn = handlers.get(handler)
      if (!fn) return
      try {
        fn(event)
      } catch (err) {
        console.error(err)
      }
    },
  }
}
installDispatch()

export async function listen<P = unknown>(
  event: string,
  handler: (event: BridgeEvent<P>) => void,
): Promise<() => void> {
  installDispatch()
  const id = nextHandler++
  handlers.set(id, handler as Handler)
  let eventId: unknown
  try {
    eventId = await invoke('plugin:event|listen', { event, handler: id })
  } catch (err) {
    handlers.delete(id)
    throw err
  }
  let done = false
  return () => {
    if (done) return
    done = true
    handlers.delete(id)
    invoke('plugin:event|unlisten', { event, eventId }).catch(() => {})
  }
}

export function openUrl(url: string): Promise<void> {
  return invoke<void>('plugin:opener|open_url', { url })
}

export function copyText(text: string, label?: string): Promise<void> {
  return invoke<void>('plugin:clipboard-manager|write_text', label === undefined ? { text } : { text, label })
}
