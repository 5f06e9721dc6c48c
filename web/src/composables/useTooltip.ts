import { nextTick, onBeforeUnmount, reactive, ref, type Ref } from 'vue'
import { edgeShift, placeTip } from './tooltipPlacement'

export const TOUCH_SHOW_MS = 1800

const CONTROLS = 'button, a[href], input, select, textarea, label, summary, [role="button"], [role="tab"], [role="radio"], [role="checkbox"], [role="switch"], [role="menuitem"]'

/**
 * Whether the event's target is a control inside the anchor that a press uses. A control that
 * refuses the press (disabled, or drawn off) does nothing, and its bubble says why; a button
 * marked `data-explains` exists to show its bubble.
 */
export function isControl(target: EventTarget | null, anchor: HTMLElement | null): boolean {
  if (!anchor || !(target instanceof Element)) return false
  const control = target.closest(CONTROLS)
  if (control === null || !anchor.contains(control) || control.matches(':disabled, [data-explains]')) return false
  // drawn off with `aria-disabled` (itself or its group): it stays hoverable so that it can say why
  return control.closest('[aria-disabled="true"]') === null
}

/** Whether a control inside the anchor has its popup open: its bubble would lie over it. */
export function opensPopup(anchor: HTMLElement): boolean {
  return anchor.getAttribute('aria-expanded') === 'true' || anchor.querySelector('[aria-expanded="true"]') !== null
}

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

  // A press on the anchor closes the bubble, and it stays closed until the pointer has left the
  // anchor or focus has left it: what the press opened or changed must not lie under it.
  let pressed = false

  async function show(): Promise<void> {
    const el = anchor.value
    if (!el || pressed || opensPopup(el)) return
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

  function press(): void {
    pressed = true
    hide()
  }

  function release(): void {
    pressed = false
    hide()
  }

  const handlers = {
    onMouseenter() {
      if (!coarse) void show()
    },
    onMouseleave: release,
    onFocusin() {
      void show()
    },
    onFocusout: release,
    onPointerdown(e: PointerEvent) {
      if (isControl(e.target, anchor.value)) press()
    },
    onClick(e?: MouseEvent) {
      // A click on a control (by the pointer, or by Enter or Space) uses it: its bubble goes. On a
      // touch screen a tap on anything else is how its explanation is asked for.
      if (e && isControl(e.target, anchor.value)) {
        press()
        return
      }
      if (!coarse) return
      pressed = false
      void show()
      clearTouch()
      touchTimer = setTimeout(hide, TOUCH_SHOW_MS)
    },
  }

  onBeforeUnmount(hide)
  return { open, pos, handlers, coarse }
}
