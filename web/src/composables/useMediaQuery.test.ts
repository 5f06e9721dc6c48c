import { describe, it, expect, vi, afterEach } from 'vitest'
import { effectScope } from 'vue'
import { useMediaQuery } from './useMediaQuery'

afterEach(() => vi.unstubAllGlobals())

describe('useMediaQuery', () => {
  it('follows change events and stops listening with its owner', () => {
    const listeners = new Set<() => void>()
    const mql = {
      matches: true,
      addEventListener: (_: string, fn: () => void) => listeners.add(fn),
      removeEventListener: (_: string, fn: () => void) => listeners.delete(fn),
    }
    const asked: string[] = []
    vi.stubGlobal('matchMedia', (q: string) => (asked.push(q), mql))
    const scope = effectScope()
    const phone = scope.run(() => useMediaQuery('(max-width: 600px)'))!
    expect(asked).toEqual(['(max-width: 600px)'])
    expect(phone.value).toBe(true)
    mql.matches = false
    listeners.forEach((fn) => fn())
    expect(phone.value).toBe(false)
    scope.stop()
    expect(listeners.size).toBe(0)
  })
  it('is false where media queries do not exist', () => {
    vi.stubGlobal('matchMedia', undefined)
    expect(useMediaQuery('(max-width: 600px)').value).toBe(false)
  })
})
