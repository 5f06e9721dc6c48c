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
// where handler is the number the page chose when it registered and event.id the registration's
// id that the native side gave back.
interface Registration {
  fn: Handler
  eventId?: unknown
}
const handlers = new Map<number, Registration>()
let nextHandler = 1

const ipc = {
  dispatch(handler: number, event: BridgeEvent): void {
    const r = handlers.get(handler)
    if (!r) return
    // Registrations the page before this one made in its last moments (below) carry the same
    // numbers as this page's own: an event for one of those is not this handler's.
    if (r.eventId !== undefined && event.id != null && event.id !== r.eventId) return
    try {
      r.fn(event)
    } catch (err) {
      console.error(err)
    }
  },
}

// `globalThis` always stands for the window's current page. A page loaded again in its first
// seconds is replaced while its code is still registering its listeners, and that code goes on
// for a moment after the new page has started: it reaches the new page's window and would put
// its own entry there. So the entry this module puts in place when it is loaded stands, and a
// registration only fills the entry in where there is none.
function installDispatch(replace: boolean): void {
  const w = globalThis as unknown as { __ZORVAN_IPC__?: typeof ipc }
  if (replace || !w.__ZORVAN_IPC__) w.__ZORVAN_IPC__ = ipc
}
installDispatch(true)

export async function listen<P = unknown>(
  event: string,
  handler: (event: BridgeEvent<P>) => void,
): Promise<() => void> {
  installDispatch(false)
  const id = nextHandler++
  const registration: Registration = { fn: handler as Handler }
  handlers.set(id, registration)
  let eventId: unknown
  try {
    eventId = await invoke('plugin:event|listen', { event, handler: id })
  } catch (err) {
    handlers.delete(id)
    throw err
  }
  registration.eventId = eventId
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
