import { describe, expect, it, vi } from 'vitest'
import { finish, sliced, type Work } from './slices'

function* count(n: number, log: number[]): Work<number> {
  let sum = 0
  for (let i = 0; i < n; i++) {
    log.push(i)
    sum += i
    yield
  }
  return sum
}

describe('work done in slices', () => {
  it('gives the plain result when run to its end', () => {
    expect(finish(count(4, []))).toBe(6)
  })

  it('hands the thread back between slices and stops when asked', async () => {
    vi.useFakeTimers()
    try {
      let now = 0
      vi.spyOn(performance, 'now').mockImplementation(() => now)
      const log: number[] = []
      const done = vi.fn()
      // every step takes 10 ms: a 25 ms slice holds three of them
      const work = (function* () {
        const r = yield* count(10, log)
        return r
      })()
      const step = work.next.bind(work)
      work.next = () => ((now += 10), step())
      const stop = sliced(work, done, { budget: 25 })
      expect(log).toEqual([])
      await vi.advanceTimersToNextTimerAsync()
      expect(log).toEqual([0, 1, 2])
      await vi.advanceTimersToNextTimerAsync()
      expect(log).toHaveLength(6)
      stop()
      await vi.advanceTimersByTimeAsync(100)
      expect(log).toHaveLength(6)
      expect(done).not.toHaveBeenCalled()

      const now2 = vi.fn()
      sliced(count(2, []), now2, { now: true })
      // a small piece of work is done before the call returns
      expect(now2).toHaveBeenCalledWith(1)
    } finally {
      vi.restoreAllMocks()
      vi.useRealTimers()
    }
  })
})
