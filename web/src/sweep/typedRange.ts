// Values that the program puts into an axis's fields (a calculation's window, a report's seed, a
// stored form) are written as a person would type them. Sums such as 0.9 + 0.3 reach the form as
// 1.2000000000000002; the fields show what the form holds, and the form sends what it holds, so
// the value itself is put on the axis's own decimals, those of its step, before it becomes field
// text.

const MAX_DECIMALS = 10

// Within this of a value on the step's decimals a number is that value plus binary noise.
const NOISE = 1e-9

const rounded = (v: number, decimals: number) => Number(v.toFixed(decimals)) + 0

/** The decimals of a step: 0.05 → 2, 0.4 → 1, 5 → 0; a step that is not a positive number → 10. */
export function stepDecimals(step: unknown): number {
  const s = typeof step === 'number' && Number.isFinite(step) ? rounded(step, MAX_DECIMALS) : 0
  if (!(s > 0)) return MAX_DECIMALS
  const fraction = s.toFixed(MAX_DECIMALS).split('.')[1]!.replace(/0+$/, '')
  return fraction.length
}

/**
 * A number as typed on an axis of that step: 1.2000000000000002 with step 0.1 is 1.2. A value
 * that lies off the step's decimals by more than noise is a value of its own (a configuration's
 * take of 1.25 seeded on a 0.1 axis, an RSI level of 0.5 pinned on a step of 1) and keeps its
 * digits, losing only the noise past the tenth decimal.
 */
export function typedValue(v: number, step: unknown): number {
  if (!Number.isFinite(v)) return v
  const onStep = rounded(v, stepDecimals(step))
  if (Math.abs(onStep - v) <= NOISE * Math.max(1, Math.abs(v))) return onStep
  return rounded(v, MAX_DECIMALS)
}

/** A copy of an axis with its numeric ends written as typed; an end that holds text stays. */
export function typedRange<R extends { min: unknown; max: unknown; step: unknown }>(r: R): R {
  // A step finer than the tenth decimal is kept as it is rather than turned into 0.
  const step = typeof r.step === 'number' && rounded(r.step, MAX_DECIMALS) > 0 ? rounded(r.step, MAX_DECIMALS) : r.step
  const end = (v: unknown) => (typeof v === 'number' ? typedValue(v, step) : v)
  return { ...r, min: end(r.min), max: end(r.max), step }
}
