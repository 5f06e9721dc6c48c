import { onBeforeUnmount, onMounted, onUpdated, ref, type Ref } from 'vue'

export interface RoomLevelOptions {
  /** the row whose width has to hold the arrangement */
  row: Ref<HTMLElement | null>
  /** every element whose size `need` reads; absent ones are left out */
  parts: () => Array<Element | null | undefined>
  /** how many arrangements there are, the fullest first and each one after it more compact */
  levels: number
  /**
   * The width the row takes in arrangement `level`, worked out from what is laid out now,
   * whichever arrangement that is: the parts that stay the same in every arrangement measured on
   * the page, the ones that change (a longer text, a hidden label) from copies laid out unseen.
   */
  need: (level: number) => number
  /** false while the arrangement does not follow the width (another layout decides it) */
  active?: () => boolean
}

/**
 * The fullest arrangement of a row of controls that the row holds whole. It is chosen again
 * whenever the row or one of its parts changes size (the window resized, the language switched,
 * a font loaded, a count grown) and after every render of the component, before the change is
 * painted. A fuller arrangement than the present one is taken only with a pixel to spare, so that
 * the rounding of two layouts can never flip the choice to and fro.
 */
export function useRoomLevel(options: RoomLevelOptions): Ref<number> {
  const level = ref(0)
  let observer: ResizeObserver | null = null
  const observed = new Set<Element>()

  function follow(): void {
    if (!observer) return
    const now = new Set([options.row.value, ...options.parts()].filter((e): e is Element => !!e))
    for (const el of observed) {
      if (!now.has(el)) {
        observer.unobserve(el)
        observed.delete(el)
      }
    }
    for (const el of now) {
      if (!observed.has(el)) {
        observer.observe(el)
        observed.add(el)
      }
    }
  }

  function choose(): void {
    const row = options.row.value
    if (!row || (options.active && !options.active())) return
    const room = row.getBoundingClientRect().width
    // not laid out (hidden): the last choice stands
    if (room <= 0) return
    const current = level.value
    let pick = options.levels - 1
    for (let l = 0; l < options.levels - 1; l++) {
      if (options.need(l) <= room + (l < current ? -1 : 0.5)) {
        pick = l
        break
      }
    }
    if (pick !== current) level.value = pick
  }

  function update(): void {
    follow()
    choose()
  }
  const fonts = typeof document !== 'undefined' ? document.fonts : undefined

  onMounted(() => {
    if (typeof ResizeObserver === 'undefined') return
    // told at once of the sizes things start with, before the first paint
    observer = new ResizeObserver(update)
    follow()
    fonts?.addEventListener?.('loadingdone', choose)
  })
  onUpdated(update)
  onBeforeUnmount(() => {
    observer?.disconnect()
    observer = null
    observed.clear()
    fonts?.removeEventListener?.('loadingdone', choose)
  })
  return level
}

/** The laid-out width of an element, 0 when there is none. */
export function widthOf(el: Element | null | undefined): number {
  return el ? el.getBoundingClientRect().width : 0
}

/** The inline paddings of an element and the column gaps between `items` of its children. */
export function rowExtras(el: Element, items: number): number {
  const style = getComputedStyle(el)
  const gap = parseFloat(style.columnGap) || 0
  return (parseFloat(style.paddingLeft) || 0) + (parseFloat(style.paddingRight) || 0) + gap * Math.max(0, items - 1)
}
