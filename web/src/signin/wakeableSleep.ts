// A delay that a caller elsewhere can end early. One pending delay is tracked: the poll loop's.
let wake: (() => void) | null = null

export function wakeableSleep(ms: number): Promise<void> {
  return new Promise((resolve) => {
    const done = () => {
      clearTimeout(timer)
      if (wake === done) wake = null
      resolve()
    }
    const timer = setTimeout(done, ms)
    wake = done
  })
}

export function wakeSleep(): void {
  wake?.()
}
