// Column widths of the sweep results table. They come from the header texts and the widest cell
// text seen in each column over the rows loaded so far, never from the rows that happen to be in
// the document, so scrolling never moves a column. A width only grows while the dialog is open:
// a sort or a filter that brings narrower rows leaves the columns where the user saw them.
import type { SweepRowView } from './records'
import type { Column } from './resultsModel'

export type DisplayColumn = Column & { pin?: 0 | 1 }

/** Horizontal padding of a cell, both sides. */
export const CELL_PAD = 16
export const MIN_COLUMN = 40
/** The phone's two pinned columns keep one width, so the second can stick right after the first. */
export const PIN_WIDTH = 80
/** The sort arrow after the sorted column's header text. */
export const SORT_MARK = '↓'
/** The lab button and its cell padding. */
export const LAB_BUTTON = 30
/** Rows past this many are not read again when the column set changes under loaded rows. */
export const REMEASURE_ROWS = 1000

/** Text width in px; `head` for the header's heavier type. */
export type Measure = (text: string, head: boolean) => number

/** The table draws tabular figures, so any digit takes a zero's width; this also lets many texts share one measure. */
export function measuredShape(text: string): string {
  return text.replace(/[0-9]/g, '0')
}

/** A measure that remembers each text shape it has measured. */
export function cachedMeasure(raw: Measure): Measure {
  const memo = [new Map<string, number>(), new Map<string, number>()]
  return (text, head) => {
    const shape = measuredShape(text)
    const m = memo[head ? 1 : 0]
    let w = m.get(shape)
    if (w === undefined) {
      w = raw(shape, head)
      m.set(shape, w)
    }
    return w
  }
}

/**
 * Widens `widest` (column key → widest cell text in px) by the given rows. Returns whether a
 * column got wider.
 */
export function growWidest(
  widest: Map<string, number>,
  columns: readonly DisplayColumn[],
  rows: readonly SweepRowView[],
  cellsOf: (row: SweepRowView) => readonly string[],
  measure: Measure,
): boolean {
  let grew = false
  const best = columns.map((c) => widest.get(c.key) ?? 0)
  for (const row of rows) {
    const cells = cellsOf(row)
    for (let j = 0; j < columns.length; j++) {
      const w = measure(cells[j], false)
      if (w > best[j]) {
        best[j] = w
        grew = true
      }
    }
  }
  if (grew) columns.forEach((c, j) => widest.set(c.key, best[j]))
  return grew
}

/**
 * The width in px of each column in display order. Only the sorted column's header makes room
 * for the arrow, so the table stays as narrow as its texts; `shown` (column key → width drawn so
 * far) keeps a column from narrowing again, so a column that was sorted once, or held a wider
 * text, stays put when the sort moves on.
 */
export function columnWidths(
  columns: readonly DisplayColumn[],
  widest: ReadonlyMap<string, number>,
  measure: Measure,
  sortKey = '',
  shown?: Map<string, number>,
): number[] {
  return columns.map((c) => {
    if (c.pin !== undefined) return PIN_WIDTH
    const text = Math.max(measure(c.key === sortKey ? c.label + SORT_MARK : c.label, true), widest.get(c.key) ?? 0)
    // One pixel for the separator line and two for the rounding of a measure.
    let w = Math.max(MIN_COLUMN, Math.ceil(text) + CELL_PAD + 3)
    if (shown) {
      w = Math.max(w, shown.get(c.key) ?? 0)
      shown.set(c.key, w)
    }
    return w
  })
}

/**
 * A grid track list for the given widths: each column at least its width, and any room the
 * dialog has beyond them shared out in proportion, as a table spreads its columns.
 */
export function gridTracks(widths: readonly number[]): string {
  return widths.map((w) => `minmax(${w}px, ${w}fr)`).join(' ')
}
