// The status chip's reading of the daemon: silent, a side behind, no stream, or fine.
export type Tone = 'ok' | 'neutral' | 'warn' | 'stale' | 'bad'
export type DaemonState = 'silent' | 'behind' | 'ahead' | 'stream' | 'ok'

export interface StatusInput {
  daemonVersion: string
  daemonBehind: boolean
  terminalBehind: boolean
  online: boolean
  syncing: boolean
}

const STATES: Record<DaemonState, { tone: Tone; word: string; note: string }> = {
  silent: { tone: 'bad', word: 'terminal.daemon_silent', note: 'terminal.status.daemon_silent' },
  behind: { tone: 'stale', word: 'terminal.status.daemon_behind', note: 'terminal.status.daemon_behind_note' },
  ahead: { tone: 'stale', word: 'terminal.status.terminal_behind', note: 'terminal.status.terminal_behind_note' },
  stream: { tone: 'warn', word: 'terminal.status.no_stream', note: 'terminal.status.daemon_no_stream' },
  ok: { tone: 'ok', word: '', note: 'terminal.status.daemon_ok' },
}

export function daemonState(s: StatusInput): DaemonState {
  if (!s.daemonVersion) return 'silent'
  if (s.daemonBehind) return 'behind'
  if (s.terminalBehind) return 'ahead'
  if (!s.online) return 'stream'
  return 'ok'
}

export function stateInfo(state: DaemonState) {
  return STATES[state]
}

/** The chip's colour and word (message keys). */
export function chipLook(s: StatusInput): { tone: Tone; word: string } {
  if (s.syncing && !s.daemonVersion) return { tone: 'neutral', word: 'terminal.checking' }
  const info = STATES[daemonState(s)]
  return { tone: info.tone, word: info.tone === 'ok' ? 'terminal.status.running' : info.word }
}
