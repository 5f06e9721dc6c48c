import { describe, it, expect, vi, beforeEach, afterEach } from 'vitest'
import { effectScope } from 'vue'
import { useTapConfirm, useTwoTapConfirm } from './useTapConfirm'

describe('useTapConfirm', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  it('runs the action only on a second tap of the same key within 4 s', () => {
    const { armed, tap } = useTapConfirm()
    const del = vi.fn()
    tap('a', del)
    expect(armed('a')).toBe(true)
    expect(del).not.toHaveBeenCalled()
    vi.advanceTimersByTime(3999)
    tap('a', del)
    expect(del).toHaveBeenCalledOnce()
    expect(armed('a')).toBe(false)
  })
  it('moves the arming to another key and disarms after 4 s', () => {
    const { armed, tap } = useTapConfirm()
    const del = vi.fn()
    tap(1, del)
    tap(2, del)
    expect([armed(1), armed(2)]).toEqual([false, true])
    tap(1, del)
    expect(del).not.toHaveBeenCalled()
    vi.advanceTimersByTime(4000)
    expect(armed(1)).toBe(false)
    tap(1, del)
    expect(del).not.toHaveBeenCalled()
  })
  it('keeps separate instances apart, disarms with its scope and has the terminal name too', () => {
    const scope = effectScope()
    const a = scope.run(() => useTwoTapConfirm())!
    const b = useTapConfirm()
    a.tap('x', () => {})
    b.tap('y', () => {})
    expect([a.armed('x'), b.armed('y')]).toEqual([true, true])
    scope.stop()
    expect(a.armed('x')).toBe(false)
  })
})
