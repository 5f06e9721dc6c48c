// Which rows of a long results table are in the document, and which row element shows which
// row. Every row has the same height, so the rows in view follow from the scroll position alone;
// a fixed pool of row elements is handed from the rows that leave the view to the rows that come
// in, so scrolling changes texts and positions and never builds or drops rows. Pure arithmetic:
// the component reads the scroll position and applies the answer.

/** Every row of the table is this tall, lines included; the stylesheet takes it from the table. */
export const ROW_HEIGHT = 32
/** Rows kept in the document above and below the view, so a scroll step finds them drawn. */
export const ROW_BUFFER = 8

export interface RowRange {
  start: number
  end: number
}

export interface RowView {
  /** Rows in the table. */
  count: number
  rowHeight: number
  viewHeight: number
  scrollTop: number
}

/** The rows in view with their buffer on both sides. */
export function wantedRows(v: RowView, buffer = ROW_BUFFER): RowRange {
  const h = v.rowHeight
  const top = Math.max(0, v.scrollTop)
  const end = Math.min(v.count, Math.ceil((top + v.viewHeight) / h) + buffer)
  const start = Math.max(0, Math.min(Math.floor(top / h) - buffer, end))
  return { start, end }
}

/**
 * The row each pooled element shows for the rows `want`, given what they showed before: an
 * element keeps its row while that row is wanted, the rows that come in take the elements whose
 * rows left, and the pool grows only when the window is larger than ever before. `null` marks an
 * element with no row (a table shorter than the pool).
 */
export function assignSlots(prev: readonly (number | null)[], want: RowRange): (number | null)[] {
  const size = Math.max(prev.length, want.end - want.start)
  const next: (number | null)[] = new Array(size).fill(null)
  const placed = new Set<number>()
  const free: number[] = []
  for (let s = 0; s < size; s++) {
    const i = prev[s]
    if (i !== null && i !== undefined && i >= want.start && i < want.end) {
      next[s] = i
      placed.add(i)
    } else free.push(s)
  }
  let f = 0
  for (let i = want.start; i < want.end; i++) if (!placed.has(i)) next[free[f++]] = i
  return next
}
