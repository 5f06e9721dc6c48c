// Connection helpers that the header, the start dialog and the settings panels share.
import { exchangeName } from '../format/timeframes'
import type { ConnectionView } from '../bridge/records'

export const MAX_CONNECTIONS = 3
export const MULTI_CONNECTION_VERSION = '1.4.0'
export const KEY_EXPIRY_WARN_DAYS = 14
export const MS_PER_DAY = 86_400_000

type Named = Pick<ConnectionView, 'exchange' | 'label'>
type Moded = { exchange: string; mode: string | null | undefined }

export function connectionName(connection: Named): string {
  const label = (connection.label ?? '').trim()
  return label || exchangeName(connection.exchange)
}

export function modeLabelKey(connection: Moded): string {
  return `settings.keys.mode.${connection.exchange}.${connection.mode}.label`
}

export function isDemoMode(connection: { mode: string | null | undefined }): boolean {
  return connection.mode === 'demo' || connection.mode === 'testnet'
}

export function exchangeMark(exchange: string): string {
  return exchange === 'hyperliquid' ? 'HL' : 'BB'
}

/** Whole days left until a time, rounded up; a time already past still counts as one day. */
export function daysUntil(ms: number, now: number = Date.now()): number {
  return Math.max(1, Math.ceil((ms - now) / MS_PER_DAY))
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms))

/**
 * Waits for a daemon that restarts to apply new keys: a first pause, then up to 20 questions a
 * second apart. Giving up is silent; the caller carries on as if the daemon had answered, and the
 * next sync shows its real state.
 */
export async function waitForDaemon(ask: () => Promise<unknown>): Promise<void> {
  await sleep(2000)
  for (let i = 0; i < 20; i++) {
    try {
      await ask()
      return
    } catch {
      if (i < 19) await sleep(1000)
    }
  }
}
