import { createApp, watch, type App as VueApp } from 'vue'
import { createPinia } from 'pinia'
import { initTheme } from './theme'
import { i18n, currentLocale, currentLocaleTag } from './i18n'
import { normalizeDecimalInput } from './i18n/decimalInput'
import { holdTitlesWhilePressed } from './composables/heldTitles'
import { invoke } from './bridge'
import App from './App.vue'

/**
 * Starts the interface. Order matters: the palette is in place before the first frame, the
 * language before the first text, and the decimal hook before any field exists. A pressed
 * element's title tooltip is held away from what the press opens.
 */
export function bootstrap(target: string | Element = '#app'): VueApp {
  initTheme()
  normalizeDecimalInput(window)
  holdTitlesWhilePressed(window)
  const app = createApp(App).use(createPinia()).use(i18n)
  app.mount(target)
  // The native side uses the interface language for its account requests.
  watch(
    currentLocale,
    () => {
      invoke('set_locale', { tag: currentLocaleTag() }).catch(() => {})
    },
    { immediate: true },
  )
  return app
}
