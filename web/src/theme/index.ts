import { ref, readonly } from 'vue'
import { invoke } from '../bridge'
import { readStored, writeStored } from '../storage'

export const THEME_CHOICES = ['dark', 'light', 'system'] as const
export type ThemeChoice = (typeof THEME_CHOICES)[number]
export type AppliedTheme = 'dark' | 'light'

const THEME_KEY = 'vokla.theme'
const LIGHT_QUERY = '(prefers-color-scheme: light)'

const choice = ref<ThemeChoice>('system')
const applied = ref<AppliedTheme>('dark')
export const themeChoice = readonly(choice)
export const appliedTheme = readonly(applied)

const cache = new Map<string, string>()

export function readStoredTheme(): ThemeChoice {
  const stored = readStored(THEME_KEY)
  return stored === 'dark' || stored === 'light' ? stored : 'system'
}

function lightQuery(): MediaQueryList | null {
  try {
    return typeof matchMedia === 'function' ? matchMedia(LIGHT_QUERY) : null
  } catch {
    return null
  }
}

export function applyTheme(): void {
  const c = choice.value
  applied.value = c === 'system' ? (lightQuery()?.matches ? 'light' : 'dark') : c
  if (typeof document !== 'undefined') document.documentElement.dataset.theme = applied.value
  cache.clear()
}

export function syncWindowTheme(): void {
  const value = choice.value === 'system' ? null : choice.value
  // The frame follows the system by itself once told null; a failure leaves the page palette
  // in force, so it is ignored.
  try {
    invoke('plugin:window|set_theme', { label: 'main', value }).catch(() => {})
  } catch {
    // a transport that throws at once counts as a failure too
  }
}

export function setThemeChoice(next: ThemeChoice): void {
  choice.value = next
  writeStored(THEME_KEY, next)
  applyTheme()
  syncWindowTheme()
}

export function themeVar(name: string): string {
  const hit = cache.get(name)
  if (hit !== undefined) return hit
  const value =
    typeof document === 'undefined'
      ? ''
      : getComputedStyle(document.documentElement).getPropertyValue('--' + name).trim()
  cache.set(name, value)
  return value
}

/** The interface's font family, for text drawn on a canvas (which inherits nothing from the page). */
export function uiFontFamily(): string {
  return themeVar('font-ui') || 'sans-serif'
}

/** A canvas font in the interface's family: `size` px, at `weight` when given. */
export function uiFont(size: number, weight?: number): string {
  return `${weight ? `${weight} ` : ''}${size}px ${uiFontFamily()}`
}

export function themeRgba(name: string, alpha: number): string {
  return `rgba(${themeVar(name + '-rgb')}, ${alpha})`
}

let following = false

/** Reads the stored choice, applies it, tells the window frame and follows the system. */
export function initTheme(): void {
  choice.value = readStoredTheme()
  applyTheme()
  syncWindowTheme()
  if (following) return
  const query = lightQuery()
  if (!query) return
  following = true
  const onChange = () => {
    if (choice.value === 'system') applyTheme()
  }
  if (typeof query.addEventListener === 'function') query.addEventListener('change', onChange)
  else query.addListener?.(onChange)
}
