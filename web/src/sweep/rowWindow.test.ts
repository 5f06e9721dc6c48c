import { describe, expect, it } from 'vitest'
import { FRAME_ROWS, ROW_BUFFER, STEP_ROWS, nextRows, wantedRows, type RowRange, type RowView } from './rowWindow'

const H = 30
const view = (scrollTop: number, count = 10_000): RowView => ({ count, rowHeight: H, viewHeight: 600, scrollTop })
// The rows that must be drawn for nothing on screen to be blank.
const visible = (v: RowView) => ({ start: Math.floor(v.scrollTop / H), end: Math.min(v.count, Math.ceil((v.scrollTop + v.viewHeight) / H)) })
const added = (prev: RowRange, next: RowRange) => next.end - next.start - Math.max(0, Math.min(next.end, prev.end) - Math.max(next.start, prev.start))

describe('row window', () => {
  it('holds the view with its buffer and moves in steps', () => {
    expect(wantedRows(view(0))).toEqual({ start: 0, end: 20 + STEP_ROWS + ROW_BUFFER })
    const top = 20 * STEP_ROWS * H
    const mid = wantedRows(view(top))
    expect(mid).toEqual({ start: 20 * STEP_ROWS - ROW_BUFFER, end: 20 * STEP_ROWS + 20 + STEP_ROWS + ROW_BUFFER })
    // Within one step the window stays put.
    expect(wantedRows(view(top + STEP_ROWS * H - 1))).toEqual(mid)
    expect(wantedRows(view(10_000 * H - 600)).end).toBe(10_000)
    expect(wantedRows(view(0, 5))).toEqual({ start: 0, end: 5 })
  })

  it.each([
    ['a steady scroll down', 0, 400, 40],
    ['a steady scroll up', 120_000, -400, 40],
    ['a scroll faster than the budget', 0, 1500, 20],
  ])('covers the view on %s and adds rows within the budget', (_name, from, by, frames) => {
    let rows: RowRange = wantedRows(view(from))
    for (let f = 1; f <= frames; f++) {
      const v = view(from + by * f)
      const next = nextRows(rows, v)
      const see = visible(v)
      expect(next.start).toBeLessThanOrEqual(see.start)
      expect(next.end).toBeGreaterThanOrEqual(see.end)
      expect(added(rows, next)).toBeLessThanOrEqual(Math.max(FRAME_ROWS, see.end - see.start + 2))
      rows = next
    }
  })

  it('fills the buffer of a page appended at the bottom over the next frames', () => {
    const v = view(2400, 100)
    let rows: RowRange = wantedRows(v)
    expect(rows.end).toBe(100)
    const longer = { ...v, count: 200 }
    const full = wantedRows(longer)
    // On arrival the table only grows, but for the row at the edge of the view: the rest come
    // with the next frames.
    const arrival = nextRows(rows, longer, 0)
    expect([arrival.start, arrival.complete, added(rows, arrival) <= 1]).toEqual([rows.start, false, true])
    let frames = 0
    for (;;) {
      const next = nextRows(rows, longer)
      expect(added(rows, next)).toBeLessThanOrEqual(FRAME_ROWS)
      rows = next
      frames++
      if (next.complete) break
    }
    expect({ start: rows.start, end: rows.end }).toEqual(full)
    expect(frames).toBe(Math.ceil((full.end - 100) / FRAME_ROWS))
  })

  it('draws only the view at once after a jump, and its buffer after', () => {
    const v = view(150_000)
    const next = nextRows(wantedRows(view(0)), v)
    expect(next.complete).toBe(false)
    const see = visible(v)
    expect(next.start).toBeLessThanOrEqual(see.start)
    expect(next.end - next.start).toBeLessThanOrEqual(see.end - see.start + 2 + FRAME_ROWS)
    let rows: RowRange = next
    for (let f = 0; f < 10 && !nextRows(rows, v).complete; f++) rows = nextRows(rows, v)
    const last = nextRows(rows, v)
    expect(last.complete).toBe(true)
    expect({ start: last.start, end: last.end }).toEqual(wantedRows(v))
  })

  it('drops rows when the table shrinks under the window', () => {
    const next = nextRows(wantedRows(view(3000)), view(3000, 110))
    expect(next.end).toBe(110)
    expect(next.complete).toBe(true)
  })
})
