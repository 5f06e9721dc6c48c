import { computed, ref, watch, type Ref } from 'vue'
import { readStored, writeStored } from '../storage'

export const SPLIT_KEY = 'zorvan.layout.chart_split'
export const CHART_MIN = 160
export const BOTTOM_MIN = 150
export const DRAG_THRESHOLD = 3
export const DOUBLE_CLICK_MS = 350
export const KEY_STEP = 24

/** A stored ratio counts only strictly between 0 and 1. */
export function parseRatio(text: string | null): number | null {
  if (text === null || text.trim() === '') return null
  const r = Number(text)
  return Number.isFinite(r) && r > 0 && r < 1 ? r : null
}

/** The chart keeps at least 160 px and the bottom panel at least 150 px. */
export function ratioFor(height: number, columnHeight: number): number | null {
  if (columnHeight <= 0) return null
  return Math.min(Math.max(height, CHART_MIN), Math.max(CHART_MIN, columnHeight - BOTTOM_MIN)) / columnHeight
}

function removeStored(key: string): void {
  try {
    globalThis.localStorage?.removeItem(key)
  } catch {
    // blocked storage: the default split holds for this page anyway
  }
}

/** The resizable split between chart and bottom panel, remembered per layout. */
export function useChartSplit(column: Ref<HTMLElement | null>, phone: Ref<boolean>, now: () => number = () => performance.now()) {
  const key = computed(() => `${SPLIT_KEY}.${phone.value ? 'phone' : 'desktop'}`)
  const ratio = ref<number | null>(parseRatio(readStored(key.value)))
  watch(key, (k) => {
    ratio.value = parseRatio(readStored(k))
  })
  const resizing = ref(false)
  const drags = ref(0)
  let drag: { id: number; y: number; height: number; column: number; moved: boolean } | null = null
  let lastClick = -Infinity

  const rows = computed(() => {
    if (ratio.value === null) return undefined
    const n = Math.round(ratio.value * 1000)
    return `minmax(0, ${n}fr) minmax(${BOTTOM_MIN}px, ${1000 - n}fr)`
  })

  function chartHeight(): number {
    const el = column.value
    if (!el) return 0
    return parseFloat(getComputedStyle(el).gridTemplateRows.split(' ')[0]) || 0
  }
  function columnHeight(): number {
    return column.value?.getBoundingClientRect().height ?? 0
  }

  function setHeight(h: number, H = columnHeight()): void {
    const r = ratioFor(h, H)
    if (r !== null) ratio.value = r
  }
  function store(): void {
    if (ratio.value !== null) writeStored(key.value, ratio.value.toFixed(4))
  }

  function onPointerDown(e: PointerEvent): void {
    if (e.button !== 0) return
    e.preventDefault()
    ;(e.currentTarget as Element | null)?.setPointerCapture?.(e.pointerId)
    drag = { id: e.pointerId, y: e.clientY, height: chartHeight(), column: columnHeight(), moved: false }
  }
  function onPointerMove(e: PointerEvent): void {
    if (!drag || e.pointerId !== drag.id) return
    const dy = e.clientY - drag.y
    if (!drag.moved && Math.abs(dy) < DRAG_THRESHOLD) return
    drag.moved = true
    resizing.value = true
    setHeight(drag.height + dy, drag.column)
  }
  function finishMoved(): void {
    resizing.value = false
    drags.value++
    store()
    lastClick = -Infinity
  }
  function onPointerUp(e: PointerEvent): void {
    if (!drag || e.pointerId !== drag.id) return
    const moved = drag.moved
    drag = null
    if (moved) {
      finishMoved()
      return
    }
    const at = now()
    if (at - lastClick < DOUBLE_CLICK_MS) {
      ratio.value = null
      removeStored(key.value)
      lastClick = -Infinity
    } else {
      lastClick = at
    }
  }
  function onPointerCancel(e: PointerEvent): void {
    if (!drag || e.pointerId !== drag.id) return
    const moved = drag.moved
    drag = null
    if (moved) finishMoved()
  }
  function onKeydown(e: KeyboardEvent): void {
    if (e.key !== 'ArrowUp' && e.key !== 'ArrowDown') return
    e.preventDefault()
    setHeight(chartHeight() + (e.key === 'ArrowUp' ? -KEY_STEP : KEY_STEP))
    store()
  }

  return {
    ratio,
    rows,
    resizing,
    drags,
    handlers: { onPointerDown, onPointerMove, onPointerUp, onPointerCancel },
    onKeydown,
  }
}
