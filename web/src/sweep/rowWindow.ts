// Which rows of a long results table are in the document: the rows in view, a buffer around
// them, and two spacers standing for the rest. Pure arithmetic, so the component only reads the
// scroll position and applies the answer.

export const ROW_BUFFER = 12
// The window moves in steps of a few rows, so the body re-renders only when it must.
export const STEP_ROWS = 6
// The most rows one frame adds to the document, unless more are needed to fill the view. A page
// that arrives while the table scrolls would otherwise bring its whole buffer into the frame of
// the scroll step; the rest of the buffer follows in the next frames, out of sight.
export const FRAME_ROWS = 2 * STEP_ROWS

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

/** The scroll position rounded down to the window's step. */
export function steppedTop(scrollTop: number, rowHeight: number): number {
  const step = rowHeight * STEP_ROWS
  return Math.floor(scrollTop / step) * step
}

/** The full window for a view: the rows in view with their buffer on both sides. */
export function wantedRows(v: RowView): RowRange {
  const top = steppedTop(v.scrollTop, v.rowHeight)
  const h = v.rowHeight
  return {
    start: Math.max(0, Math.floor(top / h) - ROW_BUFFER),
    end: Math.min(v.count, Math.ceil((top + v.viewHeight) / h) + STEP_ROWS + ROW_BUFFER),
  }
}

/**
 * The window of the next frame when the rows drawn before are `prev`: the rows in view always,
 * the rows drawn before while still wanted, and at most `budget` new rows in all unless the
 * view itself needs more. The buffer is filled below the view first. `complete` is false while
 * part of the wanted window is still missing, so the caller asks for another frame.
 */
export function nextRows(prev: RowRange, v: RowView, budget = FRAME_ROWS): RowRange & { complete: boolean } {
  const want = wantedRows(v)
  const h = v.rowHeight
  let start = Math.min(want.end, Math.max(want.start, Math.floor(v.scrollTop / h) - 1))
  let end = Math.max(start, Math.min(want.end, Math.ceil((v.scrollTop + v.viewHeight) / h) + 1))
  if (prev.end > start && prev.start < end) {
    start = Math.min(start, Math.max(prev.start, want.start))
    end = Math.max(end, Math.min(prev.end, want.end))
  }
  const kept = Math.max(0, Math.min(end, prev.end) - Math.max(start, prev.start))
  let spare = Math.max(0, budget - (end - start - kept))
  const down = Math.min(spare, want.end - end)
  end += down
  spare -= down
  start -= Math.min(spare, start - want.start)
  return { start, end, complete: start === want.start && end === want.end }
}
