import { describe, it, expect, beforeAll, afterAll } from 'vitest'
import { normalizeDecimalInput, normalizeDecimalText } from './decimalInput'

describe('decimal input', () => {
  let remove: () => void
  beforeAll(() => {
    remove = normalizeDecimalInput(window)
  })
  afterAll(() => remove())

  it.each([
    ['1 234,5', '1234.5'],
    ['1\u00a0234,5', '1234.5'],
    ['1\u202f234\t5', '12345'],
    ['0,1,2', '0.1.2'],
    ['12.5', '12.5'],
  ])('normalizeDecimalText(%j) = %j', (text, out) => expect(normalizeDecimalText(text)).toBe(out))

  function field(inputmode: string | null, type = 'text') {
    const input = document.createElement('input')
    input.type = type
    if (inputmode) input.setAttribute('inputmode', inputmode)
    document.body.append(input)
    return input
  }
  function type(input: HTMLInputElement, value: string, caret = value.length) {
    input.value = value
    input.setSelectionRange(caret, caret)
    input.dispatchEvent(new Event('input', { bubbles: true }))
  }

  it('rewrites a decimal field before its own handler sees the value, keeping the caret at the end', () => {
    const input = field('decimal')
    let seen = ''
    input.addEventListener('input', () => (seen = input.value))
    type(input, '1 234,5')
    expect(input.value).toBe('1234.5')
    expect(seen).toBe('1234.5')
    expect(input.selectionStart).toBe(6)
  })
  it('moves a caret in the middle back by the removed characters', () => {
    const input = field('decimal')
    type(input, '1 234,5', 4)
    expect(input.value).toBe('1234.5')
    expect(input.selectionStart).toBe(3)
  })
  it.each([[null], ['numeric']])('leaves a field with inputmode %j alone', (mode) => {
    const input = field(mode)
    type(input, '1 234,5')
    expect(input.value).toBe('1 234,5')
  })
})
