import '../../../src/styles/palette.css'
import '../../../src/styles/global.css'
import { createApp } from 'vue'
import { i18n } from '../../../src/i18n'
import { initTheme } from '../../../src/theme'
import { setTransport } from '../../../src/bridge'
import { normalizeDecimalInput } from '../../../src/i18n/decimalInput'
import Harness from './Harness.vue'

// The widgets on a page of their own, without a native side.
setTransport({ call: async () => null })
initTheme()
normalizeDecimalInput(window)
createApp(Harness).use(i18n).mount('#app')
