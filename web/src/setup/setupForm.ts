// The install form's conversion to the installer's parameters, and the screen's derived states.

/** The daemon port every install asks for. */
export const INSTALL_DAEMON_PORT = 8443
/** Where a user without a server can rent one. */
export const VPS_SIGNUP_URL = 'https://www.hetzner.com/cloud'

export const INSTALL_STEPS = [
  'connecting',
  'preflight',
  'maintenance_key',
  'provision',
  'deliver_binary',
  'identity',
  'systemd',
  'firewall',
  'healthcheck',
  'done',
] as const

export interface InstallParams {
  host: string
  ssh_port: number | string
  user: string
  password: string | null
  private_key: string | null
  key_passphrase: string | null
  daemon_port: number
  rotate_token: boolean
}

export interface InstallFields {
  host: string
  port: number | string
  user: string
  password: string
}

export type SetupTab = 'install' | 'join'
export type Notice = 'key_changed' | 'token_lost' | null

/**
 * The port field holds a number once its text reads as one; anything else is sent as typed, so
 * the native side's argument check gives the message rather than a second check here.
 */
export function portValue(text: string): number | string {
  const trimmed = text.trim()
  if (trimmed === '') return text
  const n = Number(trimmed)
  return Number.isFinite(n) ? n : text
}

export function installParams(fields: InstallFields, rotate: boolean): InstallParams {
  return {
    host: fields.host.trim(),
    ssh_port: fields.port,
    user: fields.user.trim() || 'root',
    // a password may begin or end with a blank: it goes exactly as typed
    password: fields.password,
    private_key: null,
    key_passphrase: null,
    daemon_port: INSTALL_DAEMON_PORT,
    rotate_token: rotate,
  }
}

export function initialTab(serverKnown: boolean, reconnecting: boolean): SetupTab {
  if (reconnecting) return 'install'
  return serverKnown ? 'join' : 'install'
}

export function noticeOf(lastRefusal: string): Notice {
  if (lastRefusal === 'host_key_changed') return 'key_changed'
  if (lastRefusal === 'daemon_token_lost') return 'token_lost'
  return null
}

/** Install and join never run together: both rewrite this device's server record. */
export function canPair(code: string, pairing: boolean, installing: boolean): boolean {
  return code.trim() !== '' && !pairing && !installing
}
