// Long computations over a whole report written as generators that yield between pieces of
// work, so that the page runs them a slice at a time in tasks of their own instead of holding
// the main thread for all of it. The same generator run to its end gives the plain result.

export type Work<T> = Generator<void, T, void>

/** How many items a loop handles between two yields: small enough that a slice ends soon after
 * its budget, large enough that the yields cost nothing next to the work. */
export const CHUNK = 256

/** A task's share of work before it hands the thread back. */
export const SLICE_MS = 25

export function finish<T>(work: Work<T>): T {
  for (;;) {
    const step = work.next()
    if (step.done) return step.value
  }
}

/** Runs the work in tasks of its own until done, then hands its result on; the returned
 * function stops it. `now` runs the first slice at once, so that small work is done before the
 * call returns, as if it had not been sliced. */
export function sliced<T>(work: Work<T>, done: (value: T) => void, { budget = SLICE_MS, now = false } = {}): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null
  const run = () => {
    timer = null
    const end = performance.now() + budget
    for (;;) {
      const step = work.next()
      if (step.done) return done(step.value)
      if (performance.now() >= end) break
    }
    timer = setTimeout(run, 0)
  }
  if (now) run()
  else timer = setTimeout(run, 0)
  return () => {
    if (timer !== null) clearTimeout(timer)
    timer = null
  }
}

type Column = Float64Array | Int32Array | Uint8Array

/** The column with room for at least `n` values: itself when it has it, else a copy at least
 * twice as long. A long report's results are built in such columns rather than in records. */
export function grown<T extends Column>(column: T, n: number): T {
  if (n <= column.length) return column
  const more = new (column.constructor as new (n: number) => T)(Math.max(n, column.length * 2))
  more.set(column)
  return more
}
