import { nextTick, onBeforeUnmount, reactive, ref, type Ref } from 'vue'
import { edgeShift, placeTip } from './tooltipPlacement'

export const TOUCH_SHOW_MS = 1800

export interface TooltipOptions {
  placement?: () => string | undefined
}

/** Open state, triggers and placement of one explanation bubble. */
export function useTooltip(anchor: Ref<HTMLElement | null>, bubble: Ref<HTMLElement | null>, options: TooltipOptions = {}) {
  // The pointer kind is read once; a device rarely changes it while a tooltip lives.
  const coarse = typeof matchMedia === 'function' && matchMedia('(pointer: coarse)').matches
  const open = ref(false)
  const pos = reactive({ above: false, left: 0, top: null as number | null, bottom: null as number | null, shift: 0, visible: false })
  let touchTimer: ReturnType<typeof setTimeout> | null = null

  async function show(): Promise<void> {
    const el = anchor.value
    if (!el) return
    const r = el.getBoundingClientRect()
    const p = placeTip({ left: r.left, top: r.top, width: r.width, height: r.height }, options.placement?.(), window.innerHeight)
    Object.assign(pos, p, { shift: 0, visible: true })
    open.value = true
    await nextTick()
    const b = bubble.value
    if (!b || !open.value) return
    const br = b.getBoundingClientRect()
    const shift = edgeShift({ left: br.left, right: br.right }, window.innerWidth)
    if (shift !== 0) {
      pos.left = Math.round(pos.left + shift)
      pos.shift = shift
    }
  }

  function clearTouch(): void {
    if (touchTimer !== null) clearTimeout(touchTimer)
    touchTimer = null
  }

  function hide(): void {
    clearTouch()
    open.value = false
    pos.visible = false
  }

  const handlers = {
    onMouseenter() {
      if (!coarse) void show()
    },
    onMouseleave: hide,
    onFocusin() {
      void show()
    },
    onFocusout: hide,
    onClick() {
      if (!coarse) return
      void show()
      clearTouch()
      touchTimer = setTimeout(hide, TOUCH_SHOW_MS)
    },
  }

  onBeforeUnmount(hide)
  return { open, pos, handlers, coarse }
}
