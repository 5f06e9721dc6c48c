import { nextTick, onBeforeUnmount, reactive, ref, type Ref } from 'vue'

export const POPOVER_EDGE = 8

/** Left edge of a popover of `width` under a trigger, kept 8 px inside the window. */
export function popoverLeft(box: { left: number; right: number }, width: number, align: 'left' | 'right', windowWidth: number): number {
  const wanted = align === 'right' ? box.right - width : box.left
  return Math.round(Math.max(POPOVER_EDGE, Math.min(wanted, windowWidth - width - POPOVER_EDGE)))
}

/**
 * A header chip's popover: placed under its trigger when it opens, closed by a press outside,
 * Escape or any window resize. Listeners exist only while it is open.
 */
export function usePopover(phone: Ref<boolean>, width: number, align: 'left' | 'right' = 'left') {
  const open = ref(false)
  const root = ref<HTMLElement | null>(null)
  const trigger = ref<HTMLElement | null>(null)
  const panel = ref<HTMLElement | null>(null)
  const style = reactive<Record<string, string>>({})
  let armTimer: ReturnType<typeof setTimeout> | null = null

  function place(): void {
    const el = trigger.value
    if (!el) return
    const box = el.getBoundingClientRect()
    for (const k of Object.keys(style)) delete style[k]
    style.top = `${Math.round(box.bottom + 8)}px`
    if (phone.value) {
      style.left = `${POPOVER_EDGE}px`
      style.right = `${POPOVER_EDGE}px`
    } else {
      style.left = `${popoverLeft(box, width, align, window.innerWidth)}px`
      style.width = `${width}px`
    }
  }

  function onPress(event: Event): void {
    const target = event.target as Node | null
    if (target && (panel.value?.contains(target) || root.value?.contains(target))) return
    close()
  }
  function onKey(event: KeyboardEvent): void {
    if (event.key === 'Escape') close()
  }

  function close(): void {
    open.value = false
    if (armTimer !== null) clearTimeout(armTimer)
    armTimer = null
    document.removeEventListener('mousedown', onPress)
    document.removeEventListener('touchstart', onPress)
    document.removeEventListener('keydown', onKey)
    window.removeEventListener('resize', close)
  }

  function toggle(): void {
    if (open.value) {
      close()
      return
    }
    place()
    open.value = true
    // the press that opened the popover must not count as a press outside it
    armTimer = setTimeout(() => {
      armTimer = null
      document.addEventListener('mousedown', onPress)
      document.addEventListener('touchstart', onPress)
    }, 0)
    document.addEventListener('keydown', onKey)
    window.addEventListener('resize', close)
    void nextTick(place)
  }

  onBeforeUnmount(close)
  return { open, root, trigger, panel, style, toggle, close }
}
