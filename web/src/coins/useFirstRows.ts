import { onBeforeUnmount, onMounted, ref, type Ref } from 'vue'
import { OVERLAID_BAR } from '../composables/overlaidBars'

/**
 * The height the panel needs to show the head of its current tab and the first row whole: from
 * the panel's top edge to the first row's bottom edge as laid out unscrolled, plus the sideways
 * scroll bars of the scrollers that hold the row (each takes the foot of its scroller, where the
 * row would otherwise end under it; a bar laid over the content counts as `OVERLAID_BAR` while
 * the scroller is wider inside than out, so that a press on the row never lands on the bar).
 * 0 while the row is not laid out.
 *
 * The terminal keeps at least this much for the panel in its default split, so that at a short
 * window the chart gives way before the list does.
 */
export function firstRowsHeight(panel: Element, row: Element): number {
  if (row.getClientRects().length === 0) return 0
  const top = panel.getBoundingClientRect().top
  const bottom = row.getBoundingClientRect().bottom
  let scrolled = 0
  let bars = 0
  for (let el = row.parentElement; el && el !== panel; el = el.parentElement) {
    scrolled += el.scrollTop
    const style = getComputedStyle(el)
    if (style.overflowX === 'auto' || style.overflowX === 'scroll') {
      const borders = parseFloat(style.borderTopWidth) + parseFloat(style.borderBottomWidth)
      const bar = el.offsetHeight - el.clientHeight - borders
      bars += bar > 0 ? bar : el.scrollWidth > el.clientWidth ? OVERLAID_BAR : 0
    }
  }
  return Math.ceil(bottom + scrolled - top + bars)
}

/**
 * Follows `firstRowsHeight` for the panel's first element that matches `selector()`, re-measured
 * once a frame at most whenever the panel's content or size changes. Nothing is measured while
 * `paused()` holds (the content is hidden); the last figure stands.
 */
export function useFirstRows(panel: Ref<HTMLElement | null>, selector: () => string, paused: () => boolean = () => false): Ref<number> {
  const height = ref(0)
  let frame = 0
  let mutations: MutationObserver | null = null
  let sizes: ResizeObserver | null = null
  let watched: Element | null = null

  function measure(): void {
    frame = 0
    const el = panel.value
    if (!el || paused()) return
    const row = el.querySelector(selector())
    if (row !== watched) {
      if (watched) sizes?.unobserve(watched)
      if (row) sizes?.observe(row)
      watched = row
    }
    const h = row ? firstRowsHeight(el, row) : 0
    if (h !== height.value) height.value = h
  }
  function schedule(): void {
    if (frame === 0) frame = requestAnimationFrame(measure)
  }

  onMounted(() => {
    const el = panel.value
    if (!el) return
    if (typeof MutationObserver === 'function') {
      mutations = new MutationObserver(schedule)
      mutations.observe(el, { childList: true, subtree: true, characterData: true })
    }
    if (typeof ResizeObserver === 'function') {
      sizes = new ResizeObserver(schedule)
      sizes.observe(el)
    }
    schedule()
  })
  onBeforeUnmount(() => {
    if (frame) cancelAnimationFrame(frame)
    mutations?.disconnect()
    sizes?.disconnect()
  })
  return height
}
