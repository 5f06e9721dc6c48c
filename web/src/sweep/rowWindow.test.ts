import { describe, expect, it } from 'vitest'
import { ROW_BUFFER, assignSlots, wantedRows, type RowRange, type RowView } from './rowWindow'

const H = 30
const view = (scrollTop: number, count = 10_000): RowView => ({ count, rowHeight: H, viewHeight: 600, scrollTop })
const shown = (slots: readonly (number | null)[]) => slots.filter((i): i is number => i !== null).sort((a, b) => a - b)
const span = (r: RowRange) => Array.from({ length: r.end - r.start }, (_, k) => r.start + k)

describe('row window', () => {
  it.each([
    ['the top', view(0), { start: 0, end: 20 + ROW_BUFFER }],
    ['the middle', view(3000), { start: 100 - ROW_BUFFER, end: 120 + ROW_BUFFER }],
    ['between two rows', view(3015), { start: 100 - ROW_BUFFER, end: 121 + ROW_BUFFER }],
    ['the bottom', view(10_000 * H - 600), { start: 10_000 - 20 - ROW_BUFFER, end: 10_000 }],
    ['a short table', view(0, 5), { start: 0, end: 5 }],
    ['a table that shrank under the scroll position', view(3000, 50), { start: 50, end: 50 }],
    ['an empty table', view(0, 0), { start: 0, end: 0 }],
  ])('holds the rows in view and their buffer at %s', (_name, v, want) => {
    expect(wantedRows(v)).toEqual(want)
  })
})

describe('row pool', () => {
  it('keeps the rows that stay and hands the freed elements to the rows that come', () => {
    let slots = assignSlots([], wantedRows(view(0)))
    expect(slots).toEqual(span(wantedRows(view(0))))
    for (const top of [90, 400, 1200, 1100, 30_000, 0]) {
      const want = wantedRows(view(top))
      const next = assignSlots(slots, want)
      expect(shown(next)).toEqual(span(want))
      // A row still wanted keeps its element; the pool grows only to the largest window.
      next.forEach((i, s) => {
        if (slots[s] !== null && slots[s]! >= want.start && slots[s]! < want.end) expect(i).toBe(slots[s])
      })
      expect(next.length).toBe(Math.max(slots.length, want.end - want.start))
      slots = next
    }
  })

  it('grows for a taller window and leaves spare elements empty for a shorter table', () => {
    const small = assignSlots([], { start: 0, end: 10 })
    const tall = assignSlots(small, { start: 0, end: 30 })
    expect(tall.slice(0, 10)).toEqual(small)
    expect(shown(tall)).toEqual(span({ start: 0, end: 30 }))
    const short = assignSlots(tall, { start: 0, end: 4 })
    expect(short.length).toBe(30)
    expect(short.slice(0, 4)).toEqual([0, 1, 2, 3])
    expect(short.slice(4).every((i) => i === null)).toBe(true)
  })
})
