import { nextTick, onBeforeUnmount, onMounted, ref, type Ref } from 'vue'
import { t } from '../i18n'
import { dialogStack, isTopDialog, removeDialog } from './dialogStack'

export const ESC_ARM_MS = 3000

export interface DialogOptions {
  /** Unsaved changes; replaces the "typed into" flag entirely when given. */
  dirty?: () => boolean
  /** Leave focus where it is when the dialog opens. */
  keepFocus?: boolean
}

const FOCUSABLE =
  'input:not([type="hidden"]):not(:disabled), select:not(:disabled), textarea:not(:disabled), ' +
  'button:not(:disabled), [href], [tabindex]:not([tabindex="-1"])'
const INITIAL =
  'input:not([type="hidden"]):not([type="checkbox"]):not(:disabled), select, textarea'

function focusableIn(root: HTMLElement): HTMLElement[] {
  const active = document.activeElement
  return [...root.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (el) => el.getClientRects().length > 0 || el === active,
  )
}

function initialTarget(root: HTMLElement): HTMLElement {
  // A dialog may keep a hidden part mounted (a mode not shown): its fields are no place to start.
  const fields = [...root.querySelectorAll<HTMLElement>(INITIAL)]
  return fields.find((el) => el.getClientRects().length > 0) ?? fields[0] ?? focusableIn(root)[0] ?? root
}

/**
 * Modal behaviour for a dialog's root element: a page-wide stack so only the top dialog takes
 * keys, initial focus, a Tab trap, Escape with a second-press guard for edited forms, and
 * focus given back on close.
 */
export function useDialog(root: Ref<HTMLElement | null | undefined>, onClose: () => void, options: DialogOptions = {}) {
  const token = Symbol('dialog')
  const escArmed = ref(false)
  let edited = false
  let timer: ReturnType<typeof setTimeout> | null = null
  let hint: HTMLElement | null = null
  let opener: Element | null = null
  let listenedRoot: HTMLElement | null = null

  const markEdited = () => {
    edited = true
  }

  function disarm(): void {
    escArmed.value = false
    hint?.remove()
    hint = null
    if (timer !== null) clearTimeout(timer)
    timer = null
  }

  function arm(): void {
    escArmed.value = true
    hint = document.createElement('div')
    hint.className = 'esc-hint'
    hint.textContent = t('common.esc_again')
    document.body.append(hint)
    timer = setTimeout(disarm, ESC_ARM_MS)
  }

  function onKey(event: KeyboardEvent): void {
    const el = root.value
    if (!el || !isTopDialog(token) || event.defaultPrevented) return
    if (event.key === 'Escape') {
      event.preventDefault()
      event.stopPropagation()
      const dirty = options.dirty ? options.dirty() : edited
      if (dirty && !escArmed.value) {
        arm()
      } else {
        disarm()
        onClose()
      }
      return
    }
    // WebKitGTK on X11 reports Shift+Tab as key "Unidentified" with code "Tab".
    if (event.key !== 'Tab' && event.code !== 'Tab') return
    const items = focusableIn(el)
    if (items.length === 0) return
    const active = document.activeElement
    const inside = !!active && el.contains(active)
    const first = items[0]
    const last = items[items.length - 1]
    if (event.shiftKey) {
      if (active === first || !inside) {
        event.preventDefault()
        last.focus()
      }
    } else if (active === last || !inside) {
      event.preventDefault()
      first.focus()
    }
  }

  onMounted(() => {
    dialogStack.push(token)
    opener = document.activeElement
    window.addEventListener('keydown', onKey)
    listenedRoot = root.value ?? null
    listenedRoot?.addEventListener('input', markEdited)
    if (options.keepFocus) return
    void nextTick(() => {
      const el = root.value
      if (!el) return
      const target = initialTarget(el)
      if (target === el && !el.hasAttribute('tabindex')) el.setAttribute('tabindex', '-1')
      target.focus({ preventScroll: true })
    })
  })

  onBeforeUnmount(() => {
    removeDialog(token)
    window.removeEventListener('keydown', onKey)
    listenedRoot?.removeEventListener('input', markEdited)
    disarm()
    if (opener instanceof HTMLElement && opener.isConnected) opener.focus({ preventScroll: true })
  })

  return { escArmed }
}
