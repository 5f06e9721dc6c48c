import '../../../src/styles/palette.css'
import '../../../src/styles/global.css'
import { computed, createApp, defineComponent, h, onMounted, provide } from 'vue'
import { createPinia } from 'pinia'
import { i18n } from '../../../src/i18n'
import { initTheme } from '../../../src/theme'
import SettingsHost from '../../../src/settings/SettingsHost.vue'
import { openSettings } from '../../../src/settings/settingsHost'
import { useUpdateStore } from '../../../src/stores/update'
import { useCoinsStore } from '../../../src/stores/coins'
import { useMarketStore } from '../../../src/stores/market'
import { useSessionStore } from '../../../src/stores/session'
import { MARKET_LINK } from '../../../src/settings/marketLink'

// The settings dialog over an empty page, opened on the section named after "#", the way the
// terminal's header opens it; the native side is the test's scripted one.
const Page = defineComponent({
  setup() {
    // the terminal starts the update checks when it first shows
    useUpdateStore().start()
    // what the terminal knows by the time its gear is pressed: the session, the daemon's version
    // from the last sync and the coins of its 5 s round
    const host = '203.0.113.7'
    useSessionStore().status = { logged_in: true, vps_connected: true, vps_host: host, locale: null }
    useMarketStore().daemonVersion = '1.6.1'
    void useCoinsStore().refresh()
    // the terminal's live stream to the daemon is up, on one Bybit connection
    provide(MARKET_LINK, computed(() => ({ connected: true, upstream: true, connection: 'main', connections: [], exchangeLabel: 'Bybit' })))
    onMounted(() => openSettings(decodeURIComponent(location.hash.slice(1)) || 'server'))
    return () =>
      h('div', { class: 'page' }, [
        h('button', { id: 'reopen', onClick: () => openSettings('app') }, 'open'),
        h(SettingsHost, { host, daemonVersion: '1.6.1' }),
      ])
  },
})
initTheme()
createApp(Page).use(createPinia()).use(i18n).mount('#app')
