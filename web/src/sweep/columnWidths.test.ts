import { describe, expect, it } from 'vitest'
import { CELL_PAD, MIN_COLUMN, PIN_WIDTH, cachedMeasure, columnWidths, growWidest, type DisplayColumn } from './columnWidths'
import type { SweepRowView } from './records'

// One px a character, two more for the header's heavier type.
const measure = (text: string, head: boolean) => text.length + (head ? 2 : 0)
const col = (key: string, label: string, extra: Partial<DisplayColumn> = {}): DisplayColumn => ({ key, label, cell: (r) => String((r as Record<string, unknown>)[key]), ...extra })
const rows = (...vals: Array<Record<string, unknown>>) => vals as unknown as SweepRowView[]
const cells = (cols: DisplayColumn[]) => (r: SweepRowView) => cols.map((c) => c.cell(r))

describe('column widths', () => {
  const cols = [col('a', 'A'), col('long_head', 'A header wider than any value'), col('p', 'P', { pin: 0 })]

  it('takes the wider of the header and the widest text, and keeps pinned columns at their width', () => {
    const widest = new Map<string, number>()
    expect(growWidest(widest, cols, rows({ a: 'x'.repeat(60), long_head: '1', p: '9'.repeat(200) }), cells(cols), measure)).toBe(true)
    const [a, head, pin] = columnWidths(cols, widest, measure)
    expect(a).toBe(60 + CELL_PAD + 3)
    expect(head).toBe('A header wider than any value'.length + 2 + CELL_PAD + 3)
    expect(pin).toBe(PIN_WIDTH)
    expect(columnWidths([col('n', '')], new Map(), measure)).toEqual([MIN_COLUMN])
  })

  it('only grows: narrower rows after a reload leave the widths as they were', () => {
    const widest = new Map<string, number>()
    growWidest(widest, cols, rows({ a: 'x'.repeat(60), long_head: '', p: '' }), cells(cols), measure)
    const before = columnWidths(cols, widest, measure)
    expect(growWidest(widest, cols, rows({ a: 'x', long_head: '', p: '' }), cells(cols), measure)).toBe(false)
    expect(columnWidths(cols, widest, measure)).toEqual(before)
  })

  it('makes room for the arrow on the sorted column only, and a column once widened stays so', () => {
    const widest = new Map<string, number>()
    const shown = new Map<string, number>()
    const plain = columnWidths(cols, widest, measure, '', shown)
    const sorted = columnWidths(cols, widest, measure, 'long_head', shown)
    expect(sorted[1]).toBe(plain[1] + 1)
    expect(sorted[0]).toBe(plain[0])
    expect(columnWidths(cols, widest, measure, 'a', shown)[1]).toBe(sorted[1])
  })

  it('measures every digit as a zero and each text shape once', () => {
    const seen: string[] = []
    const m = cachedMeasure((t) => (seen.push(t), t.length))
    for (const t of ['12.5%', '98.1%', '−3.0%']) m(t, false)
    expect(seen).toEqual(['00.0%', '−0.0%'])
  })
})
