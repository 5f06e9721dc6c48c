export const NOTIFY_CHANNELS = ['email', 'telegram'] as const
export type NotifyChannel = (typeof NOTIFY_CHANNELS)[number]
export const TELEGRAM_POLL_MS = 3000

export interface NotifyItem {
  key: string
  label: string
}
export interface NotifyGroup {
  key: string
  label: string
  items: NotifyItem[]
}
export interface NotificationSettings {
  email: { address: string; enabled: boolean; verified: boolean; digest_hint: string; prefs: Record<string, boolean> }
  telegram: {
    available: boolean
    connected: boolean
    blocked: boolean
    bot_username: string
    username: string | null
    pending: { deep_link: string; code: string; expires_at: string } | null
    prefs: Record<string, boolean>
  }
  groups: NotifyGroup[]
}

export type GroupState = 'all' | 'some' | 'none'

export const NOTIFY_GROUP_STYLES: Record<string, string> = { trades: 'blue', errors: 'red', server: 'teal', account: 'violet' }
export const groupStyle = (key: string) => NOTIFY_GROUP_STYLES[key] ?? 'grey'

/** An event the channel's preferences do not name counts as ticked. */
export function isTicked(prefs: Record<string, boolean> | null | undefined, key: string): boolean {
  return prefs?.[key] ?? true
}

export function groupState(prefs: Record<string, boolean> | null | undefined, group: NotifyGroup): GroupState {
  const ticked = group.items.filter((i) => isTicked(prefs, i.key)).length
  if (ticked === group.items.length) return 'all'
  return ticked === 0 ? 'none' : 'some'
}

export function channelOn(s: NotificationSettings, channel: NotifyChannel): boolean {
  return channel === 'email' ? !!s.email?.enabled : !!s.telegram?.connected
}

// Only Telegram's own short links to a bot with a start code are opened; the account service
// is trusted for the link's content, not for where it leads.
const TELEGRAM_LINK = /^https:\/\/t\.me\/[A-Za-z0-9_]{5,32}\?start=[A-Za-z0-9_-]{1,64}$/
export const isTelegramLink = (link: unknown): link is string => typeof link === 'string' && TELEGRAM_LINK.test(link)

/** Whether a link is pending and the poll must stop because its code has run out. */
export function linkExpired(expiresAt: string | null | undefined, now: number): boolean {
  const at = Date.parse(String(expiresAt ?? ''))
  return Number.isFinite(at) && at <= now
}

/**
 * Sends changes one after the other. Only the answer of the last change waiting is applied,
 * so answers that arrive while the user keeps ticking never undo newer local changes.
 */
export class UpdateQueue<B, R> {
  private waiting = 0
  private tail: Promise<void> = Promise.resolve()

  constructor(
    private send: (body: B) => Promise<R>,
    private onLast: (reply: R) => void,
    private onSuccess: () => void,
    private onFailure: (err: unknown) => Promise<void> | void,
  ) {}

  get pending(): number {
    return this.waiting
  }

  push(body: B): Promise<void> {
    this.waiting++
    this.tail = this.tail.then(async () => {
      try {
        const reply = await this.send(body)
        if (this.waiting === 1) this.onLast(reply)
        this.onSuccess()
      } catch (err) {
        await this.onFailure(err)
      } finally {
        this.waiting--
      }
    })
    return this.tail
  }
}
