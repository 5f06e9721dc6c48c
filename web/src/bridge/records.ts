// Reply records of the native commands that the frame itself reads. Replies keep the native
// side's snake_case field names.
import type { Refusal } from './errors'

export type ErrorBody = Refusal

export interface SessionStatusView {
  logged_in: boolean
  vps_connected: boolean
  vps_host: string | null
  locale: string | null
}

export type LoginPollOutcome =
  | { outcome: 'pending' | 'slow_down' | 'approved' | 'denied' | 'expired' }
  | { outcome: 'failed'; error: ErrorBody }

export interface ConnectionView {
  id: number
  exchange: 'bybit' | 'hyperliquid'
  mode: 'mainnet' | 'demo' | 'testnet'
  account: string | null
  label: string | null
  primary: boolean
  quote_asset: string
}

export interface DaemonSyncReport {
  version: string
  protocol_ok: boolean
  daemon_protocol: number
  client_protocol: number
  quote_asset: string
  exchange: 'bybit' | 'hyperliquid'
  disk_free_bytes: number | null
  connections: ConnectionView[]
}

export interface PairingCodeView {
  svg: string
  text: string
}

export interface SystemReport {
  info: Record<string, unknown> | null
  rtt_ms: number
}

/** Reply of login_start: a running device sign-in. `device_code` is the secret handle. */
export interface DeviceCodeResponse {
  device_code: string
  user_code: string
  verification_uri: string
  verification_uri_complete: string
  interval: number
  expires_in: number
}
