export const SETTINGS_TABS = ['server', 'keys', 'notify', 'cache', 'logs', 'reset', 'app'] as const
export type SettingsTab = (typeof SETTINGS_TABS)[number]

export function isSettingsTab(id: unknown): id is SettingsTab {
  return SETTINGS_TABS.includes(id as SettingsTab)
}

/** "keys:add" → the keys tab with the sub-target "add"; anything unknown opens the server tab. */
export function parseTabTarget(target: string | null | undefined): { tab: SettingsTab; sub: string } {
  const [id = '', sub = ''] = String(target ?? '').split(':')
  return { tab: isSettingsTab(id) ? id : 'server', sub: isSettingsTab(id) ? sub : '' }
}

/**
 * Scroll offset that puts the active button in the middle of a rail scrolling sideways; null when
 * the rail does not overflow.
 */
export function centredScroll(rail: { scrollWidth: number; clientWidth: number; scrollLeft: number; left: number }, button: { left: number; width: number }): number | null {
  if (rail.scrollWidth <= rail.clientWidth) return null
  const edge = button.left - rail.left + rail.scrollLeft
  return Math.max(0, edge - (rail.clientWidth - button.width) / 2)
}
