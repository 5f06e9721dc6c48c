import { getCurrentScope, onScopeDispose, ref } from 'vue'

export const TAP_CONFIRM_MS = 4000

export interface TapConfirmOptions {
  /** How long a first tap stays armed. */
  windowMs?: number
}

/**
 * Two-tap confirmation of destructive buttons: the first tap arms a key for a few seconds
 * (disarming any other), a second tap on the armed key runs the action.
 */
export function useTapConfirm(options: TapConfirmOptions = {}) {
  const windowMs = options.windowMs ?? TAP_CONFIRM_MS
  const armedKey = ref<string | number | null>(null)
  let timer: ReturnType<typeof setTimeout> | null = null

  function disarm(): void {
    armedKey.value = null
    if (timer !== null) clearTimeout(timer)
    timer = null
  }

  function armed(key: string | number): boolean {
    return armedKey.value === key
  }

  function tap(key: string | number, action: () => unknown): void {
    if (armedKey.value === key) {
      disarm()
      action()
      return
    }
    disarm()
    armedKey.value = key
    timer = setTimeout(disarm, windowMs)
  }

  if (getCurrentScope()) onScopeDispose(disarm)
  return { armed, tap, armedKey }
}

/** The same composable under the name the terminal's screens use. */
export const useTwoTapConfirm = useTapConfirm
