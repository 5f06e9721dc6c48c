export interface ResetAction {
  id: 'logs' | 'trades' | 'bybit' | 'vps'
  allowedInPosition: boolean
  /** What the reset acts on: the daemon's main connection, or every connection of the daemon. */
  scope: 'main' | 'daemon'
  colour: 'grey' | 'amber' | 'red'
  icon: string
}

export const RESET_ACTIONS: readonly ResetAction[] = [
  { id: 'logs', allowedInPosition: true, scope: 'daemon', colour: 'grey', icon: 'M8 6h12M8 12h12M8 18h12M4 6h.01M4 12h.01M4 18h.01' },
  { id: 'trades', allowedInPosition: false, scope: 'daemon', colour: 'amber', icon: 'M3 17l6-6 4 4 8-8M15 7h6v6' },
  { id: 'bybit', allowedInPosition: false, scope: 'main', colour: 'amber', icon: 'M11 12l9-9M16 7l3 3M12 15a4 4 0 1 1-8 0 4 4 0 0 1 8 0z' },
  { id: 'vps', allowedInPosition: false, scope: 'daemon', colour: 'red', icon: 'M12 3v9M6.3 6.3a8 8 0 1 0 11.4 0' },
]

/** Symbols holding a position, on the main connection and on any connection, in store order. */
export function heldBy(coins: ReadonlyArray<{ connection: number; symbol: string; in_position: boolean }>): { main: string[]; all: string[] } {
  const open = coins.filter((c) => c.in_position)
  return { main: open.filter((c) => c.connection === 0).map((c) => c.symbol), all: [...new Set(open.map((c) => c.symbol))] }
}
