import { getCurrentScope, onScopeDispose, readonly, ref, type Ref } from 'vue'

export const PHONE_QUERY = '(max-width: 600px)'
export const TOUCH_QUERY = '(max-width: 600px), (pointer: coarse)'

/** A flag that follows a media query; false for good where media queries do not exist. */
export function useMediaQuery(query: string): Readonly<Ref<boolean>> {
  const matches = ref(false)
  let mql: MediaQueryList | null = null
  try {
    mql = typeof matchMedia === 'function' ? matchMedia(query) : null
  } catch {
    mql = null
  }
  if (!mql) return readonly(matches)
  const list = mql
  matches.value = list.matches
  const onChange = () => {
    matches.value = list.matches
  }
  list.addEventListener('change', onChange)
  if (getCurrentScope()) onScopeDispose(() => list.removeEventListener('change', onChange))
  return readonly(matches)
}
