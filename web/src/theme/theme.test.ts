import { describe, it, expect, beforeEach, afterEach, vi } from 'vitest'
import { FakeBridge } from '../testing/fakeBridge'
import { appliedTheme, initTheme, readStoredTheme, setThemeChoice, themeChoice, themeRgba, themeVar } from '.'

// A controllable "(prefers-color-scheme: light)".
function systemPrefers(light: boolean) {
  const listeners = new Set<() => void>()
  const mql = {
    matches: light,
    addEventListener: (_: string, fn: () => void) => listeners.add(fn),
    removeEventListener: (_: string, fn: () => void) => listeners.delete(fn),
  }
  vi.stubGlobal('matchMedia', () => mql)
  return {
    set(next: boolean) {
      mql.matches = next
      listeners.forEach((fn) => fn())
    },
  }
}

describe('theme', () => {
  const fake = new FakeBridge()
  beforeEach(() => {
    localStorage.clear()
    fake.reset()
    fake.install()
  })
  afterEach(() => {
    fake.uninstall()
    vi.unstubAllGlobals()
  })

  it.each([
    ['system', 'system'],
    ['blue', 'system'],
    [null, 'system'],
    ['dark', 'dark'],
    ['light', 'light'],
  ])('a stored %j reads as %j', (stored, choice) => {
    if (stored !== null) localStorage.setItem('vokla.theme', stored)
    expect(readStoredTheme()).toBe(choice)
  })
  it('reads blocked storage as system', () => {
    const orig = Storage.prototype.getItem
    Storage.prototype.getItem = () => {
      throw new Error('blocked')
    }
    try {
      expect(readStoredTheme()).toBe('system')
    } finally {
      Storage.prototype.getItem = orig
    }
  })

  it('follows the system while the choice is system, without telling the frame again', () => {
    const os = systemPrefers(false)
    initTheme()
    expect(appliedTheme.value).toBe('dark')
    expect(document.documentElement.dataset.theme).toBe('dark')
    expect(fake.callsOf('plugin:window|set_theme')).toEqual([{ label: 'main', value: null }])
    os.set(true)
    expect(appliedTheme.value).toBe('light')
    expect(document.documentElement.dataset.theme).toBe('light')
    expect(fake.callsOf('plugin:window|set_theme')).toHaveLength(1)
    expect(localStorage.getItem('vokla.theme')).toBeNull()
  })

  it('keeps a chosen palette against the system and stores every choice', () => {
    const os = systemPrefers(true)
    initTheme()
    setThemeChoice('dark')
    os.set(true)
    expect(appliedTheme.value).toBe('dark')
    expect(themeChoice.value).toBe('dark')
    setThemeChoice('system')
    expect(appliedTheme.value).toBe('light')
    expect(localStorage.getItem('vokla.theme')).toBe('system')
    expect(fake.callsOf('plugin:window|set_theme').map((a) => a.value)).toEqual([null, 'dark', null])
  })

  it('ignores a frame that refuses the theme, at once or later', () => {
    systemPrefers(false)
    fake.reject('plugin:window|set_theme', 'not allowed')
    expect(() => setThemeChoice('light')).not.toThrow()
    expect(appliedTheme.value).toBe('light')
  })

  it('serves palette variables from a cache emptied by every change of theme', () => {
    systemPrefers(false)
    const root = document.documentElement
    root.style.setProperty('--danger-rgb', ' 220, 76, 76 ')
    setThemeChoice('dark')
    expect(themeVar('danger-rgb')).toBe('220, 76, 76')
    expect(themeRgba('danger', 0.45)).toBe('rgba(220, 76, 76, 0.45)')
    root.style.setProperty('--danger-rgb', '217, 58, 67')
    expect(themeVar('danger-rgb')).toBe('220, 76, 76')
    setThemeChoice('light')
    expect(themeVar('danger-rgb')).toBe('217, 58, 67')
    root.style.removeProperty('--danger-rgb')
  })
})
