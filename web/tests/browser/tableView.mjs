// What a table with columns fixed at its edges hides at the scroll position it has now: cells
// cut by their own box, cells lying under a fixed (sticky) cell of their row, and cells that
// stand outside the part of the scrolling area in view. Each problem is one readable line.

/**
 * `table` is a selector of the table, `scroller` of the element that scrolls it sideways.
 * `columns`, when given, names the columns whose cells must be in view, by header text or by
 * index; the other columns are then checked only for cells that are cut or lie under a fixed one.
 */
export function hiddenCells(page, table, scroller, columns = null) {
  return page.evaluate(
    ([table, scroller, columns]) => {
      const t = document.querySelector(table)
      const s = t?.closest(scroller) ?? document.querySelector(scroller)
      if (!t || !s) return [`no table ${table} in ${scroller}`]
      const view = s.getBoundingClientRect()
      const left = view.left + s.clientLeft
      const right = left + s.clientWidth
      const head = [...t.querySelectorAll('thead tr:last-child th')].map((th) => th.textContent.trim())
      const problems = []
      for (const row of t.querySelectorAll('tr')) {
        const cells = [...row.children]
        if (cells.length !== head.length) continue
        const fixed = cells.filter((c) => {
          const style = getComputedStyle(c)
          return style.position === 'sticky' && (style.left !== 'auto' || style.right !== 'auto')
        })
        cells.forEach((cell, i) => {
          const name = `${row.closest('thead') ? 'header' : `row ${row.rowIndex}`} · ${head[i] || `column ${i + 1}`}`
          const r = cell.getBoundingClientRect()
          // a cut text or a content wider than its cell
          const inner = [...cell.querySelectorAll('*')].filter((e) => e.children.length === 0 && e.textContent.trim())
          for (const e of [cell, ...inner]) {
            const style = getComputedStyle(e)
            if ((style.overflowX !== 'visible' || style.textOverflow === 'ellipsis') && e.scrollWidth > e.clientWidth + 1) {
              problems.push(`${name}: «${e.textContent.trim()}» is cut (${e.scrollWidth} in ${e.clientWidth} px)`)
            }
          }
          if (cell.scrollWidth > cell.clientWidth + 1) problems.push(`${name}: its content is ${cell.scrollWidth} px in ${cell.clientWidth} px`)
          // under a fixed cell of its own row
          if (!fixed.includes(cell)) {
            for (const f of fixed) {
              const o = f.getBoundingClientRect()
              const overlap = Math.min(r.right, o.right) - Math.max(r.left, o.left)
              if (overlap > 1) problems.push(`${name}: ${Math.round(overlap)} px lie under the fixed column «${head[cells.indexOf(f)] || `column ${cells.indexOf(f) + 1}`}»`)
            }
          }
          // outside the part in view
          if (!columns || columns.includes(head[i]) || columns.includes(i)) {
            if (r.left < left - 1 || r.right > right + 1) problems.push(`${name}: spans ${Math.round(r.left)}–${Math.round(r.right)}, the view ${Math.round(left)}–${Math.round(right)}`)
          }
        })
      }
      return problems
    },
    [table, scroller, columns],
  )
}
