import '../../../src/styles/palette.css'
import '../../../src/styles/global.css'
import { createApp, defineComponent, h, onMounted } from 'vue'
import { createPinia } from 'pinia'
import { i18n } from '../../../src/i18n'
import { initTheme } from '../../../src/theme'
import SettingsHost from '../../../src/settings/SettingsHost.vue'
import { openSettings } from '../../../src/settings/settingsHost'
import { useUpdateStore } from '../../../src/stores/update'

// The settings dialog over an empty page, opened on the section named after "#", the way the
// terminal's header opens it; the native side is the test's scripted one.
const Page = defineComponent({
  setup() {
    // the terminal starts the update checks when it first shows
    useUpdateStore().start()
    onMounted(() => openSettings(decodeURIComponent(location.hash.slice(1)) || 'server'))
    return () =>
      h('div', { class: 'page' }, [
        h('button', { id: 'reopen', onClick: () => openSettings('app') }, 'open'),
        h(SettingsHost, { host: 'vps.example.net', daemonVersion: '1.6.1' }),
      ])
  },
})
initTheme()
createApp(Page).use(createPinia()).use(i18n).mount('#app')
