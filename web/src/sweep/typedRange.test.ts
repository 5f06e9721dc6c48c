import { describe, it, expect } from 'vitest'
import { stepDecimals, typedRange, typedValue } from './typedRange'

describe('axis values written as typed', () => {
  it.each([
    [0.05, 2],
    [0.4, 1],
    [0.1, 1],
    [0.30000000000000004, 1],
    [0.001, 3],
    [5, 0],
    [1, 0],
    [0, 10],
    [-0.1, 10],
    ['0.1', 10],
    [Number.NaN, 10],
  ])('a step of %j has %i decimals', (step, decimals) => {
    expect(stepDecimals(step)).toBe(decimals)
  })

  it.each([
    // binary sums land on the step's decimals
    [0.1 + 0.2, 0.1, '0.3'],
    [1.2000000000000002, 0.1, '1.2'],
    [0.4 + 0.1 * 8, 0.1, '1.2'],
    [1.2 + 0.05 * 3, 0.05, '1.35'],
    [0.15000000000000002, 0.05, '0.15'],
    [14.000000000000002, 1, '14'],
    [10.000000000000002, 5, '10'],
    [1.5000000000000002, 0.30000000000000004, '1.5'],
    // negative and zero, never "-0"
    [-0.30000000000000004, 0.1, '-0.3'],
    [-1 + 0.1 * 10, 0.1, '0'],
    [-1e-17, 0.1, '0'],
    [0, 0.1, '0'],
    // a value of its own keeps its digits, losing only the noise
    [1.25, 0.1, '1.25'],
    [27.5, 1, '27.5'],
    [0.1, 1, '0.1'],
    [0.30000000000000004, 1, '0.3'],
    [-0.55, 0.1, '-0.55'],
    // no usable step: ten decimals at most
    [1.2000000000000002, 0, '1.2'],
    [1.2000000000000002, '0.1', '1.2'],
    [1 / 3, Number.NaN, '0.3333333333'],
    [Number.NaN, 0.1, 'NaN'],
    [Number.POSITIVE_INFINITY, 1, 'Infinity'],
  ])('%j on a step of %j reads %j', (value, step, text) => {
    const typed = typedValue(value, step)
    expect(String(typed)).toBe(text)
    expect(Object.is(typed, -0)).toBe(false)
  })

  it('writes both ends on the step, cleans the step, and leaves typed text alone', () => {
    expect(typedRange({ min: 0.4, max: 1.2000000000000002, step: 0.1 })).toEqual({ min: 0.4, max: 1.2, step: 0.1 })
    expect(typedRange({ min: 0.9, max: 1.2000000000000002, step: 0.30000000000000004 })).toEqual({ min: 0.9, max: 1.2, step: 0.3 })
    expect(typedRange({ min: '1.20', max: 1.2000000000000002, step: '0.1' })).toEqual({ min: '1.20', max: 1.2, step: '0.1' })
    expect(typedRange({ min: 5, max: 5, step: 1e-12 })).toEqual({ min: 5, max: 5, step: 1e-12 })
  })
})
